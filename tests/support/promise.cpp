#include "tests/support/promise.h"

#include "platform/os.h"
#include "tests/support/song_model.h"
#include "tests/support/test_fs.h"

namespace promise {
namespace {

void Walk(const std::string& root, const std::string& rel, Tree* tree) {
  std::string folder = rel.empty() ? root : testfs::Join(root, rel);
  for (const std::string& name : testfs::List(folder)) {
    std::string child = rel.empty() ? name : testfs::Join(rel, name);
    std::string full = testfs::Join(root, child);
    Entry e;
    e.folder = testfs::IsFolder(full);
    if (e.folder) {
      (*tree)[child] = e;
      Walk(root, child, tree);
    } else {
      e.bytes = testfs::ReadBytes(full);
      (*tree)[child] = e;
    }
  }
}

std::string BaseName(const std::string& path) {
  size_t sep = path.rfind(os::kSeparator);
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool Matches(const std::string& path, const char* pattern) {
  return os::WildcardMatch(pattern, BaseName(path).c_str());
}

std::string BackupOf(const std::string& path) {
  std::string b = path;
  b.back() = '_';
  return b;
}

bool IsTemporary(const std::string& path) {
  std::string name = BaseName(path);
  return os::WildcardMatch("~kqv????.tmp", name.c_str()) || name.find(".tmp") != std::string::npos;
}

}  // namespace

std::string WavNameFor(const std::string& xa_name) {
  return xa_name.substr(0, xa_name.size() - 2) + "WAV";
}

Tree Snapshot(const std::string& root) {
  Tree tree;
  Walk(root, "", &tree);
  return tree;
}

std::vector<std::string> Check(const Tree& before, const Tree& after, const Rules& rules) {
  std::vector<std::string> broken;
  std::map<std::string, bool> explained;  // new paths that a kept promise accounts for
  auto now = [&](const std::string& p) -> const Entry* {
    auto it = after.find(p);
    return it == after.end() ? nullptr : &it->second;
  };
  for (const auto& [path, old] : before) {
    const Entry* cur = now(path);
    if (old.folder) {
      if (!cur || !cur->folder) broken.push_back(path + ": folder gone");
      continue;
    }
    if (Matches(path, "*.KSQ") && path.back() != '_') {
      if (!cur) {
        broken.push_back(path + ": song file gone");
        continue;
      }
      std::string backup = BackupOf(path);
      const Entry* b = now(backup);
      bool backup_new = before.find(backup) == before.end();
      if (cur->bytes == old.bytes) {
        if (b && backup_new) {
          if (rules.interrupted && b->bytes == old.bytes) explained[backup] = true;
          else broken.push_back(backup + ": backup copy made, song file not converted");
        }
        continue;
      }
      if (cur->bytes != model::Rewrite(old.bytes, nullptr))
        broken.push_back(path + ": new content is not the converted old content");
      if (!backup_new) broken.push_back(path + ": converted although a backup copy existed");
      else if (!b || b->bytes != old.bytes) broken.push_back(backup + ": not the exact former content");
      else explained[backup] = true;
      continue;
    }
    if (Matches(path, "*.XA") && !cur) {
      const Entry* wav = now(WavNameFor(path));
      if (!wav || wav->folder || wav->bytes.empty())
        broken.push_back(path + ": XA file deleted without its WAV file");
      continue;
    }
    if (!cur) {
      broken.push_back(path + ": deleted");
      continue;
    }
    if (cur->folder) {
      broken.push_back(path + ": became a folder");
      continue;
    }
    bool decoder_output = Matches(path, "*.WAV") &&
                          (before.count(path.substr(0, path.size() - 3) + "XA") ||
                           before.count(path.substr(0, path.size() - 3) + "xa"));
    if (cur->bytes != old.bytes && !decoder_output) broken.push_back(path + ": changed");
  }
  for (const auto& [path, cur] : after) {
    if (before.count(path) || explained.count(path)) continue;
    if (cur.folder) {
      broken.push_back(path + ": new folder");
      continue;
    }
    std::string stem = path.substr(0, path.size() >= 3 ? path.size() - 3 : 0);
    bool is_wav = Matches(path, "*.WAV");
    bool has_xa = false;
    for (const char* ext : {"XA", "xa", "Xa", "xA"}) has_xa = has_xa || before.count(stem + ext);
    if (is_wav && has_xa && path.compare(path.size() - 3, 3, "WAV") == 0) continue;
    if (IsTemporary(path)) {
      if (!rules.interrupted) broken.push_back(path + ": temporary file left");
      continue;
    }
    broken.push_back(path + ": new file");
  }
  return broken;
}

}  // namespace promise
