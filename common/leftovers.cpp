#include "common/leftovers.h"

#include "common/path.h"
#include "platform/dir_search.h"

int RemoveLeftovers(const char* folder, const char* wildcard, bool (*ours)(const std::string& name),
                    std::vector<FileReason>* stuck) {
  PathBuffer pattern;
  if (!pattern.Assign(folder) || !JoinPath(pattern, wildcard)) return 0;
  int removed = 0;
  os::DirSearch search;
  for (bool ok = search.First(pattern.c_str(), os::kEveryAttribute & ~os::kAttrDirectory); ok;
       ok = search.Next()) {
    // We make no links, and an entry we cannot look at may be anything.
    if (!ours(search.name()) || !search.query_error().empty() ||
        (search.attributes() & os::kAttrReparsePoint))
      continue;
    PathBuffer file;
    if (!file.Assign(folder) || !JoinPath(file, search.name().c_str())) continue;
    std::string err;
    if (os::CurrentOs().RemoveFile(file.c_str(), &err))
      ++removed;
    else
      stuck->push_back({search.name(), Reason::System(err)});
  }
  return removed;
}
