// How the decoder's threads wait for one another, one rule for all of them.
// Waking a sleeping thread costs a few hundred microseconds on a virtual
// machine, as much as writing a megabyte, so a short wait is cheaper spent
// watching; but only while a processor is free for the watcher: a thread that
// watches on a processor another of ours needs takes its time from the very
// work it waits for, and on a shared machine from everyone else. So the
// threads of the decoder that are awake (running, watching, or in a system
// call) are counted against the processors the process may use; a thread
// counts as asleep only while it sleeps in SleepUntil.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace xa {

// A little longer than decoding or writing a round takes.
constexpr auto kWatch = std::chrono::microseconds(1500);

// The processors this process may use: the one core budget of every thread
// of the decoder. Set by the run from its plan (RunPlan::processors), never
// read from the system here, so that tests choose it and each waiting path
// runs on any machine; 1 until set.
void SetProcessors(unsigned processors);
unsigned Processors();

// The decoder's threads awake now (the process's first thread among them).
std::atomic<int>& AwakeThreads();

// Whether a thread that is awake could watch on a processor of its own.
inline bool ProcessorFree() {
  return AwakeThreads().load(std::memory_order_relaxed) <= static_cast<int>(Processors());
}

// A thread of the decoder's, counted awake while it runs.
template <typename F>
std::thread StartThread(F&& body) {
  AwakeThreads().fetch_add(1, std::memory_order_relaxed);
  return std::thread([f = std::forward<F>(body)]() mutable {
    f();
    AwakeThreads().fetch_sub(1, std::memory_order_relaxed);
  });
}

inline void Relax() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Spins until `done()`, until kWatch has passed or while no processor is
// free for the watcher; the caller then sleeps if it must.
template <typename Done>
void WatchFor(Done done) {
  if (!ProcessorFree()) return;
  const auto until = std::chrono::steady_clock::now() + kWatch;
  while (!done() && ProcessorFree() && std::chrono::steady_clock::now() < until) {
    for (int i = 0; i < 64; ++i) Relax();
    // Lets a thread the system put aside on this core (perhaps the very one
    // watched for) run, should another process take our processors after all.
    std::this_thread::yield();
  }
}

// Sleeps on `changed` until `done()`, counted asleep meanwhile.
template <typename Done>
void SleepUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock, Done done) {
  if (done()) return;
  AwakeThreads().fetch_sub(1, std::memory_order_relaxed);
  changed.wait(lock, done);
  AwakeThreads().fetch_add(1, std::memory_order_relaxed);
}

// Watches for `done()` for a moment while a processor is free, then sleeps.
template <typename Done>
void WaitUntil(std::mutex& mutex, std::condition_variable& changed, Done done) {
  WatchFor(done);
  std::unique_lock<std::mutex> lock(mutex);
  SleepUntil(changed, lock, done);
}

}  // namespace xa
