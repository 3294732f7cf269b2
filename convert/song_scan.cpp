#include "convert/song_scan.h"

#include <cstring>

#include "convert/song_text.h"
#include "platform/os.h"

namespace {
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

void StripNewline(char* text) {
  size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] == '\n') text[n - 1] = '\0';
}

int StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    if (Upper(*text) != Upper(*prefix)) return 0;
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
  return Upper(line[*length - 1]) == 'A' && Upper(line[*length - 2]) == 'X';
}

bool SongUsesXa(const char* path) {
  std::string err;
  return SongUsesXa(path, &err);
}

bool SongUsesXa(const char* path, std::string* err) {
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
      if (IsXaDeclaration(line, &length)) uses_xa = true;
    }
    if (reader.failed()) *err = reader.error();
  }
  sys.Close(file, nullptr);
  return uses_xa;
}
