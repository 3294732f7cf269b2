// A varied collection for the tests of the whole job: several song folders
// with song files of every shape the rewrite meets, real XA files made by our
// encoder (so that the real decoder makes real WAV files), and the things the
// walk must leave alone (a nested folder, a hidden folder, the folder above,
// a folder beside the dropped ones).
#pragma once

#include <string>
#include <vector>

namespace faults {

struct Collection {
  std::string root;                  // everything lies below it
  std::vector<std::string> dropped;  // the command's FOLDER arguments, in order (full paths)
  // The dropped folders, relative to root: the walk may change these alone.
  std::vector<std::string> dropped_relative;
  // Those of them behind the file in the drop, which a run walks only when it
  // could not tell that the file is no folder.
  std::vector<std::string> behind_the_file;
  // Song files the job converts, relative to root.
  std::vector<std::string> convertible;
  // XA files the job decodes and, with the clean-up, deletes; relative to root.
  std::vector<std::string> decodable;
};

// Builds the collection in `root`, an empty folder. `scale` song folders more
// of the plain kind go into each dropped folder (a bigger collection for the
// crash test). Without `byte_names`, names are ASCII (a volume that stores
// names as Unicode, such as exFAT, takes no Shift-JIS bytes from Linux).
Collection MakeCollection(const std::string& root, int scale = 0, bool byte_names = true);
// The same anew: whatever `root` held goes first.
Collection FreshCollection(const std::string& root, int scale = 0, bool byte_names = true);

// The bytes of a real XA file (a short tone), a little different for each n.
std::string XaFileBytes(int n);

}  // namespace faults
