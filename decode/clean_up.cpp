#include "decode/clean_up.h"

#include <map>
#include <utility>

#include "common/file_names.h"
#include "common/path.h"
#include "platform/dir_search.h"
#include "platform/os.h"
#include "xa/exact_decode.h"

namespace {

void Keep(CleanUpResult* result, const std::string& name, Reason why) {
  result->kept.push_back(FileReason{name, std::move(why)});
}

std::string BaseName(const char* path) {
  return std::string(path + FolderPrefixLength(path, os::kSeparator));
}

// Why the check found the WAV file named `wav_name` not to be the exact decode.
Reason Why(const xa::ExactCheck& c, const std::string& wav_name) {
  using Verdict = xa::ExactCheck::Verdict;
  const auto n = [](int v) { return static_cast<uint64_t>(v); };
  Reason why;
  switch (c.verdict) {
    case Verdict::kExact:
      break;
    case Verdict::kNoWav:
      return Reason(ReasonKind::kNoWav, wav_name);
    case Verdict::kWavNotAFile:
      return Reason(ReasonKind::kWavNotAFile, wav_name);
    case Verdict::kWavUnqueried:
      why = Reason(ReasonKind::kWavUnqueried, wav_name);
      why.system = c.system;
      return why;
    case Verdict::kWavUnreadable:
      return Reason::System(c.system);
    case Verdict::kWavEmpty:
      return Reason(ReasonKind::kWavEmpty, wav_name);
    case Verdict::kNotWav:
      return Reason(ReasonKind::kNotWav, wav_name);
    case Verdict::kXaUnreadable:
      why = Reason(ReasonKind::kXaUnreadable);
      why.detail = c.detail;
      return why;
    case Verdict::kManyStreams:
      return Reason(ReasonKind::kManyStreams, wav_name, {n(c.streams)});
    case Verdict::kLost:
      why = Reason(ReasonKind::kDecodeLoses, "", {c.loss.sector});
      why.detail = c.loss.what;
      return why;
    case Verdict::kHeaderDiffers:
      return Reason(ReasonKind::kWavHeaderDiffers, wav_name);
    case Verdict::kFormatDiffers:
      return Reason(ReasonKind::kWavFormatDiffers, wav_name,
                    {n(c.wav_channels), n(c.wav_rate), n(c.format.channels),
                     n(c.format.sample_rate), n(c.format.bits)});
    case Verdict::kSizesDisagree:
      return Reason(ReasonKind::kWavHeaderDisagrees, wav_name, {c.header_bytes, c.wav_bytes});
    case Verdict::kLengthDiffers:
      return Reason(ReasonKind::kWavLengthDiffers, wav_name, {c.wav_frames, c.frames});
    case Verdict::kSamplesDiffer:
      return Reason(ReasonKind::kWavSamplesDiffer, wav_name, {c.frame});
  }
  return why;
}

// Why an XA file must stay, or no reason when it may go.
Reason ReasonToKeep(const char* folder, const os::FindEntry& entry,
                    const std::map<std::string, int>& counterparts,
                    const std::set<std::string>& still_named,
                    const NamedThroughFolders* through_folders) {
  if (!entry.error.empty()) return Reason::System(entry.error);
  // Deleting a link would not delete an XA file, and what it names is not ours.
  if (entry.attributes & os::kAttrReparsePoint) return Reason(ReasonKind::kXaIsLink);
  if (entry.attributes & os::kAttrReadOnly) return Reason(ReasonKind::kXaReadOnly);
  std::string wav_name;
  if (!WavCounterpartName(entry.name, &wav_name)) return Reason(ReasonKind::kNoWavName);
  PathBuffer xa, wav;
  if (!xa.Assign(folder) || !JoinPath(xa, entry.name.c_str()) || !wav.Assign(folder) ||
      !JoinPath(wav, wav_name.c_str()))
    return Reason(ReasonKind::kPathTooLong);
  if (counterparts.at(NameKey(wav_name)) > 1) return Reason(ReasonKind::kWavShared, wav_name);
  if (still_named.count(NameKey(entry.name))) return Reason(ReasonKind::kStillNamed);
  Reason why;
  if (through_folders && !(why = through_folders->ReasonToKeep(xa.c_str())).empty()) return why;
  if (!WavIsExactDecode(xa.c_str(), wav.c_str(), &why)) return why;
  // The XA file once more, as it is now that it may go, not as the search
  // listed it before the others were checked and deleted.
  os::EntryStatus now;
  std::string err;
  if (!os::CurrentOs().GetEntryStatus(xa.c_str(), &now, &err)) return Reason::System(err);
  if (now.attributes & os::kAttrReparsePoint) return Reason(ReasonKind::kXaIsLink);
  if (now.attributes & os::kAttrReadOnly) return Reason(ReasonKind::kXaReadOnly);
  return Reason();
}

// Runs `visit` on each file (not folder) of `folder` that matches `pattern`.
template <typename Visit>
void ForEachMatchingFile(const char* folder, const char* pattern, CleanUpResult* result,
                         Visit visit) {
  PathBuffer search_path;
  if (!search_path.Assign(folder) || !JoinPath(search_path, pattern)) {
    result->error = Reason(ReasonKind::kSearchPathTooLong, folder);
    return;
  }
  os::DirSearch search;
  std::string err;
  for (bool found = search.First(search_path.c_str(), os::kEveryAttribute, &err); found;
       found = search.Next(&err)) {
    if (search.attributes() & os::kAttrDirectory) continue;
    visit(search);
  }
  if (!err.empty()) result->error = Reason::System(err);
}

}  // namespace

std::string NameKey(const std::string& name) { return os::AsciiUpper(name); }

bool WavIsExactDecode(const char* xa_path, const char* wav_path, Reason* why) {
  const xa::ExactCheck check = xa::CheckExactDecode(xa_path, wav_path);
  if (check.exact()) return true;
  *why = Why(check, BaseName(wav_path));
  return false;
}

bool WavIsAbsentOrOurs(const char* xa_path, const char* wav_path, Reason* why) {
  const xa::ExactCheck check = xa::CheckExactDecode(xa_path, wav_path);
  if (check.same_bytes || check.verdict == xa::ExactCheck::Verdict::kNoWav) return true;
  *why = Why(check, BaseName(wav_path));
  return false;
}

void DeleteMatchingFiles(const char* folder, const char* pattern,
                         const std::set<std::string>& still_named, CleanUpResult* result,
                         CleanUpMode mode, const NamedThroughFolders* through_folders) {
  // All names first: whether another XA file has the same WAV file is known
  // only once every one has been seen.
  std::vector<os::FindEntry> entries;
  ForEachMatchingFile(folder, pattern, result, [&](const os::DirSearch& search) {
    entries.push_back(os::FindEntry{search.name(), search.attributes(), search.query_error()});
  });
  if (!result->error.empty()) {
    // Those not listed may share a WAV file with those that were.
    for (const os::FindEntry& entry : entries)
      Keep(result, entry.name, Reason(ReasonKind::kFolderSearchStopped));
    return;
  }
  // Counted without regard to letter case: Windows opens a.WAV and A.WAV as
  // one file even in a folder that holds both, so a.xa and A.XA would share it.
  std::map<std::string, int> counterparts;
  for (const os::FindEntry& entry : entries) {
    std::string wav_name;
    if (WavCounterpartName(entry.name, &wav_name)) ++counterparts[NameKey(wav_name)];
  }
  for (const os::FindEntry& entry : entries) {
    Reason why = ReasonToKeep(folder, entry, counterparts, still_named, through_folders);
    if (!why.empty()) {
      Keep(result, entry.name, std::move(why));
      continue;
    }
    PathBuffer path;
    std::string err;
    if (!path.Assign(folder) || !JoinPath(path, entry.name.c_str())) {
      Keep(result, entry.name, Reason(ReasonKind::kPathTooLong));
    } else if (mode == CleanUpMode::kDelete && !os::CurrentOs().RemoveFile(path.c_str(), &err)) {
      Keep(result, entry.name, Reason::System(err));
    } else {
      ++result->deleted;
      result->deleted_names.push_back(entry.name);
    }
  }
}

void KeepMatchingFiles(const char* folder, const char* pattern, const Reason& reason,
                       CleanUpResult* result) {
  ForEachMatchingFile(folder, pattern, result,
                      [&](const os::DirSearch& search) { Keep(result, search.name(), reason); });
}
