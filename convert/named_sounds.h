// What the song files of a folder name, read from the disk as they are at the
// time of the call: the one answer the clean-up, the resumed decoding and the
// undo ask for before they let a sound file go or decide what is missing.
//
// It is read for the player's sake, not by the scan's rules: whole lines of
// any length, a UTF-8 byte-order mark at the file's start passed over, and
// where a player may read otherwise than the text reading rules (a carriage
// return that ends a line, bytes behind a Ctrl-Z) both readings count. More
// names only keep more files.
#pragma once

#include <map>
#include <set>
#include <string>

struct NamedSounds {
  // The NameKey (ASCII letters upper-cased) of every sound file name on a
  // sound declaration line (SoundFileName's grammar) of any song file.
  std::set<std::string> keys;
  // Those of the names, as written, that have a folder part (NamesAnotherFolder):
  // files elsewhere, which the folder's own clean-up never meets under them.
  std::set<std::string> through_folders;
  // When the reading failed: the song file that could not be read, or the
  // folder when its song files could not all be listed (search_stopped).
  std::string unread;
  bool search_stopped = false;
};

// Song file names, as the folder's search gives them, each mapped to the file
// read in its place (the undo's dry run reads the backup copy that would be
// put back).
using ReadInstead = std::map<std::string, std::string>;

// Reads every song file of `folder`: each entry matching "*.KSQ" (in any
// letter case, whatever its attributes) but folders and the rewrite's
// temporary files. False with *err when one could not be read (a link is read
// through, as the player would) or the search failed; `named` then holds what
// the others name, and every song file is read all the same.
bool ReadNamedSounds(const char* folder, NamedSounds* named, std::string* err);
// The same for the one song file at `path`.
bool ReadSongFileNames(const char* path, NamedSounds* named, std::string* err);
bool ReadNamedSounds(const char* folder, const ReadInstead& instead, NamedSounds* named,
                     std::string* err);
