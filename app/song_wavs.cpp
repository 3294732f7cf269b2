#include "app/song_wavs.h"

#include <algorithm>
#include <set>

#include "common/file_names.h"
#include "decode/wav_check.h"
#include "platform/dir_search.h"
#include "platform/os.h"
#include "xa/decode_file.h"

namespace {

#ifndef _WIN32
char OtherCase(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}
#endif

// The longest WAV path a run lets the decoder make: its temporary file's path
// fits both what the system takes and the run's own path buffers, by the
// decoder's rule (xa::CheckOutputName), so that every platform answers alike
// and the clean-up can look at each WAV file made.
size_t MaxWavPathBytes() {
  return xa::MaxOutputPathBytes(std::min(xa::kMaxPathBytes, kPathBufferSize - 1));
}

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
      if (!os::CurrentOs().ResolvePath(JoinedPathText(base.c_str(), probe).c_str(), &target,
                                       nullptr))
        return true;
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
    unlisted_ = Reason(Problem::kTooLong, Subject::kFolder, folder_.c_str());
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
    *reason = Reason(Problem::kSharesWav, Subject::kWav, wav_name);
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
    if (os::CurrentOs().GetStatus(JoinedPathText(folder.c_str(), wav_name).c_str(), &wav,
                                  nullptr) &&
        wav.regular_file)
      continue;
    uint32_t attributes = 0;
    const bool xa_there =
        os::CurrentOs().GetAttributes(JoinedPathText(folder.c_str(), xa_name).c_str(), &attributes,
                                      nullptr) &&
        !(attributes & os::kAttrDirectory);
    missing.push_back({wav_name, xa_there ? Reason(Problem::kNotThere, Subject::kDecoder)
                                          : Reason(Problem::kNotThere, Subject::kXa, xa_name)});
  }
  return missing;
}

bool WavNamesFit(const PathBuffer& folder, const std::vector<std::string>& xa_names,
                 Reason* reason) {
  for (const std::string& xa_name : xa_names) {
    std::string wav_name;
    if (!WavCounterpartName(xa_name, &wav_name)) continue;
    const std::string wav_path = JoinedPathText(folder.c_str(), wav_name);
    const bool name_fits = wav_name.size() <= xa::MaxOutputNameBytes();
    if (name_fits && wav_path.size() <= MaxWavPathBytes()) continue;
    // A path buffer may not hold it; the system is asked all the same.
    uint32_t attributes;
    if (xa_name.size() > xa::kMaxNameBytes ||
        !os::CurrentOs().GetAttributes(JoinedPathText(folder.c_str(), xa_name).c_str(), &attributes,
                                       nullptr))
      continue;
    *reason = Reason(Problem::kTooLong, Subject::kWav, name_fits ? wav_path : wav_name);
    reason->name_only = !name_fits;
    reason->bytes = name_fits ? wav_path.size() : wav_name.size();
    reason->most = name_fits ? MaxWavPathBytes() : xa::MaxOutputNameBytes();
    return false;
  }
  return true;
}

bool NoWavInTheWay(const PathBuffer& folder, const std::vector<std::string>& xa_names,
                   std::map<std::string, Reason>* looked_at, Reason* reason) {
  for (const std::string& xa_name : xa_names) {
    std::string wav_name;
    if (!WavCounterpartName(xa_name, &wav_name)) continue;
    auto seen = looked_at->find(wav_name);
    if (seen == looked_at->end()) {
      const std::string xa = JoinedPathText(folder.c_str(), xa_name),
                        wav = JoinedPathText(folder.c_str(), wav_name);
      Reason why;
      uint32_t attributes = 0;
      // Without an XA file of that name the decoder makes nothing under it.
      if (os::CurrentOs().GetAttributes(xa.c_str(), &attributes, nullptr) &&
          !(attributes & os::kAttrDirectory) && !WavIsAbsentOrOurs(xa.c_str(), wav.c_str(), &why)) {
        Reason in_the_way(Problem::kExists, Subject::kWav, wav_name);
        in_the_way.of = xa_name;
        in_the_way.causes.push_back(why);
        why = in_the_way;
      } else {
        why = Reason();
      }
      seen = looked_at->emplace(wav_name, why).first;
    }
    if (!seen->second.empty()) {
      *reason = seen->second;
      return false;
    }
  }
  return true;
}
