/*
 * Add passes files through a bounded queue to threads that flush them side by side. Files leave
 * the queue in the order added but may finish in another.
 */
#include "xa/flush_queue.h"

#include <algorithm>
#include <utility>

#include "xa/watch.h"

namespace xa {

FlushQueue::FlushQueue(size_t capacity, int threads)
    : capacity_(std::max<size_t>(capacity, 1)),
      max_threads_(static_cast<size_t>(std::max(threads, 1))) {}

FlushQueue::~FlushQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  not_empty_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void FlushQueue::Add(UnflushedWav wav, Done done) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    SleepUntil(not_full_, lock, [this] { return items_.size() < capacity_; });
    items_.push_back(Item{std::move(wav), std::move(done)});
    // A woken thread counts as idle until it retakes the lock: with one idle, a second queued file
    // gives 2 > 1 and starts another.
    if (items_.size() > idle_ && threads_.size() < max_threads_)
      threads_.push_back(StartThread([this] { Run(); }));
  }
  not_empty_.notify_one();
}

void FlushQueue::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    SleepUntil(not_empty_, lock, [this] { return closing_ || !items_.empty(); });
    --idle_;
    // Empty here only when closing, so queued files are drained first.
    if (items_.empty()) return;
    Item item = std::move(items_.front());
    items_.pop_front();
    // Flush and callback run unlocked, so callbacks of different threads may overlap.
    lock.unlock();
    not_full_.notify_one();
    std::string err;
    Placed placed = Placed::kRenamed;
    const bool ok = item.wav.FlushIntoPlace(&placed, &err);
    item.done(ok, placed, err);
    lock.lock();
  }
}

}  // namespace xa
