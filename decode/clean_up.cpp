#include "decode/clean_up.h"

#include <cstring>
#include <map>
#include <utility>

#include "common/file_names.h"
#include "common/path.h"
#include "platform/dir_search.h"
#include "platform/os.h"
#include "xa/stream_info.h"

namespace {

// Chunks looked through for the WAV file's format and data; ours has two.
constexpr int kMaxWavChunks = 64;

void Keep(CleanUpResult* result, const std::string& name, Reason why) {
  result->kept.push_back(FileReason{name, std::move(why)});
}

std::string BaseName(const char* path) {
  return std::string(path + FolderPrefixLength(path, os::kSeparator));
}

uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct WavLayout {
  int channels = 0;
  int sample_rate = 0;
  uint64_t data_bytes = 0;
};

// Reads the RIFF header and chunk headers of an open WAV file of `size` bytes.
// False with *why naming what is wrong.
bool ReadWavLayout(os::File* file, uint64_t size, const std::string& name, WavLayout* wav,
                   Reason* why) {
  os::Os& sys = os::CurrentOs();
  uint8_t head[12];
  size_t got = 0;
  if (!sys.ReadAt(file, 0, head, sizeof head, &got, why->ForSystem())) return false;
  if (got < sizeof head || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0) {
    *why = Reason(ReasonKind::kNotWav, name);
    return false;
  }
  if (Le32(head + 4) + uint64_t{8} != size) {
    *why = Reason(ReasonKind::kWavHeaderDisagrees, name, {Le32(head + 4) + uint64_t{8}, size});
    return false;
  }
  bool have_format = false;
  uint64_t at = 12;
  for (int chunk = 0; chunk < kMaxWavChunks && at + 8 <= size; ++chunk) {
    uint8_t header[8 + 16];
    if (!sys.ReadAt(file, at, header, sizeof header, &got, why->ForSystem())) return false;
    const uint64_t chunk_size = Le32(header + 4);
    if (got >= 8 + 16 && std::memcmp(header, "fmt ", 4) == 0 && chunk_size >= 16) {
      if (Le16(header + 8) != 1 || Le16(header + 8 + 14) != 16) break;  // not 16-bit PCM
      wav->channels = Le16(header + 8 + 2);
      wav->sample_rate = static_cast<int>(Le32(header + 8 + 4));
      have_format = true;
    } else if (got >= 8 && std::memcmp(header, "data", 4) == 0 && have_format) {
      if (at + 8 + chunk_size > size) {
        *why = Reason(ReasonKind::kWavDataCut, name, {at + 8 + chunk_size - size});
        return false;
      }
      wav->data_bytes = chunk_size;
      return true;
    }
    at += 8 + chunk_size + (chunk_size & 1);
  }
  *why = Reason(ReasonKind::kNotPcm16, name);
  return false;
}

// Why an XA file must stay, or no reason when it may go.
Reason ReasonToKeep(const char* folder, const os::FindEntry& entry,
                    const std::map<std::string, int>& counterparts,
                    const std::set<std::string>& still_named) {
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
  if (counterparts.at(wav_name) > 1) return Reason(ReasonKind::kWavShared, wav_name);
  if (still_named.count(NameKey(entry.name))) return Reason(ReasonKind::kStillNamed);
  Reason why;
  if (!WavIsCompleteDecode(xa.c_str(), wav.c_str(), &why)) return why;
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

bool WavIsCompleteDecode(const char* xa_path, const char* wav_path, Reason* why) {
  os::Os& sys = os::CurrentOs();
  const std::string wav_name = BaseName(wav_path);
  os::EntryStatus status;
  std::string err;
  // The WAV file itself: a link to one is no WAV file of this folder.
  if (!sys.GetEntryStatus(wav_path, &status, &err)) {
    // A second look tells a missing WAV file from one that could not be queried.
    uint32_t attributes;
    if (sys.GetAttributes(wav_path, &attributes, nullptr)) {
      *why = Reason(ReasonKind::kWavUnqueried, wav_name);
      why->system = err;
    } else {
      *why = Reason(ReasonKind::kNoWav, wav_name);
    }
    return false;
  }
  if (!status.regular_file) {
    *why = Reason(ReasonKind::kWavNotAFile, wav_name);
    return false;
  }
  if (status.size == 0) {
    *why = Reason(ReasonKind::kWavEmpty, wav_name);
    return false;
  }
  xa::StreamInfo info;
  if (!xa::ReadStreamInfo(xa_path, &info, &err)) {
    *why = Reason(ReasonKind::kXaUnreadable);
    why->detail = err;
    return false;
  }
  if (info.streams > 1) {
    *why = Reason(ReasonKind::kManyStreams, wav_name, {static_cast<uint64_t>(info.streams)});
    return false;
  }
  os::File* file = sys.OpenRead(wav_path, why->ForSystem());
  if (!file) return false;
  WavLayout wav;
  bool ok = ReadWavLayout(file, status.size, wav_name, &wav, why);
  sys.Close(file, nullptr);
  if (!ok) return false;
  if (wav.channels != info.format.channels || wav.sample_rate != info.format.sample_rate) {
    const auto n = [](int v) { return static_cast<uint64_t>(v); };
    *why = Reason(ReasonKind::kWavFormatDiffers, wav_name,
                  {n(wav.channels), n(wav.sample_rate), n(info.format.channels),
                   n(info.format.sample_rate), n(info.format.bits)});
    return false;
  }
  if (wav.data_bytes != 2 * info.samples) {
    // Counted per channel, as a player shows a length.
    const uint64_t channels = static_cast<uint64_t>(wav.channels);
    *why = Reason(ReasonKind::kWavLengthDiffers, wav_name,
                  {wav.data_bytes / 2 / channels, info.samples / channels});
    return false;
  }
  return true;
}

void DeleteMatchingFiles(const char* folder, const char* pattern,
                         const std::set<std::string>& still_named, CleanUpResult* result) {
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
  std::map<std::string, int> counterparts;
  for (const os::FindEntry& entry : entries) {
    std::string wav_name;
    if (WavCounterpartName(entry.name, &wav_name)) ++counterparts[wav_name];
  }
  for (const os::FindEntry& entry : entries) {
    Reason why = ReasonToKeep(folder, entry, counterparts, still_named);
    if (!why.empty()) {
      Keep(result, entry.name, std::move(why));
      continue;
    }
    PathBuffer path;
    std::string err;
    if (!path.Assign(folder) || !JoinPath(path, entry.name.c_str())) {
      Keep(result, entry.name, Reason(ReasonKind::kPathTooLong));
    } else if (!os::CurrentOs().RemoveFile(path.c_str(), &err)) {
      Keep(result, entry.name, Reason::System(err));
    } else {
      ++result->deleted;
    }
  }
}

void KeepMatchingFiles(const char* folder, const char* pattern, const Reason& reason,
                       CleanUpResult* result) {
  ForEachMatchingFile(folder, pattern, result,
                      [&](const os::DirSearch& search) { Keep(result, search.name(), reason); });
}
