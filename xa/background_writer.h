// Writes one block at a time to a file on a thread of its own, so that the
// caller can produce the next block meanwhile. Only this thread writes while a
// block is under way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os.h"

namespace xa {

class BackgroundWriter {
 public:
  explicit BackgroundWriter(os::File* file) : file_(file) {}
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Waits for the block before, then starts writing `data`, which must stay
  // untouched until the next Start or Wait returns. False (nothing started)
  // when an earlier block failed.
  bool Start(const void* data, size_t size, std::string* err);
  // Waits until the block under way is written; false when a block failed.
  bool Wait(std::string* err);

 private:
  void Run();

  os::File* file_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const void* data_ = nullptr;
  size_t size_ = 0;
  bool busy_ = false;
  bool stop_ = false;
  bool failed_ = false;
  std::string error_;
};

}  // namespace xa
