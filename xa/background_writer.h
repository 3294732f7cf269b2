// Writes one block at a time to a file on a thread of its own, so that the
// caller can produce the next block meanwhile. Only this thread writes while a
// block is under way. Every few megabytes it asks the system to start writing
// them to the disk, so that the disk works while the caller still decodes and
// the final flush finds little left. Between blocks the thread waits for the
// next one, and the caller for the thread to finish the block before, by the
// rule of watch.h. A file of one block is written without a thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/os.h"

namespace xa {

class BackgroundWriter {
 public:
  // `offset`: where the file's position is when the first block comes.
  // Without `behind`, no thread: each block is written before Start returns.
  explicit BackgroundWriter(os::File* file, uint64_t offset = 0, bool behind = true)
      : file_(file), behind_(behind), offset_(offset), written_back_(offset) {}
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
  void Hand(const void* data, size_t size);
  // Watches for a moment (watch.h) until work_ is `for_work`.
  void Watch(bool for_work);
  bool WriteBlock(const void* data, size_t size, std::string* err);
  // A block written on the caller's thread; a failure is remembered as one
  // on the writing thread is.
  bool WriteHere(const void* data, size_t size, std::string* err);

  os::File* file_;
  const bool behind_;
  uint64_t offset_;        // where the next block goes
  uint64_t written_back_;  // where the write-back asked for so far ends
  // The first block, until a second comes or Wait is called.
  const void* held_data_ = nullptr;
  size_t held_size_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const void* data_ = nullptr;
  size_t size_ = 0;
  bool busy_ = false;
  // busy_ || stop_, readable without the mutex by the thread watching for work.
  std::atomic<bool> work_{false};
  bool stop_ = false;
  bool failed_ = false;
  std::string error_;
};

}  // namespace xa
