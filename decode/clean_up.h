// Deleting a song folder's XA files once they have been decoded.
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

// A name as the song files' references are compared with file names: ASCII
// letters upper-cased, every other byte as it is.
std::string NameKey(const std::string& name);

// The exact binding: true when the WAV file at `wav_path` holds exactly what
// our decoder writes of the XA file at `xa_path` as that is now, and the
// decode lost nothing of the XA file's one audio stream (xa/exact_decode.h:
// the XA file is decoded again). Else false, and *why says why not.
bool WavIsExactDecode(const char* xa_path, const char* wav_path, Reason* why);

// Whether the decoder may write the WAV file at `wav_path` for the XA file at
// `xa_path` without destroying anything: there is none, or it holds already
// what the decoder writes of the XA file (an earlier run's). Else false, and
// *why says what is in the way.
bool WavIsAbsentOrOurs(const char* xa_path, const char* wav_path, Reason* why);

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
