// Song folders side by side. The walk hands each song folder here as it meets
// it; up to `jobs` are worked on at once, each on a thread of its own (its
// rewrite, decoder run and clean-up in their order, under its own lock), and
// what each reports is held back until every folder before it in the drop is
// done (the first folder not yet done reports as it goes): the log reads
// exactly as if one folder followed another. The walk
// waits while too many folders are in flight, so that memory, open files and
// processes stay flat whatever the size of the collection.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/job_vocabulary.h"

class FolderQueue {
 public:
  // One song folder's work: it reports through `events` and counts in `result`.
  using Work = std::function<void(WalkEvents& events, WalkResult* result)>;

  // `events` is called one call at a time, from the thread that adds the
  // folders or from the folders' own threads: the lines in drop order, the
  // calls around a decoder run (DecoderStarted, DecoderEnded) and
  // CleanUpWanted as they happen.
  FolderQueue(int jobs, WalkEvents& events);
  ~FolderQueue();
  FolderQueue(const FolderQueue&) = delete;
  FolderQueue& operator=(const FolderQueue&) = delete;

  // Where the drop level reports: its lines keep their place among the folders'.
  WalkEvents& events();
  // A collection folder begins: its root node goes before its first line,
  // whichever folder reports that line.
  void BeginCollection();
  // Queues one song folder. Folders of one `key` (the same folder reached
  // twice) are worked on one after the other, in drop order.
  void Add(const std::string& key, Work work);
  // Waits for every folder and lets the last lines out; the folders' results.
  WalkResult Finish();

  struct Line;
  class Held;

 private:
  struct Slot;
  // Lets out the lines of the folders done at the front, in order, until
  // `ready` holds; `lock` is held on the way in and out.
  void ReleaseUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready);
  void CloseOpenSlot();
  // Lets the first folder not yet done report as it goes; `mutex_` held.
  void StreamFront();
  // One line of `slot`'s: kept, or out at once where the slot streams.
  void Keep(Slot* slot, Line line);
  // One line to events_, `live_` held.
  void Emit(const Line& line, int collection);
  void Worker();

  const size_t jobs_;
  const size_t window_;  // folders queued, in flight or held back at most
  WalkEvents& events_;
  std::mutex live_;  // around every call of events_; taken after mutex_, never before
  int collection_ = 0;

  std::mutex mutex_;
  std::condition_variable work_ready_, slot_done_;
  std::deque<std::unique_ptr<Slot>> slots_;  // in drop order, not yet let out
  std::deque<Slot*> pending_;                // queued, not yet taken by a thread
  std::multiset<std::string> keys_;          // of the folders not yet done
  size_t folders_ = 0;                       // folder slots among slots_
  size_t idle_ = 0;                          // threads waiting for a folder
  int rooted_ = -1;                          // the collection whose root node is out
  bool closing_ = false;
  std::vector<std::thread> threads_;
  std::unique_ptr<Slot> open_slot_;  // the drop level's lines since the last folder
  std::unique_ptr<Held> drop_;       // writes into open_slot_
  WalkResult total_;
  bool finished_ = false;
};
