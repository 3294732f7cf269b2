// A walk's events for a benchmark: nothing on the way, only what went wrong
// (which spoils the figures), on stderr.
#pragma once

#include <cstdio>

#include "app/job_vocabulary.h"
#include "app/wording_en.h"

namespace bench {

class QuietWalk : public WalkEvents {
 public:
  explicit QuietWalk(bool clean_up = true) : clean_up_(clean_up) {}
  void CollectionFolder(const char*) override {}
  void SongFile(const char*) override {}
  void SongFileFailed(const char* path, const Reason& reason) override {
    std::fprintf(stderr, "failed: %s: %s\n", path, ReasonText(reason).c_str());
  }
  void Note(const WalkNote& note) override {
    std::fprintf(stderr, "note: %s\n", NoteText(note).c_str());
  }
  void Message(UserMessage, const char*) override {}
  bool CleanUpWanted() override { return clean_up_; }

 private:
  bool clean_up_;
};

}  // namespace bench
