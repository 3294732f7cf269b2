// What an undo promises, for the tests that run it over a converted
// collection under faults and kills: every song file is either left as it
// was, its backup copy beside it unchanged, or back: the backup copy's exact
// bytes and attributes under the song file's name, no backup copy left, and
// only where the song file was exactly the conversion of that backup copy. A
// WAV file goes only when our decoder made it, the XA file it was made from is
// still there, and no song file names it afterwards. Nothing else changes,
// nothing new appears, nothing outside the walked folders is touched.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tests/faults/collection.h"
#include "tests/support/promise.h"

namespace faults {

// `dropped`: the dropped folders relative to the trees' root; `ours`: the WAV
// files (relative) that our decoder made in the conversion. One line per
// broken promise; empty when all were kept.
std::vector<std::string> CheckUndo(const promise::Tree& before, const promise::Tree& after,
                                   const std::vector<std::string>& dropped,
                                   const std::set<std::string>& ours);

// The collection of MakeCollection converted by ksqconv (without the
// clean-up), for an undo to start from.
struct Converted {
  Collection c;
  promise::Tree original;      // before the conversion
  promise::Tree converted;     // after it (and after `spoil`)
  std::set<std::string> ours;  // the WAV files our decoder made, relative to the root
};

// Makes it in `root`, an empty folder. With `spoil`, some of it is changed
// after the conversion so that the undo must refuse: a song file edited, an
// XA file deleted, a WAV file replaced by a foreign one.
// Without `byte_names`, names are ASCII (see MakeCollection).
Converted MakeConverted(const std::string& root, bool spoil, bool byte_names = true);

// Makes `root` hold exactly `tree` again (attributes included).
void Materialize(const std::string& root, const promise::Tree& tree);

// The same, faster, for a root that holds `now` and whose folders are those
// of `tree`: only the files that differ are written again.
void Reset(const std::string& root, const promise::Tree& now, const promise::Tree& tree);

// ksqconv --undo FOLDER... for the collection.
std::vector<std::string> UndoArguments(const Collection& c);

}  // namespace faults
