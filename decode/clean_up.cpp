#include "decode/clean_up.h"

#include "common/path.h"
#include "platform/dir_search.h"
#include "platform/os.h"

namespace {

// Every attribute, so that hidden, system and read-only files are found too.
constexpr uint32_t kEverything = 63;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void Keep(CleanUpResult* result, const std::string& name, const std::string& why) {
  result->kept.push_back(name + " (" + why + ")");
}

// Why an XA file must stay, or "" when it may go.
std::string ReasonToKeep(const char* folder, const os::DirSearch& search) {
  if (!search.query_error().empty()) return search.query_error();
  // Deleting a link would not delete an XA file, and what it names is not ours.
  if (search.attributes() & os::kAttrReparsePoint) return "a link";
  if (search.attributes() & os::kAttrReadOnly) return "read-only";
  std::string wav_name;
  if (!WavCounterpartName(search.name(), &wav_name)) return "no WAV name for it";
  PathBuffer wav;
  if (!wav.Assign(folder) || !JoinPath(wav, wav_name.c_str())) return "path too long";
  os::EntryStatus status;
  std::string err;
  // The WAV file itself: a link to one is no WAV file of this folder.
  if (!os::CurrentOs().GetEntryStatus(wav.c_str(), &status, &err)) {
    // A second look tells a missing WAV file from one that could not be queried.
    uint32_t attributes;
    if (os::CurrentOs().GetAttributes(wav.c_str(), &attributes, nullptr))
      return "cannot look at " + wav_name + ": " + err;
    return "no " + wav_name;
  }
  if (!status.regular_file) return wav_name + " is no file";
  if (status.size == 0) return wav_name + " is empty";
  return "";
}

// Runs `visit` on each file (not folder) of `folder` that matches `pattern`.
template <typename Visit>
void ForEachMatchingFile(const char* folder, const char* pattern, CleanUpResult* result,
                         Visit visit) {
  PathBuffer search_path;
  if (!search_path.Assign(folder) || !JoinPath(search_path, pattern)) {
    result->error = std::string("the search path for ") + folder + " would be too long";
    return;
  }
  os::DirSearch search;
  std::string err;
  for (bool found = search.First(search_path.c_str(), kEverything, &err); found;
       found = search.Next(&err)) {
    if (search.attributes() & os::kAttrDirectory) continue;
    visit(search);
  }
  if (!err.empty()) result->error = err;
}

}  // namespace

bool WavCounterpartName(const std::string& name, std::string* wav_name) {
  size_t n = name.size();
  if (n < 2 || Upper(name[n - 2]) != 'X' || Upper(name[n - 1]) != 'A') return false;
  *wav_name = name.substr(0, n - 2) + "WAV";
  return true;
}

void DeleteMatchingFiles(const char* folder, const char* pattern, CleanUpResult* result) {
  ForEachMatchingFile(folder, pattern, result, [&](const os::DirSearch& search) {
    std::string why = ReasonToKeep(folder, search);
    if (!why.empty()) return Keep(result, search.name(), why);
    PathBuffer entry;
    if (!entry.Assign(folder) || !JoinPath(entry, search.name().c_str()))
      return Keep(result, search.name(), "path too long");
    std::string err;
    if (!os::CurrentOs().RemoveFile(entry.c_str(), &err)) return Keep(result, search.name(), err);
    ++result->deleted;
  });
}

void KeepMatchingFiles(const char* folder, const char* pattern, const char* reason,
                       CleanUpResult* result) {
  ForEachMatchingFile(folder, pattern, result,
                      [&](const os::DirSearch& search) { Keep(result, search.name(), reason); });
}
