#include "xa/watch.h"

namespace xa {
namespace {

// One until the run says otherwise: a decode outside a run (a test, a check)
// then never watches while a thread of its own is awake, whatever the machine.
std::atomic<unsigned> g_processors{1};

}  // namespace

void SetProcessors(unsigned processors) {
  g_processors.store(processors ? processors : 1, std::memory_order_relaxed);
}

unsigned Processors() { return g_processors.load(std::memory_order_relaxed); }

std::atomic<int>& AwakeThreads() {
  static std::atomic<int> awake{1};
  return awake;
}

}  // namespace xa
