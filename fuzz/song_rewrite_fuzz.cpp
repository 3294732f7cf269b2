// Fuzzes the song file reader, scan and rewrite against a plain model of the
// text rules: the backup copy must hold the input exactly, the new song file
// what the model says, and the scan must agree with the model.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "convert/song_rewrite.h"
#include "convert/song_scan.h"
#include "tests/support/song_model.h"
#include "tests/support/test_fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testfs::TempDir dir;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string song = dir / "F.KSQ";
  testfs::WriteBytes(song, input);
  bool uses_xa;
  std::string expected = model::Rewrite(input, &uses_xa);
  std::string scan_err;
  SongNames names;
  if (SongUsesXa(song.c_str(), &scan_err, &names) != uses_xa) std::abort();
  Reason err;
  if (!ConvertSongFile(song.c_str(), &err)) std::abort();
  if (testfs::ReadBytes(dir / "F.KS_") != input) std::abort();
  if (testfs::ReadBytes(song) != expected) std::abort();
  unlink((dir / "F.KS_").c_str());
  unlink(song.c_str());
  return 0;
}
