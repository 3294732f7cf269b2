/*
 * Remembers the XA files that song files name, so that a clean-up can ask whether one must stay.
 * Add records a name both as a folded path and as the volume and file it resolves to, and
 * ReasonToKeep looks a candidate up in both sets. Once Unread has noted a song file, that answer
 * comes before either set.
 */
#include "decode/named_through_folders.h"

#include <vector>

#include "common/path.h"
#include "platform/os.h"

namespace {

bool IsSeparator(char c) { return c == '/' || c == os::kSeparator; }

bool EndsInXa(const std::string& name) {
  return name.size() >= 2 && os::AsciiUpper(name[name.size() - 2]) == 'X' &&
         os::AsciiUpper(name.back()) == 'A';
}

}  // namespace

std::string FoldedPathKey(const std::string& path) {
  std::vector<std::string> parts;
  const bool rooted = !path.empty() && IsSeparator(path[0]);
  std::string part;
  auto end_part = [&]() {
    if (part == "..") {
      // A ".." takes back the part before it, unless that is itself a kept "..". With nothing to
      // take back, it is dropped under a root and kept otherwise: "snd/../../a.xa" gives
      // "../A.XA", "/../a.xa" gives "/A.XA".
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!rooted)
        parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(os::AsciiUpper(part));
    }
    part.clear();
  };
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    // On Windows a Shift-JIS trail byte may be 0x5C, which is no separator there.
    if (os::kSeparator == '\\' && os::IsShiftJisLeadByte(static_cast<unsigned char>(c)) &&
        i + 1 < path.size()) {
      part += c;
      part += path[++i];
      continue;
    }
    if (IsSeparator(c))
      end_part();
    else
      part += c;
  }
  end_part();
  std::string key = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) key += (i ? "/" : "") + parts[i];
  return key;
}

void NamedThroughFolders::Add(const std::string& song_folder, const std::string& name) {
  if (!EndsInXa(name)) return;
  std::string path = name;
  if (IsRelativePath(name.c_str(), os::kSeparator)) {
    path = song_folder;
    if (path.empty() || !IsSeparator(path.back())) path += os::kSeparator;
    path += name;
  }
  paths_.insert(FoldedPathKey(path));
  // The key is stored by now, so a name that leads to no existing file is still matched by its
  // spelling.
  os::PathTarget target;
  if (os::CurrentOs().ResolvePath(path.c_str(), &target, nullptr) && target.exists)
    files_.insert({target.volume, target.file});
}

void NamedThroughFolders::Unread(const std::string& path, const std::string& why, bool search,
                                 size_t item) {
  if (!unread_.empty()) return;
  unread_ = path;
  unread_why_ = why;
  unread_search_ = search;
  unread_item_ = item;
}

Reason NamedThroughFolders::ReasonToKeep(const std::string& xa_path) const {
  if (!unread_.empty()) return Reason(Problem::kThroughFoldersUnknown, Subject::kXa, unread_);
  if (paths_.empty()) return Reason();
  Reason named(Problem::kNamedThroughFolder, Subject::kXa);
  if (paths_.count(FoldedPathKey(xa_path))) return named;
  os::PathTarget target;
  std::string err;
  // Unresolved, the file could be one of files_ under another spelling, so it stays.
  if (!os::CurrentOs().ResolvePath(xa_path.c_str(), &target, &err)) return Reason::System(err);
  if (target.exists && files_.count({target.volume, target.file})) return named;
  return Reason();
}
