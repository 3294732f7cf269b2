// Decoded WAV files flushed and renamed into place by threads of their own,
// so that the decoding threads go on meanwhile and the disk takes the files
// of many flushes in one commit, rather than each decode waiting for its own.
// Bounded: Add waits while the queue is full, which keeps the number of open
// files and the memory flat. A flushing thread is started only when a file
// finds none free, so a run of few files starts few or none.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "xa/decode_file.h"

namespace xa {

class FlushQueue {
 public:
  // Called on a flushing thread once the file is in place or left as its
  // rule for a file already there says (ok, `placed` telling which), or gone
  // (the reason in `err`).
  using Done = std::function<void(bool ok, Placed placed, const std::string& err)>;

  // At most `threads` flushing threads.
  FlushQueue(size_t capacity, int threads);
  // Flushes everything still queued before it returns.
  ~FlushQueue();
  FlushQueue(const FlushQueue&) = delete;
  FlushQueue& operator=(const FlushQueue&) = delete;

  void Add(UnflushedWav wav, Done done);

 private:
  struct Item {
    UnflushedWav wav;
    Done done;
  };
  void Run();

  const size_t capacity_;
  const size_t max_threads_;
  std::mutex mutex_;
  size_t idle_ = 0;                    // threads waiting for a file
  std::condition_variable not_empty_;  // flushing threads wait here
  std::condition_variable not_full_;   // decoding threads wait here
  std::deque<Item> items_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace xa
