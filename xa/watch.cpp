#include "xa/watch.h"

#include "platform/os.h"

namespace xa {
namespace {

// 0 until counted or set.
std::atomic<unsigned> g_processors{0};

}  // namespace

void SetProcessors(unsigned processors) {
  g_processors.store(processors ? processors : 1, std::memory_order_relaxed);
}

unsigned Processors() {
  unsigned n = g_processors.load(std::memory_order_relaxed);
  if (n == 0) {
    n = os::AvailableProcessors();
    g_processors.store(n, std::memory_order_relaxed);
  }
  return n;
}

std::atomic<int>& AwakeThreads() {
  static std::atomic<int> awake{1};
  return awake;
}

}  // namespace xa
