#include "decode/clean_up.h"

#include <map>
#include <utility>

#include "common/file_names.h"
#include "common/path.h"
#include "decode/wav_check.h"
#include "platform/dir_search.h"
#include "platform/os.h"

namespace {

void Keep(CleanUpResult* result, const std::string& name, Reason why) {
  result->kept.push_back(FileReason{name, std::move(why)});
}

// Why an XA file must stay, or no reason when it may go.
Reason ReasonToKeep(const char* folder, const os::FindEntry& entry,
                    const std::map<std::string, int>& counterparts,
                    const std::set<std::string>& still_named,
                    const NamedThroughFolders* through_folders) {
  if (!entry.error.empty()) return Reason::System(entry.error);
  // Deleting a link would not delete an XA file, and what it names is not ours.
  Reason link = Reason::NotPlain(Subject::kXa, EntryType::kLink),
         read_only(Problem::kReadOnly, Subject::kXa);
  if (entry.attributes & os::kAttrReparsePoint) return link;
  if (entry.attributes & os::kAttrReadOnly) return read_only;
  std::string wav_name;
  if (!WavCounterpartName(entry.name, &wav_name)) return Reason(Problem::kNoWavName, Subject::kXa);
  PathBuffer xa, wav;
  if (!xa.Assign(folder) || !JoinPath(xa, entry.name.c_str()) || !wav.Assign(folder) ||
      !JoinPath(wav, wav_name.c_str()))
    return Reason(Problem::kTooLong, Subject::kXa);
  if (counterparts.at(NameKey(wav_name)) > 1)
    return Reason(Problem::kSharesWav, Subject::kXa, wav_name);
  if (still_named.count(NameKey(entry.name))) return Reason(Problem::kNamedBySong, Subject::kXa);
  Reason why;
  if (through_folders && !(why = through_folders->ReasonToKeep(xa.c_str())).empty()) return why;
  if (!WavIsExactDecode(xa.c_str(), wav.c_str(), &why)) return why;
  // The XA file once more, as it is now that it may go, not as the search
  // listed it before the others were checked and deleted.
  os::EntryStatus now;
  std::string err;
  if (!os::CurrentOs().GetEntryStatus(xa.c_str(), &now, &err)) return Reason::System(err);
  if (now.attributes & os::kAttrReparsePoint) return link;
  if (now.attributes & os::kAttrReadOnly) return read_only;
  return Reason();
}

// Runs `visit` on each file (not folder) of `folder` that matches `pattern`.
template <typename Visit>
void ForEachMatchingFile(const char* folder, const char* pattern, CleanUpResult* result,
                         Visit visit) {
  PathBuffer search_path;
  if (!search_path.Assign(folder) || !JoinPath(search_path, pattern)) {
    result->error = Reason(Problem::kTooLong, Subject::kFolder, folder);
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
      Keep(result, entry.name, Reason(Problem::kSearchStopped, Subject::kXa));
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
      Keep(result, entry.name, Reason(Problem::kTooLong, Subject::kXa));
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
