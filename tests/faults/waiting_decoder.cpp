// A stand-in for the decoder that keeps its run's folder lock for as long as a
// test wants, built for both platforms: it makes the file KSQ_DECODER_STARTED
// names, waits until the file KSQ_DECODER_RELEASE names exists (two minutes at
// most) and fails without writing anything.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main() {
  const char* started = std::getenv("KSQ_DECODER_STARTED");
  const char* release = std::getenv("KSQ_DECODER_RELEASE");
  if (started) {
    if (std::FILE* f = std::fopen(started, "w")) std::fclose(f);
  }
  for (int i = 0; release && i < 6000; ++i) {
    if (std::FILE* f = std::fopen(release, "r")) {
      std::fclose(f);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 1;
}
