// Deleting a song folder's XA files once they have been decoded.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "common/reason.h"

struct CleanUpResult {
  int deleted = 0;
  // Each XA file left in place, and why.
  std::vector<FileReason> kept;
  // Set when the search could not be made or ended early.
  Reason error;
};

// A name as the song files' references are compared with file names: ASCII
// letters upper-cased, every other byte as it is.
std::string NameKey(const std::string& name);

// The complete-decode test: true when the WAV file at `wav_path` is a complete
// WAV file (its header agrees with the file's size) of 16-bit PCM whose format
// and sample count are those the decoder writes for the XA file at `xa_path`,
// and that XA file holds one audio stream alone. Reads the WAV file's header
// and the XA file's sector headers, no audio. Else false, and *why says which
// part failed.
bool WavIsCompleteDecode(const char* xa_path, const char* wav_path, Reason* why);

// Deletes the entries of `folder` that match `pattern` (the walk passes "*.XA")
// whose sound is safe elsewhere: each one is a file that is not read-only, no
// link and not one whose attributes could not be read, no
// other XA file of the folder has its WAV counterpart (exactly that name), no
// song file still names it (its NameKey is not among `still_named`), and its
// WAV counterpart passes WavIsCompleteDecode. Every other one is kept, with the
// reason. Folders whose names match are no XA files and are left alone
// silently. The matching names are gathered first, then gone through in search
// order, one at a time.
void DeleteMatchingFiles(const char* folder, const char* pattern,
                         const std::set<std::string>& still_named, CleanUpResult* result);

// Lists every file of `folder` that matches `pattern` as kept for `reason`,
// deleting nothing: the clean-up of a folder in which something went wrong.
void KeepMatchingFiles(const char* folder, const char* pattern, const Reason& reason,
                       CleanUpResult* result);
