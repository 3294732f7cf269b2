#include "app/pending_decode.h"

#include <cstring>
#include <vector>

#include "common/path.h"
#include "convert/song_rewrite.h"
#include "convert/song_scan.h"
#include "convert/song_text.h"
#include "decode/clean_up.h"
#include "platform/dir_search.h"
#include "platform/os.h"

namespace {

constexpr uint32_t kEverything = 63;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameNoCase(const char* a, size_t n, const std::string& b) {
  if (n != b.size()) return false;
  for (size_t i = 0; i < n; ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// The WAV names of the XA files in `folder` that have no WAV file yet.
bool UndecodedWavNames(const char* folder, std::vector<std::string>* names, std::string* err) {
  PathBuffer pattern;
  if (!pattern.Assign(folder) || !JoinPath(pattern, "*.XA")) return true;
  os::DirSearch search;
  for (bool found = search.First(pattern.c_str(), kEverything, err); found;
       found = search.Next(err)) {
    if (search.attributes() & os::kAttrDirectory) continue;
    std::string wav_name;
    PathBuffer wav;
    if (!WavCounterpartName(search.name(), &wav_name) || !wav.Assign(folder) ||
        !JoinPath(wav, wav_name.c_str()))
      continue;
    os::EntryStatus status;
    if (os::CurrentOs().GetStatus(wav.c_str(), &status, nullptr) && status.regular_file &&
        status.size > 0)
      continue;
    names->push_back(wav_name);
  }
  return err->empty();
}

// Whether a sound declaration of the song file names one of `names`, letter
// case aside (the sound file's name runs from column 8 to the end of the line).
bool NamesAnyOf(const char* song, const std::vector<std::string>& names, std::string* err) {
  os::Os& sys = os::CurrentOs();
  os::File* file = sys.OpenRead(song, err);
  if (!file) return false;
  bool named = false;
  {
    SongTextReader reader(file);
    char line[kLineBufferSize];
    size_t length;
    while (!named && reader.ReadLine(line, &length)) {
      if (length > 0 && line[length - 1] == '\n') --length;
      if (length <= 7 || line[0] != '#' || !StartsWithNoCase(line + 1, "WAV")) continue;
      for (const std::string& name : names) named = named || SameNoCase(line + 7, length - 7, name);
    }
    if (!named && reader.failed()) *err = reader.error();
  }
  sys.Close(file, nullptr);
  return named;
}

}  // namespace

bool DecodePending(const char* folder, std::string* err) {
  std::vector<std::string> missing;
  if (!UndecodedWavNames(folder, &missing, err) || missing.empty()) return false;
  PathBuffer pattern;
  if (!pattern.Assign(folder) || !JoinPath(pattern, "*.KSQ")) return false;
  os::DirSearch search;
  for (bool found = search.First(pattern.c_str(), kEverything, err); found;
       found = search.Next(err)) {
    if ((search.attributes() & os::kAttrDirectory) || IsRewriteTemporaryName(search.name().c_str()))
      continue;
    PathBuffer song;
    if (!song.Assign(folder) || !JoinPath(song, search.name().c_str())) continue;
    std::string read_err;
    if (NamesAnyOf(song.c_str(), missing, &read_err)) return true;
    if (!read_err.empty()) {
      *err = read_err;
      return false;
    }
  }
  return false;
}
