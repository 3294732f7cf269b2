#include "xa/background_writer.h"

namespace xa {
namespace {

// Large enough that the calls are few, small enough that the disk starts early.
constexpr uint64_t kWriteBackBytes = 8u << 20;

}  // namespace

BackgroundWriter::~BackgroundWriter() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool BackgroundWriter::Start(const void* data, size_t size, std::string* err) {
  if (!Wait(err)) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    data_ = data;
    size_ = size;
    busy_ = true;
  }
  // Started with the first block: a file of one block costs no thread switch
  // more than it needs.
  if (!thread_.joinable()) thread_ = std::thread(&BackgroundWriter::Run, this);
  changed_.notify_all();
  return true;
}

bool BackgroundWriter::Wait(std::string* err) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  if (failed_ && err) *err = error_;
  return !failed_;
}

void BackgroundWriter::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stop_; });
    if (!busy_) return;
    const void* data = data_;
    const size_t size = size_;
    lock.unlock();
    std::string err;
    const bool ok = os::CurrentOs().Write(file_, data, size, &err);
    offset_ += size;
    // Only a hint: a failing disk fails the final flush all the same.
    if (ok && offset_ - written_back_ >= kWriteBackBytes &&
        os::CurrentOs().StartWriteBack(file_, written_back_, offset_ - written_back_, nullptr))
      written_back_ = offset_;
    lock.lock();
    if (!ok) {
      failed_ = true;
      error_ = err;
    }
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace xa
