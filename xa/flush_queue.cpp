#include "xa/flush_queue.h"

#include <algorithm>
#include <utility>

namespace xa {

FlushQueue::FlushQueue(size_t capacity, int threads) : capacity_(std::max<size_t>(capacity, 1)) {
  for (int t = 0; t < std::max(threads, 1); ++t) threads_.emplace_back(&FlushQueue::Run, this);
}

FlushQueue::~FlushQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void FlushQueue::Add(UnflushedWav wav, Done done) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return items_.size() < capacity_; });
    items_.push_back(Item{std::move(wav), std::move(done)});
  }
  changed_.notify_all();
}

void FlushQueue::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || !items_.empty(); });
    if (items_.empty()) return;
    Item item = std::move(items_.front());
    items_.pop_front();
    lock.unlock();
    changed_.notify_all();
    std::string err;
    const bool ok = item.wav.FlushIntoPlace(&err);
    item.done(ok, err);
    lock.lock();
  }
}

}  // namespace xa
