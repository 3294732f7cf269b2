#include "common/leftovers.h"

#include "common/path.h"
#include "platform/dir_search.h"

int RemoveLeftovers(const char* folder, const char* wildcard, bool (*ours)(const std::string& name),
                    std::vector<FileReason>* stuck) {
  // A job writes a temporary file only where its longest temporary name fits,
  // which is longer than the pattern: where the pattern does not fit, no job
  // left one, and there is nothing to tell.
  PathBuffer pattern;
  if (!pattern.Assign(folder) || !JoinPath(pattern, wildcard)) return 0;
  int removed = 0;
  os::DirSearch search;
  std::string err;
  for (bool ok = search.First(pattern.c_str(), os::kEveryAttribute & ~os::kAttrDirectory, &err); ok;
       ok = search.Next(&err)) {
    // We make no links: one bearing our name is none of ours.
    if (!ours(search.name()) || (search.attributes() & os::kAttrReparsePoint)) continue;
    // An entry we cannot look at may be anything: it stays, and says why.
    if (!search.query_error().empty()) {
      Reason why(Problem::kUnqueried, Subject::kIt);
      why.system = search.query_error();
      stuck->push_back({search.name(), why});
      continue;
    }
    PathBuffer file;
    if (!file.Assign(folder) || !JoinPath(file, search.name().c_str())) {
      stuck->push_back({search.name(), Reason(Problem::kTooLong, Subject::kIt)});
      continue;
    }
    std::string remove_err;
    if (os::CurrentOs().RemoveFile(file.c_str(), &remove_err))
      ++removed;
    else
      stuck->push_back({search.name(), Reason::System(remove_err)});
  }
  // Those the search did not list may be there still.
  if (!err.empty()) stuck->push_back({wildcard, Reason::System(err)});
  return removed;
}
