// Deleting a song folder's XA files once they have been decoded: which of
// them go and which stay, and why. Whether a WAV file is the exact decode of
// its XA file is decode/wav_check.h's to tell.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "common/reason.h"
#include "decode/named_through_folders.h"

// kDecideOnly makes every decision of the deletion and deletes nothing: what a
// dry run lists, so that it cannot disagree with the run itself.
enum class CleanUpMode { kDelete, kDecideOnly };

struct CleanUpResult {
  int deleted = 0;  // (kDecideOnly: that would be)
  std::vector<std::string> deleted_names;
  // Each XA file left in place, and why.
  std::vector<FileReason> kept;
  // Set when the search could not be made or ended early.
  Reason error;
};

// Deletes the entries of `folder` that match `pattern` (the walk passes "*.XA")
// whose sound is safe elsewhere: each one is a file that is not read-only, no
// link and not one whose attributes could not be read, no
// other XA file of the folder has its WAV counterpart (in any letter case), no
// song file still names it (its NameKey is not among `still_named`), none of
// the drop names it through a folder part (`through_folders`, when given),
// and its WAV counterpart passes WavIsExactDecode. Every other one is kept, with the
// reason. Folders whose names match are no XA files and are left alone
// silently. The matching names are gathered first, then gone through in search
// order, one at a time: each one is checked and, once it passes, looked at
// once more (no link, not read-only) and deleted before the next is checked.
void DeleteMatchingFiles(const char* folder, const char* pattern,
                         const std::set<std::string>& still_named, CleanUpResult* result,
                         CleanUpMode mode = CleanUpMode::kDelete,
                         const NamedThroughFolders* through_folders = nullptr);

// Lists every file of `folder` that matches `pattern` as kept for `reason`,
// deleting nothing: the clean-up of a folder in which something went wrong.
void KeepMatchingFiles(const char* folder, const char* pattern, const Reason& reason,
                       CleanUpResult* result);
