// Fuzzes the song file reader, scan and rewrite against a plain model of the
// text rules: the backup copy must hold the input exactly, the new song file
// what the model says, and the scan must agree with the model.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/song_rewrite.h"
#include "convert/song_scan.h"
#include "tests/support/test_fs.h"

namespace {

bool ModelDeclaration(std::string piece) {
  if (piece.size() <= 3 || piece[0] != '#' || piece.find('\0') != std::string::npos) return false;
  if (piece.back() == '\n') piece.pop_back();
  auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; };
  if (piece.size() < 4 || up(piece[1]) != 'W' || up(piece[2]) != 'A' || up(piece[3]) != 'V') return false;
  return piece.size() > 8 && up(piece[piece.size() - 1]) == 'A' && up(piece[piece.size() - 2]) == 'X';
}

// The converted text before line feeds become CR LF, and whether any line is a declaration.
std::string Model(const std::string& input, bool* uses_xa) {
  std::string text;
  for (char c : input) {
    if (c == 26) break;
    if (c != 13) text += c;
  }
  std::string out;
  *uses_xa = false;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && end - i < 999 && text[end] != '\n') ++end;
    if (end < text.size() && end - i < 999 && text[end] == '\n') ++end;
    std::string piece = text.substr(i, end - i);
    i = end;
    if (ModelDeclaration(piece)) {
      *uses_xa = true;
      if (piece.back() == '\n') piece.pop_back();
      piece.replace(piece.size() - 2, 2, "WAV");
      piece += '\n';
    }
    out += piece;
  }
  std::string crlf;
  for (char c : out) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testfs::TempDir dir;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string song = dir / "F.KSQ";
  testfs::WriteBytes(song, input);
  bool uses_xa;
  std::string expected = Model(input, &uses_xa);
  if (SongUsesXa(song.c_str()) != uses_xa) std::abort();
  std::string err;
  if (!ConvertSongFile(song.c_str(), &err)) std::abort();
  if (testfs::ReadBytes(dir / "F.KS_") != input) std::abort();
  if (testfs::ReadBytes(song) != expected) std::abort();
  unlink((dir / "F.KS_").c_str());
  unlink(song.c_str());
  return 0;
}
