// What the walk reports about the collection folder it is in: its root node
// only once there is something to show under it.
#pragma once

#include <string>

#include "app/job_vocabulary.h"

// The events of the collection folder being walked: its root node is
// reported just before its first song file or note, so that a collection with
// nothing to say gets none. What else happens is passed on as it is.
class CollectionEvents : public WalkEvents {
 public:
  explicit CollectionEvents(WalkEvents& events) : events_(events) {}
  // From here on the events are about the collection folder at `path`.
  void Begin(const std::string& path) {
    path_ = path;
    announced_ = false;
  }

  void CollectionFolder(const char* path) override { events_.CollectionFolder(path); }
  void SongFile(const char* path) override {
    Announce();
    events_.SongFile(path);
  }
  void SongFileFailed(const char* path, const Reason& reason) override {
    events_.SongFileFailed(path, reason);
  }
  void Note(const WalkNote& note) override {
    Announce();
    events_.Note(note);
  }
  void Message(UserMessage message, const char* item_path) override {
    events_.Message(message, item_path);
  }
  bool CleanUpWanted() override { return events_.CleanUpWanted(); }
  void DecoderStarted(const char* folder) override { events_.DecoderStarted(folder); }
  void DecoderEnded(const char* folder, bool ok) override { events_.DecoderEnded(folder, ok); }
  bool StopWanted() override { return events_.StopWanted(); }
  void SongFolderStarted(const char* folder) override { events_.SongFolderStarted(folder); }
  void SongFolderEnded(const char* folder) override { events_.SongFolderEnded(folder); }

  const std::string& path() const { return path_; }

 private:
  void Announce() {
    if (announced_) return;
    events_.CollectionFolder(path_.c_str());
    announced_ = true;
  }

  WalkEvents& events_;
  std::string path_;
  bool announced_ = false;
};
