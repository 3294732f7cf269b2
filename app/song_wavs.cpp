#include "app/song_wavs.h"

#include <set>

#include "common/file_names.h"
#include "platform/dir_search.h"
#include "platform/os.h"

namespace {

std::string Joined(const PathBuffer& folder, const std::string& name) {
  std::string text = folder.c_str();
  if (!EndsInSeparator(text.c_str(), text.size(), os::kSeparator)) text += os::kSeparator;
  return text + name;
}

#ifndef _WIN32
char OtherCase(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}
#endif

}  // namespace

bool FolderIgnoresCase(const char* folder, const std::vector<std::string>& names) {
#ifdef _WIN32
  (void)folder;
  (void)names;
  return true;
#else
  const std::set<std::string> listed(names.begin(), names.end());
  PathBuffer base;
  if (!base.Assign(folder)) return true;
  for (const std::string& name : names) {
    for (size_t i = 0; i < name.size(); ++i) {
      // The second byte of a double-byte character is no letter of its own.
      if (os::IsShiftJisLeadByte(static_cast<unsigned char>(name[i]))) {
        ++i;
        continue;
      }
      std::string probe = name;
      probe[i] = OtherCase(name[i]);
      if (probe[i] == name[i] || listed.count(probe)) continue;
      // Not listed, so not an entry of its own: if it opens, the volume found
      // `name` under it. (The file's identity would not tell: FUSE may give a
      // file another number for each name it is looked up by.)
      os::PathTarget target;
      if (!os::CurrentOs().ResolvePath(Joined(base, probe).c_str(), &target, nullptr)) return true;
      return target.exists;
    }
  }
  return true;
#endif
}

void FolderWavNames::List() {
  listed_ = true;
  PathBuffer pattern = folder_;
  if (!JoinPath(pattern, "*.XA")) {
    unlisted_ = Reason(ReasonKind::kSearchPathTooLong, folder_.c_str());
    return;
  }
  std::vector<std::string> names;
  os::DirSearch search;
  std::string err;
  for (bool found = search.First(pattern.c_str(), os::kEveryAttribute, &err); found;
       found = search.Next(&err)) {
    if (!(search.attributes() & os::kAttrDirectory)) names.push_back(search.name());
  }
  if (!err.empty()) {
    unlisted_ = Reason::System(err);
    return;
  }
  ignore_case_ = FolderIgnoresCase(folder_.c_str(), names);
  for (const std::string& name : names) {
    std::string wav_name;
    if (WavCounterpartName(name, &wav_name))
      by_wav_[ignore_case_ ? NameKey(wav_name) : wav_name].push_back(name);
  }
}

bool FolderWavNames::NoTwins(const std::vector<std::string>& xa_names, Reason* reason) {
  for (const std::string& xa_name : xa_names) {
    std::string wav_name;
    if (!WavCounterpartName(xa_name, &wav_name)) continue;
    if (!listed_) List();
    if (!unlisted_.empty()) {
      *reason = unlisted_;
      return false;
    }
    const auto sources = by_wav_.find(ignore_case_ ? NameKey(wav_name) : wav_name);
    if (sources == by_wav_.end() || sources->second.size() < 2) continue;
    *reason = Reason(ReasonKind::kWavTwins, wav_name);
    reason->names = sources->second;
    return false;
  }
  return true;
}

std::vector<FileReason> MissingWavs(const PathBuffer& folder,
                                    const std::vector<std::string>& xa_names) {
  std::vector<FileReason> missing;
  std::set<std::string> seen;
  for (const std::string& xa_name : xa_names) {
    std::string wav_name;
    if (!WavCounterpartName(xa_name, &wav_name) || !seen.insert(wav_name).second) continue;
    os::EntryStatus wav;
    if (os::CurrentOs().GetStatus(Joined(folder, wav_name).c_str(), &wav, nullptr) &&
        wav.regular_file)
      continue;
    uint32_t attributes = 0;
    const bool xa_there =
        os::CurrentOs().GetAttributes(Joined(folder, xa_name).c_str(), &attributes, nullptr) &&
        !(attributes & os::kAttrDirectory);
    missing.push_back({wav_name, xa_there ? Reason(ReasonKind::kDecoderMadeNone)
                                          : Reason(ReasonKind::kXaNotThere, xa_name)});
  }
  return missing;
}
