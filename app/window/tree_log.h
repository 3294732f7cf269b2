// The window's side of one run of the walk (a drop, the folders given on the
// command line, an undo). The walk runs on a thread of its own, so that the
// window answers the system throughout. What it reports is queued for the
// window's thread, which makes the nodes of TreeView1 a batch at a time and
// draws them when it is free: the walk never waits for the tree to be drawn.
// Only a message dialog stops the walk until the user acknowledges it. One node
// at the end of the tree shows the run's progress and becomes its summary.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/walk.h"
#include "app/wording_ja.h"

class TForm1;
class TTreeNode;

// Collection folder nodes and the paths they were made for.
using CollectionNodes = std::map<const TTreeNode*, std::string>;

class TreeLog final : public WalkEvents {
 public:
  // `clean_up` is CheckBox1 as the run starts (it is disabled until the end).
  TreeLog(TForm1& form, std::vector<DroppedItem> items, const WalkOptions& options, bool clean_up,
          CollectionNodes* collections);
  ~TreeLog() override;
  TreeLog(const TreeLog&) = delete;
  TreeLog& operator=(const TreeLog&) = delete;

  // On the window's thread: the progress node, then the walk on its thread.
  // Called on that thread: `queued` when events wait for Drain (once until
  // the next Drain), `ended` as its last act.
  void Start(std::function<void()> queued, std::function<void()> ended);
  // Window's thread: the events queued so far made nodes.
  void Drain();
  // The walk ends after the song folder at work now.
  void Stop();
  bool Stopping() const { return stop_; }
  // Window's thread: song folders done and found so far.
  const RunProgress& Progress() const { return progress_; }
  // The progress node's text again (its clock), at least once a second.
  void Tick();
  // Once `ended` has been called: the thread joined, the last events made
  // nodes, the progress node made the summary.
  void Finish();

  void CollectionFolder(const char* path) override;
  void SongFile(const char* path) override;
  void SongFileFailed(const char* path, const Reason& reason) override;
  void Note(const WalkNote& note) override;
  void Message(UserMessage message, const char* item_path) override;
  bool CleanUpWanted() override { return clean_up_; }
  bool StopWanted() override { return stop_; }
  void SongFolderStarted(const char* folder) override;
  void SongFolderEnded(const char* folder) override;

 private:
  struct Event {
    enum Kind { kCollection, kSongFile, kFailed, kNote, kFolderStarted, kFolderEnded } kind;
    std::string text;
  };
  // Walk's thread.
  void Queue(Event::Kind kind, std::string text);
  void Walk();
  // Window's thread.
  void Apply(const Event& event);
  // Window's thread: a node below `parent` (a top-level one before the
  // progress node when null), its parent opened, the newest node in view.
  TTreeNode* AddNode(TTreeNode* parent, const std::string& text);
  void ShowProgress();
  int Seconds() const;

  TForm1& form_;
  const std::vector<DroppedItem> items_;
  const WalkOptions options_;
  const bool clean_up_;
  CollectionNodes* collections_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::function<void()> queued_, ended_;
  std::mutex mutex_;
  std::vector<Event> events_;  // under mutex_
  WalkResult result_;          // written by the walk's thread before `ended`

  // The window's thread only.
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point painted_;
  TTreeNode* progress_node_ = nullptr;
  std::string progress_text_;  // as the progress node shows it
  TTreeNode* root_ = nullptr;
  TTreeNode* song_file_ = nullptr;
  RunProgress progress_;
  size_t not_a_folder_ = static_cast<size_t>(-1);  // the item the walk stopped at
};
