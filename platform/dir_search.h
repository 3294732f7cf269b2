// A directory search with an attribute mask, as the tool's searches use it:
// an entry is left out when it has one of hidden, system, volume label or
// directory and the mask lacks that attribute. The search is closed by the
// destructor.
//
// Entries are chosen by their long names only: where the pattern's last part
// holds a wildcard, a name the system matched only through its short 8.3
// alias is left out ("*.KSQ" matches "song.ksqx" through "SONG~1.KSQ" on
// Windows), so that every platform finds the same files. A pattern without a
// wildcard is taken as the system takes it, a short name included.
#pragma once

#include <string>

#include "platform/os.h"

namespace os {

// The mask that leaves nothing out: hidden, system and read-only files, folders
// and volume labels are all found.
constexpr uint32_t kEveryAttribute =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory | kAttrArchive;

class DirSearch {
 public:
  DirSearch() = default;
  ~DirSearch() { Close(); }
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;

  // False when nothing matches; err (when given) says whether the search failed.
  bool First(const char* pattern, uint32_t mask, std::string* err = nullptr);
  // False at the end; err (when given) says whether the search failed.
  bool Next(std::string* err = nullptr);
  void Close();

  const std::string& name() const { return entry_.name; }
  uint32_t attributes() const { return entry_.attributes; }
  // Why the entry's attributes could not be read, or "" (FindEntry::error).
  const std::string& query_error() const { return entry_.error; }

 private:
  bool Wanted() const;

  FindState* state_ = nullptr;
  uint32_t mask_ = 0;
  std::string wildcard_;  // the pattern's last part; empty when it holds no wildcard
  FindEntry entry_;
};

}  // namespace os
