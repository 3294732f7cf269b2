#include "xa/background_writer.h"

#include "xa/watch.h"

namespace xa {
namespace {

// Large enough that the calls are few, small enough that the disk starts early.
constexpr uint64_t kWriteBackBytes = 8u << 20;

}  // namespace

BackgroundWriter::~BackgroundWriter() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    SleepUntil(changed_, lock, [this] { return !busy_; });
    stop_ = true;
    work_.store(true, std::memory_order_release);
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool BackgroundWriter::Start(const void* data, size_t size, std::string* err) {
  if (!behind_) return WriteHere(data, size, err);
  if (!thread_.joinable() && !held_data_) {
    // The first block waits for a second: a file of one block is then written
    // on the caller's thread, which costs no thread at all.
    held_data_ = data;
    held_size_ = size;
    return true;
  }
  if (!thread_.joinable()) {
    thread_ = StartThread([this] { Run(); });
    Hand(held_data_, held_size_);
    held_data_ = nullptr;
  }
  if (!Wait(err)) return false;
  Hand(data, size);
  return true;
}

void BackgroundWriter::Hand(const void* data, size_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    data_ = data;
    size_ = size;
    busy_ = true;
    work_.store(true, std::memory_order_release);
  }
  changed_.notify_all();
}

bool BackgroundWriter::Wait(std::string* err) {
  if (held_data_) {
    const void* data = held_data_;
    held_data_ = nullptr;
    return WriteHere(data, held_size_, err);
  }
  // The caller waits as the thread does between blocks (watch.h).
  if (thread_.joinable()) Watch(false);
  std::unique_lock<std::mutex> lock(mutex_);
  SleepUntil(changed_, lock, [this] { return !busy_; });
  if (failed_) *err = error_;
  return !failed_;
}

void BackgroundWriter::Watch(bool for_work) {
  WatchFor([&] { return work_.load(std::memory_order_acquire) == for_work; });
}

bool BackgroundWriter::WriteHere(const void* data, size_t size, std::string* err) {
  if (failed_) {
    *err = error_;
    return false;
  }
  std::string why;
  if (WriteBlock(data, size, &why)) return true;
  failed_ = true;
  error_ = why;
  *err = why;
  return false;
}

bool BackgroundWriter::WriteBlock(const void* data, size_t size, std::string* err) {
  const bool ok = os::CurrentOs().Write(file_, data, size, err);
  offset_ += size;
  // Only a hint: a failing disk fails the final flush all the same.
  if (ok && offset_ - written_back_ >= kWriteBackBytes &&
      os::CurrentOs().StartWriteBack(file_, written_back_, offset_ - written_back_, nullptr))
    written_back_ = offset_;
  return ok;
}

void BackgroundWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A file of one block has no next one to watch for.
  for (int blocks = 0;; ++blocks) {
    if (blocks >= 2 && !busy_ && !stop_ && ProcessorFree()) {
      lock.unlock();
      Watch(true);
      lock.lock();
    }
    SleepUntil(changed_, lock, [this] { return busy_ || stop_; });
    if (!busy_) return;
    const void* data = data_;
    const size_t size = size_;
    lock.unlock();
    std::string err;
    const bool ok = WriteBlock(data, size, &err);
    lock.lock();
    if (!ok) {
      failed_ = true;
      error_ = err;
    }
    busy_ = false;
    work_.store(false, std::memory_order_release);
    changed_.notify_all();
  }
}

}  // namespace xa
