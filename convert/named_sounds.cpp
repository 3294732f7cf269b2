#include "convert/named_sounds.h"

#include <algorithm>
#include <cstring>

#include "common/file_names.h"
#include "common/path.h"
#include "convert/song_scan.h"
#include "platform/dir_search.h"
#include "platform/os.h"
#include "platform/scoped_file.h"

namespace {

constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;
constexpr char kCtrlZ = 26;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t kByteOrderMarkSize = 3;
// Longer than any file's name (255 bytes on POSIX; 255 UTF-16 units on
// Windows, at most 2 bytes each in Shift-JIS): a longer one names no file.
constexpr size_t kLongestName = 1024;

// One song file's lines, read two ways at once: by the text reading rules
// (carriage returns dropped) and with a carriage return ending a line too.
// A line feed or a Ctrl-Z ends a line in both.
class LineNames {
 public:
  explicit LineNames(NamedSounds* named) : named_(named) {}

  void Feed(const char* data, size_t size) {
    text_line_.Feed(data, size);
    split_line_.Feed(data, size);
  }
  void CarriageReturn() { End(&split_line_); }
  void LineEnd() {
    End(&text_line_);
    End(&split_line_);
  }

 private:
  void End(SoundDeclaration* line) {
    std::string name;
    if (line->Name(&name)) {
      named_->keys.insert(NameKey(name));
      if (NamesAnotherFolder(name.data(), name.size(), os::kSeparator))
        named_->through_folders.insert(name);
    }
    line->Reset();
  }

  NamedSounds* named_;
  SoundDeclaration text_line_{kLongestName};
  SoundDeclaration split_line_{kLongestName};
};

// Where the next `byte` stands in [from, end) of `data`, `end` when nowhere.
size_t Next(const char* data, size_t from, size_t end, char byte) {
  const void* hit = std::memchr(data + from, byte, end - from);
  return hit ? static_cast<size_t>(static_cast<const char*>(hit) - data) : end;
}

// Adds the names of the song file at `path` to *named, streaming it.
bool AddNames(const char* path, NamedSounds* named, std::string* err) {
  os::Os& sys = os::CurrentOs();
  os::ScopedFile file(sys, sys.OpenRead(path, err));
  if (!file) return false;
  LineNames lines(named);
  char buffer[65536];
  size_t mark = 0;  // bytes of the byte-order mark seen at the file's start
  bool started = false;
  bool ok = true;
  for (;;) {
    size_t got = 0;
    if (!sys.Read(file.get(), buffer, sizeof buffer, &got, err)) {
      if (err->empty()) *err = std::string("read(") + path + ") failed";
      ok = false;
      break;
    }
    if (got == 0) break;
    size_t at = 0;
    while (!started && at < got) {
      if (buffer[at] != kByteOrderMark[mark]) {
        lines.Feed(kByteOrderMark, mark);  // no mark: those bytes begin the line
        started = true;
      } else if (++at, ++mark == kByteOrderMarkSize) {
        started = true;
      }
    }
    size_t cr = Next(buffer, at, got, kCarriageReturn), lf = Next(buffer, at, got, kLineFeed),
           z = Next(buffer, at, got, kCtrlZ);
    while (at < got) {
      const size_t stop = std::min({cr, lf, z});
      lines.Feed(buffer + at, stop - at);
      if (stop == got) break;
      if (stop == cr) {
        lines.CarriageReturn();
        cr = Next(buffer, stop + 1, got, kCarriageReturn);
      } else {
        // A Ctrl-Z ends the text by the reading rules; a player may read on.
        lines.LineEnd();
        if (stop == lf) lf = Next(buffer, stop + 1, got, kLineFeed);
        if (stop == z) z = Next(buffer, stop + 1, got, kCtrlZ);
      }
      at = stop + 1;
    }
  }
  if (ok) lines.LineEnd();  // a last line without a line feed
  return ok;
}

}  // namespace

bool ReadSongFileNames(const char* path, NamedSounds* named, std::string* err) {
  return AddNames(path, named, err);
}

bool ReadNamedSounds(const char* folder, NamedSounds* named, std::string* err) {
  return ReadNamedSounds(folder, ReadInstead(), named, err);
}

bool ReadNamedSounds(const char* folder, const ReadInstead& instead, NamedSounds* named,
                     std::string* err) {
  bool ok = true;
  auto failed = [&](const std::string& what, const std::string& why, bool search) {
    if (!ok) return;
    ok = false;
    named->unread = what;
    named->search_stopped = search;
    *err = why;
  };
  PathBuffer pattern;
  if (!pattern.Assign(folder) || !JoinPath(pattern, kSongFilePattern)) {
    failed(folder, std::string("the search path for ") + folder + " would be too long", true);
    return false;
  }
  os::DirSearch search;
  std::string search_err;
  for (bool found = search.First(pattern.c_str(), os::kEveryAttribute, &search_err); found;
       found = search.Next(&search_err)) {
    // An entry whose attributes could not be read is read all the same.
    if (!IsSongFileEntry(search.attributes(), search.name())) continue;
    PathBuffer song;
    if (!song.Assign(folder) || !JoinPath(song, search.name().c_str())) {
      const std::string path = std::string(folder) + os::kSeparator + search.name();
      failed(path, "the path " + path + " would be too long", false);
      continue;
    }
    const auto in_place = instead.find(search.name());
    const char* source = in_place != instead.end() ? in_place->second.c_str() : song.c_str();
    std::string read_err;
    if (!AddNames(source, named, &read_err)) failed(source, read_err, false);
  }
  if (!search_err.empty()) failed(folder, search_err, true);
  return ok;
}
