// The window's words for what the walk tells: every note and every reason in
// Japanese, with the paths, names and numbers they carry. A failed system
// call keeps the system's own text, which Windows gives in the user's
// language. Portable, so that it is tested on every platform.
#pragma once

#include <string>

#include "app/job_vocabulary.h"
#include "common/reason.h"

std::string ReasonTextJa(const Reason& reason);
std::string NoteTextJa(const WalkNote& note);
// The node under a song file whose conversion failed.
std::string SongFileFailedTextJa(const Reason& reason);

// A run of the window at work: song folders done out of those found, the one
// at work now (empty before the first), seconds since the start.
struct RunProgress {
  int done = 0;
  int found = 0;
  std::string current;
  int seconds = 0;
  bool stopping = false;  // a stop was asked for; the current song folder ends first
};
std::string ProgressTextJa(const RunProgress& progress);
// What a run did, with its time: the node the progress node becomes.
std::string SummaryTextJa(const WalkResult& result, bool undo, int seconds);
// The summary's children after a non-folder item: that item and each one after it.
std::string NotAFolderTextJa(const std::string& path);
std::string PassedOverTextJa(const DroppedItem& item);
// The question before an undo of a collection folder.
std::string UndoQuestionJa(const std::string& path);

// The window's own words outside the tree.
extern const char kBusyDropJa[];      // a drop while a run goes on
extern const char kStopQuestionJa[];  // closing the window while a run goes on
extern const char kMenuCopyJa[];
extern const char kMenuSaveJa[];
extern const char kMenuUndoJa[];
extern const char kMenuStopJa[];
extern const char kSaveTitleJa[];
extern const char kSaveFilterJa[];  // pairs of "\0"-ended texts, as the save dialog takes them
extern const char kSaveFailedJa[];
extern const char kDecoderMissingJa[];  // at start, with no XA.EXE beside the program
extern const char kNoNameJa[];          // a dropped item without a name
extern const char kNotAFolderJa[];      // a dropped item that is no folder
