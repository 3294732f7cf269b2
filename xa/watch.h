// Waiting for another of the decoder's threads by watching for a moment
// before sleeping: waking a sleeping thread costs a few hundred microseconds
// on a virtual machine, as much as writing a megabyte, so a short wait is
// cheaper spent watching, while cores are to spare.
#pragma once

#include <chrono>
#include <thread>

namespace xa {

// A little longer than decoding or writing a round takes.
constexpr auto kWatch = std::chrono::microseconds(1500);

inline void Relax() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Spins until `done()` or until kWatch has passed.
template <typename Done>
void WatchFor(Done done) {
  const auto until = std::chrono::steady_clock::now() + kWatch;
  while (!done() && std::chrono::steady_clock::now() < until) {
    for (int i = 0; i < 64; ++i) Relax();
    // Lets a thread the system put aside on this core (perhaps the very one
    // watched for) run, when the cores are fewer than the threads after all.
    std::this_thread::yield();
  }
}

}  // namespace xa
