// ksqconv's side of the walk: the log as an indented tree on stdout (each
// collection folder, then its converted song files), everything else on
// stderr, and on a terminal a line as each decoder starts.
#pragma once

#include <functional>
#include <string>

#include "app/job_vocabulary.h"
#include "platform/console.h"

class ConsoleLog : public WalkEvents {
 public:
  using Writer = std::function<void(os::Stream, const std::string&)>;

  ConsoleLog(bool clean_up, bool show_progress, Writer writer = os::WriteStream)
      : clean_up_(clean_up), show_progress_(show_progress), write_(std::move(writer)) {}

  void CollectionFolder(const char* path) override;
  void SongFile(const char* path) override;
  void SongFileFailed(const char* path, const Reason& reason) override;
  void Note(const WalkNote& note) override;
  void Message(UserMessage message, const char* item_path) override;
  bool CleanUpWanted() override { return clean_up_; }
  void DecoderStarted(const char* folder) override;

  // Words the log for an undo: song files restored, WAV files removed.
  void set_undo(bool undo) { undo_ = undo; }

  // The closing line on stderr.
  void Summary(const WalkResult& result, bool dry_run);
  // A line on stderr, "ksqconv: " in front.
  void Error(const std::string& text);

 private:
  void UndoSummary(const WalkResult& result, bool dry_run);

  const bool clean_up_;
  const bool show_progress_;
  bool undo_ = false;
  Writer write_;
};
