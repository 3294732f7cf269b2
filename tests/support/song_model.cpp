/*
 * Rewrites a song file's text in memory, one simple pass after another. Rewrite cleans the input,
 * cuts it into lines, asks IsDeclaration about each and changes the ending of those that are. No
 * state is kept between calls.
 */
#include "tests/support/song_model.h"

#include "platform/os.h"

namespace model {
using os::AsciiUpper;

namespace {

// Lead bytes of Shift-JIS double-byte characters. The parameter is unsigned because a plain char
// may be negative from 0x80 up.
bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Whether the line's sound file name (after "#WAV", the identifier and its
// blanks) has a folder part: '/', or on Windows also '\\' or ':', where no
// double-byte character holds it.
bool NamesAnotherFolder(const std::string& line) {
  // In "#WAV01 a.XA" this steps over "01" to the blank at 6 and stops at the name at 7.
  size_t at = 4;
  while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  for (; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '/') return true;
    if (os::kSeparator != '\\') continue;
    if (c == '\\' || c == ':') return true;
    // The second byte can be 0x5C, the same as '\\', so it is skipped unread.
    if (IsLead(static_cast<unsigned char>(c))) ++at;
  }
  return false;
}

}  // namespace

bool IsDeclaration(std::string line) {
  if (line.size() <= 3 || line[0] != '#' || line.find('\0') != std::string::npos) return false;
  if (line.back() == '\n') line.pop_back();
  // The length is tested again because the line feed just removed may have been the fourth byte.
  if (line.size() < 4 || AsciiUpper(line[1]) != 'W' || AsciiUpper(line[2]) != 'A' ||
      AsciiUpper(line[3]) != 'V')
    return false;
  // No dot is required: "#WAV01 XA", 9 bytes long, is the shortest kind that passes.
  return line.size() > 8 && AsciiUpper(line[line.size() - 1]) == 'A' &&
         AsciiUpper(line[line.size() - 2]) == 'X' && !NamesAnotherFolder(line);
}

std::string Rewrite(const std::string& input, bool* uses_xa) {
  std::string text;
  for (char c : input) {
    if (c == 26) break;
    if (c != 13) text += c;
  }
  std::string out;
  bool any = false;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && end - i < 999 && text[end] != '\n') ++end;
    // The line feed counts towards the 999 bytes. After 999 other bytes it is left over and
    // becomes a line of its own.
    if (end < text.size() && end - i < 999 && text[end] == '\n') ++end;
    std::string line = text.substr(i, end - i);
    i = end;
    if (IsDeclaration(line)) {
      any = true;
      if (line.back() == '\n') line.pop_back();
      line.replace(line.size() - 2, 2, "WAV");
      // A declaration gets a line feed even where the input ended without one; other lines do not.
      line += '\n';
    }
    out += line;
  }
  std::string crlf;
  for (char c : out) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  if (uses_xa) *uses_xa = any;
  return crlf;
}

}  // namespace model
