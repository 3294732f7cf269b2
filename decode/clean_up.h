// Deleting a song folder's XA files once they have been decoded.
#pragma once

#include <string>
#include <vector>

struct CleanUpResult {
  int deleted = 0;
  // Each XA file left in place, as "NAME (why)".
  std::vector<std::string> kept;
  // Set when the search could not be made or ended early.
  std::string error;
};

// The WAV file decoded from an XA file: `name` with its final two bytes "XA"
// (in any letter case) replaced by "WAV". False when `name` does not end in "XA".
bool WavCounterpartName(const std::string& name, std::string* wav_name);

// Deletes the entries of `folder` that match `pattern` (the walk passes "*.XA")
// and are XA files already decoded: a non-empty regular file of the counterpart
// name lies beside each one (on a case-sensitive file system, exactly that
// name). Kept, with the reason: files without such a WAV file, read-only files
// and files the system refuses to delete. Folders whose names match are not XA
// files and are left alone silently. Entries go one at a time, in search order.
void DeleteMatchingFiles(const char* folder, const char* pattern, CleanUpResult* result);

// Lists every file of `folder` that matches `pattern` as kept for `reason`,
// deleting nothing: the clean-up of a folder in which something went wrong.
void KeepMatchingFiles(const char* folder, const char* pattern, const char* reason,
                       CleanUpResult* result);
