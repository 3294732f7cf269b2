/*
 * Finds out, line by line, whether a song file declares XA sounds and which files those lines
 * name. SongUsesXa takes lines from a SongTextReader, sorts each with ClassifyXaLine and puts its
 * name on one of two lists. The classification looks only at a line's two ends, while names come
 * from the SoundDeclaration state machine, so "#WAV01drum.XA" counts as a declaration yet yields
 * no name.
 */
#include "convert/song_scan.h"

#include <algorithm>
#include <cstring>

#include "common/path.h"
#include "convert/song_text.h"
#include "platform/os.h"
#include "platform/scoped_file.h"

namespace {
using os::AsciiUpper;
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (AsciiUpper(*text) != AsciiUpper(*prefix)) return false;
  }
  return true;
}

XaLine ClassifyXaLine(const char* line, size_t length) {
  if (length <= 3 || line[0] != '#') return XaLine::kNone;
  // A line with a zero byte is no text line; it is written back as it stands.
  if (std::memchr(line, '\0', length) != nullptr) return XaLine::kNone;
  if (line[length - 1] == '\n') --length;
  // The first length test guarantees four bytes, so the three compared here lie inside the line.
  if (!StartsWithNoCase(line + 1, "WAV")) return XaLine::kNone;
  if (length <= 8) return XaLine::kNone;
  // The XA must be the very last bytes: a trailing blank fails here, although SoundFileName would
  // trim it.
  if (AsciiUpper(line[length - 1]) != 'A' || AsciiUpper(line[length - 2]) != 'X')
    return XaLine::kNone;
  size_t begin = 0, name_length = 0;
  if (SoundFileName(line, length, &begin, &name_length) &&
      NamesAnotherFolder(line + begin, name_length, os::kSeparator))
    return XaLine::kOtherFolder;
  return XaLine::kConverted;
}

bool IsXaDeclaration(const char* line, size_t length) {
  return ClassifyXaLine(line, length) == XaLine::kConverted;
}

bool NamesAnotherFolder(const char* name, size_t length, char separator) {
  // The copy gives the name a terminating zero at its own end; in the line, further bytes may
  // follow it.
  const std::string text(name, length);
  return GivenPathFolderPrefixLength(text.c_str(), separator) > 0;
}

void SoundDeclaration::Feed(const char* data, size_t size) {
  static constexpr char kPrefix[] = "#WAV";
  size_t at = 0;
  while (at < size) {
    switch (state_) {
      case State::kPrefix:
        // "#" is its own upper case; a zero byte matches nothing.
        if (AsciiUpper(data[at]) != kPrefix[fed_]) {
          state_ = State::kNoName;
          return;
        }
        ++at;
        if (++fed_ == 4) state_ = State::kIdentifier;
        break;
      case State::kIdentifier:
      case State::kBlanks: {
        // One loop serves both states: it runs over non-blanks in the identifier and over blanks
        // behind it. An empty identifier passes straight on to the blanks.
        const bool identifier = state_ == State::kIdentifier;
        while (at < size && data[at] != '\0' && IsBlank(data[at]) != identifier) ++at, ++fed_;
        // The piece ended inside the run; the state stays, so the next Feed goes on with it.
        if (at == size) return;
        if (data[at] == '\0') {
          state_ = State::kEnded;
          return;
        }
        if (identifier) {
          state_ = State::kBlanks;
        } else {
          state_ = State::kName;
          // The byte at `at` is not yet counted, so fed_ is the offset of the name's first byte: 7
          // for "#WAV01 s.XA".
          name_begin_ = name_end_ = fed_;
        }
        break;
      }
      case State::kName: {
        // A zero byte ends the line.
        const char* zero = static_cast<const char*>(std::memchr(data + at, '\0', size - at));
        const size_t end = zero ? static_cast<size_t>(zero - data) : size;
        if (kept_.size() < kept_bytes_)
          kept_.append(data + at, std::min(end - at, kept_bytes_ - kept_.size()));
        // Trailing blanks move name_end_ only once a solid byte follows, perhaps in a later piece.
        // Feeding "#WAV01 a " sets it to 8; feeding "b" then sets it to 10, and the name is "a b".
        // This must happen before fed_ advances.
        size_t solid = end;
        while (solid > at && (data[solid - 1] == '\n' || IsBlank(data[solid - 1]))) --solid;
        if (solid > at) name_end_ = fed_ + (solid - at);
        fed_ += end - at;
        if (zero) state_ = State::kEnded;
        return;
      }
      case State::kNoName:
      case State::kEnded:
        return;
    }
  }
}

bool SoundDeclaration::NameSpan(uint64_t* begin, uint64_t* length) const {
  if (name_end_ <= name_begin_) return false;  // no name begun, or blanks alone
  *begin = name_begin_;
  *length = name_end_ - name_begin_;
  return true;
}

bool SoundDeclaration::Name(std::string* name) const {
  uint64_t begin, length;
  // kept_ may also hold blanks behind the name, so the span decides how much of it is taken.
  if (!NameSpan(&begin, &length) || length > kept_.size()) return false;
  name->assign(kept_, 0, static_cast<size_t>(length));
  return true;
}

void SoundDeclaration::Reset() {
  state_ = State::kPrefix;
  fed_ = name_begin_ = name_end_ = 0;
  kept_.clear();
}

bool SoundFileName(const char* line, size_t length, size_t* name_begin, size_t* name_length) {
  SoundDeclaration declaration;
  declaration.Feed(line, length);
  uint64_t begin, size;
  if (!declaration.NameSpan(&begin, &size)) return false;
  *name_begin = static_cast<size_t>(begin);
  *name_length = static_cast<size_t>(size);
  return true;
}

bool SongUsesXa(const char* path, std::string* err, SongNames* names) {
  os::Os& sys = os::CurrentOs();
  // A link is passed over: whatever it names is no song file of this folder.
  os::EntryStatus entry;
  // When the status cannot be had, the open below still runs and reports its own error.
  if (sys.GetEntryStatus(path, &entry, nullptr) && (entry.attributes & os::kAttrReparsePoint)) {
    *err = std::string(path) + " is a link, which is not followed";
    return false;
  }
  os::ScopedFile file(sys, sys.OpenRead(path, err));
  if (!file) return false;
  bool uses_xa = false;
  {
    SongTextReader reader(file.get());
    char line[kLineBufferSize];
    size_t length;
    while (reader.ReadLine(line, &length)) {
      // A line over 999 bytes arrives in pieces, each judged as a line of its own.
      const XaLine kind = ClassifyXaLine(line, length);
      if (kind == XaLine::kNone) continue;
      if (kind == XaLine::kConverted) uses_xa = true;
      size_t begin = 0, name_length = 0;
      if (SoundFileName(line, length, &begin, &name_length))
        (kind == XaLine::kConverted ? names->rewritten : names->elsewhere)
            .emplace_back(line + begin, name_length);
    }
    if (reader.failed()) *err = reader.error();
  }
  return uses_xa;
}
