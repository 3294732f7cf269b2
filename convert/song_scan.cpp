#include "convert/song_scan.h"

#include <cstring>

#include "convert/song_text.h"
#include "platform/os.h"

namespace {
using os::AsciiUpper;
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

void StripNewline(char* text) {
  size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] == '\n') text[n - 1] = '\0';
}

int StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (AsciiUpper(*text) != AsciiUpper(*prefix)) return 0;
  }
  return 1;
}

bool IsXaDeclaration(char* line, size_t* length) {
  if (*length <= 3 || line[0] != '#') return false;
  // A line with a zero byte is no text line; it is written back as it stands.
  if (std::memchr(line, '\0', *length) != nullptr) return false;
  StripNewline(line);
  if (line[*length - 1] == '\0') --*length;
  if (!StartsWithNoCase(line + 1, "WAV")) return false;
  if (*length <= 8) return false;
  return AsciiUpper(line[*length - 1]) == 'A' && AsciiUpper(line[*length - 2]) == 'X';
}

bool SoundFileName(const char* line, size_t length, size_t* name_begin, size_t* name_length) {
  const char* zero = static_cast<const char*>(std::memchr(line, '\0', length));
  if (zero) length = static_cast<size_t>(zero - line);
  while (length > 0 && (line[length - 1] == '\n' || IsBlank(line[length - 1]))) --length;
  if (length < 4 || line[0] != '#' || AsciiUpper(line[1]) != 'W' || AsciiUpper(line[2]) != 'A' ||
      AsciiUpper(line[3]) != 'V')
    return false;
  size_t at = 4;
  while (at < length && !IsBlank(line[at])) ++at;
  if (at == length) return false;
  while (IsBlank(line[at])) ++at;  // the name's last byte is no blank
  *name_begin = at;
  *name_length = length - at;
  return true;
}

bool SongUsesXa(const char* path) {
  std::string err;
  return SongUsesXa(path, &err);
}

bool SongUsesXa(const char* path, std::string* err) { return SongUsesXa(path, err, nullptr); }

bool SongUsesXa(const char* path, std::string* err, SongNames* names) {
  os::Os& sys = os::CurrentOs();
  // A link is passed over: whatever it names is no song file of this folder.
  os::EntryStatus entry;
  if (sys.GetEntryStatus(path, &entry, nullptr) && (entry.attributes & os::kAttrReparsePoint)) {
    *err = std::string(path) + " is a link, which is not followed";
    return false;
  }
  os::File* file = sys.OpenRead(path, err);
  if (!file) return false;
  bool uses_xa = false;
  {
    SongTextReader reader(file);
    char line[kLineBufferSize];
    size_t length;
    while (reader.ReadLine(line, &length)) {
      // The name is taken before the test cuts the line feed off.
      size_t begin = 0, name_length = 0;
      const bool named = names && SoundFileName(line, length, &begin, &name_length);
      const bool declaration = IsXaDeclaration(line, &length);
      if (declaration) uses_xa = true;
      if (named)
        (declaration ? names->rewritten : names->unchanged).emplace_back(line + begin, name_length);
    }
    if (reader.failed()) *err = reader.error();
  }
  sys.Close(file, nullptr);
  return uses_xa;
}
