#include "app/folder_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// The lines as they come out, and whether two calls ever overlapped.
class Lines : public WalkEvents {
 public:
  std::vector<std::string> log;
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};

  // Folders whose lines are out: a folder's last line is its note (a
  // collection's has no "/").
  int FoldersOut() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& l) {
      return l.rfind("note ", 0) == 0 && l.find('/') != std::string::npos;
    }));
  }

  void CollectionFolder(const char* path) override { Add(std::string("root ") + path); }
  void SongFile(const char* path) override { Add(std::string("song ") + path); }
  void SongFileFailed(const char* path, const Reason&) override {
    Add(std::string("failed ") + path);
  }
  void Note(const WalkNote& note) override { Add("note " + note.path); }
  void Message(UserMessage, const char* item_path) override {
    Add(std::string("message ") + item_path);
  }
  bool CleanUpWanted() override { return true; }

 private:
  void Add(const std::string& line) {
    if (++inside > 1) overlap = true;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      log.push_back(line);
    }
    --inside;
  }
  std::mutex mutex_;
};

// Folders that end in another order than they began: their lines come out
// in drop order all the same, one call at a time, each collection's root
// once; no more folders run at once than asked for, the same key never twice
// at once, and no more wait than the queue holds.
TEST(FolderQueue, LinesComeOutInDropOrderWhateverOrderFoldersEndIn) {
  for (int jobs : {2, 5}) {
    Lines lines;
    std::vector<std::string> expected;
    std::atomic<int> running{0}, most_running{0}, started{0};
    std::atomic<bool> key_overlap{false};
    std::atomic<int> in_key_a{0};
    int most_ahead = 0;  // folders started beyond the lines let out
    {
      FolderQueue queue(jobs, lines);
      std::mt19937 rng(static_cast<unsigned>(jobs));
      for (int c = 0; c < 3; ++c) {
        const std::string coll = "C" + std::to_string(c);
        queue.BeginCollection();
        queue.events().Message(UserMessage::kNoName, coll.c_str());
        expected.push_back("message " + coll);
        bool rooted = false;
        for (int f = 0; f < 40; ++f) {
          const std::string name = coll + "/" + std::to_string(f);
          // One slow folder, the others piling up behind it.
          const int pause_us = c == 0 && f == 1 ? 30000 : static_cast<int>(rng() % 800);
          // Every fifth folder is the same folder reached again.
          const std::string key = f % 5 == 0 ? "A" : name;
          const bool reports = f % 3 != 2;
          if (reports && !rooted) expected.push_back("root " + coll);
          if (reports) expected.push_back("song " + name);
          rooted = rooted || reports;
          expected.push_back("note " + name);
          queue.Add(
              key, [&, name, coll, pause_us, key, reports](WalkEvents& events, WalkResult* result) {
                ++started;
                const int now = ++running;
                int most = most_running;
                while (now > most && !most_running.compare_exchange_weak(most, now)) {
                }
                if (key == "A" && ++in_key_a > 1) key_overlap = true;
                std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
                if (reports) {
                  events.CollectionFolder(coll.c_str());
                  events.SongFile(name.c_str());
                }
                events.Note(WalkNote{NoteKind::kXaKept, name, Reason(), 0, {}});
                ++result->song_files_converted;
                if (key == "A") --in_key_a;
                --running;
              });
          const int released = lines.FoldersOut();
          most_ahead = std::max(most_ahead, started.load() - released);
        }
        queue.events().Note(WalkNote{NoteKind::kSearchStopped, coll, Reason(), 0, {}});
        expected.push_back("note " + coll);
      }
      EXPECT_EQ(120, queue.Finish().song_files_converted);
    }
    EXPECT_EQ(expected, lines.log) << "-j " << jobs;
    EXPECT_FALSE(lines.overlap.load());
    EXPECT_LE(most_running.load(), jobs);
    EXPECT_GT(most_running.load(), 1) << "-j " << jobs;
    EXPECT_FALSE(key_overlap.load());
    // Started but not let out: at most what the queue holds (4 N + 4).
    EXPECT_LE(most_ahead, 4 * jobs + 4);
  }
}

}  // namespace
