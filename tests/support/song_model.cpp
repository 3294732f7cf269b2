#include "tests/support/song_model.h"

namespace model {
namespace {
char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
}  // namespace

bool IsDeclaration(std::string line) {
  if (line.size() <= 3 || line[0] != '#' || line.find('\0') != std::string::npos) return false;
  if (line.back() == '\n') line.pop_back();
  if (line.size() < 4 || Up(line[1]) != 'W' || Up(line[2]) != 'A' || Up(line[3]) != 'V')
    return false;
  return line.size() > 8 && Up(line[line.size() - 1]) == 'A' && Up(line[line.size() - 2]) == 'X';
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
    if (end < text.size() && end - i < 999 && text[end] == '\n') ++end;
    std::string line = text.substr(i, end - i);
    i = end;
    if (IsDeclaration(line)) {
      any = true;
      if (line.back() == '\n') line.pop_back();
      line.replace(line.size() - 2, 2, "WAV");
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
