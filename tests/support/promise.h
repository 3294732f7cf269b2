// A checker of what the tool promises, for any test that runs it over files:
// every song file is byte for byte unchanged or correctly converted with its
// backup copy holding exactly its former bytes; no older backup copy was
// touched; no temporary file remains; no XA file was deleted whose WAV file does
// not exist; nothing else changed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace promise {

struct Entry {
  bool folder = false;
  std::string bytes;
};

// Every file and folder under a root, by path relative to it.
using Tree = std::map<std::string, Entry>;

Tree Snapshot(const std::string& root);

struct Rules {
  // A run that was killed may leave what a later run finishes or removes: a
  // temporary file of the rewrite or of the decoder, and a backup copy that
  // holds the unchanged song file's own bytes.
  bool interrupted = false;
};

// The broken promises, one line each; empty when all were kept.
std::vector<std::string> Check(const Tree& before, const Tree& after, const Rules& rules = {});

// The WAV file's name for an XA file's name ("a.xa" -> "a.WAV").
std::string WavNameFor(const std::string& xa_name);

}  // namespace promise
