// A checker of what the tool promises, for any test that runs it over files:
// every song file is byte for byte unchanged or correctly converted with its
// backup copy holding exactly its former bytes; no older backup copy was
// touched; no temporary file or folder lock file remains; no XA file was deleted whose WAV file
// does not exist; every WAV file made is what the decoder makes; nothing outside the dropped
// folders changed; no link, pipe or device was changed or replaced.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace promise {

struct Entry {
  bool folder = false;
  std::string bytes;
  // The read-only, hidden and system bits (on POSIX: no write permission, and
  // a name starting with ".").
  uint32_t attributes = 0;
  // A symbolic link (or reparse point), never followed: where it points.
  bool link = false;
  std::string target;
  // A pipe, device or socket: its bytes are never read.
  bool other = false;
  unsigned permissions = 0;  // POSIX permission bits of a file
};

// Every file and folder under a root, by path relative to it (the platform's
// separator between names).
using Tree = std::map<std::string, Entry>;

Tree Snapshot(const std::string& root);

struct Rules {
  // A run that was killed may leave what a later run finishes or removes: a
  // temporary file of the rewrite or of the decoder, an empty folder lock
  // file, and a backup copy that holds the unchanged song file's own bytes.
  bool interrupted = false;
  // The dropped folders, relative to the root ("" for the root itself). The tool
  // may change only the files directly inside them and inside their visible
  // sub-folders; everything else must stay as it was. Empty: the root alone.
  std::vector<std::string> dropped;
  // What a complete run gave (a fault-free run over the same collection); when
  // set, every WAV file made there must be made byte for byte alike. Any other
  // WAV file made must merely be a non-empty RIFF file.
  const Tree* reference = nullptr;
};

// The broken promises, one line each; empty when all were kept.
std::vector<std::string> Check(const Tree& before, const Tree& after, const Rules& rules = {});

// The lines that differ between two trees (paths, kinds, bytes, attributes);
// empty when they are alike.
std::vector<std::string> Differences(const Tree& expected, const Tree& actual);

// The WAV file's name for an XA file's name ("a.xa" -> "a.WAV").
std::string WavNameFor(const std::string& xa_name);

}  // namespace promise
