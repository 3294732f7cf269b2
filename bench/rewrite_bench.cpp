// How long the rewrite of a large song file takes against a plain copy of the
// same bytes on the same disk (read, write, flush), as a ratio.
//   rewrite_bench [MEGABYTES] [FOLDER]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/wording_en.h"
#include "convert/song_rewrite.h"
#include "platform/os.h"
#include "tests/support/test_fs.h"

namespace {

// Durations are turned into fractional seconds here, so that main can divide them by one another.
double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Copies in blocks of 64 KiB until a read yields 0 bytes, then flushes before closing, so that the
// measured time includes getting the bytes onto the disk.
bool PlainCopy(const std::string& from, const std::string& to) {
  os::Os& sys = os::SystemOs();
  os::File* in = sys.OpenRead(from.c_str(), nullptr);
  os::File* out = sys.CreateExclusive(to.c_str(), nullptr);
  if (!in || !out) return false;
  static char buffer[65536];
  size_t got;
  bool ok = true;
  while (ok && sys.Read(in, buffer, sizeof buffer, &got, nullptr) && got > 0)
    ok = sys.Write(out, buffer, got, nullptr);
  ok = ok && sys.Flush(out, nullptr);
  sys.Close(in, nullptr);
  // Close stands before ok in the condition, so the file is closed even after a failed write or
  // flush.
  return sys.Close(out, nullptr) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  testfs::TempDir dir;
  std::string folder = argc > 2 ? argv[2] : dir.path();
  // A song file's mix: declarations, note lines, comments; LF ends.
  std::string text;
  // Megabytes are decimal, as in the figures printed below. The text grows by three lines at a
  // time, so it ends at the limit or less than one group past it.
  for (int i = 0; text.size() < megabytes * 1000000; ++i) {
    // The number runs from 10 to 99 and repeats: i = 0 and i = 90 both declare #WAV10, with
    // sound0.XA and sound90.XA.
    text += "#WAV" + std::to_string(10 + i % 90) + " sound" + std::to_string(i) + ".XA\n";
    text += "#00" + std::to_string(100 + i % 900) + ":0011002200330044\n";
    // In the second two-byte character, the trailing byte is the ASCII backslash.
    text += "; a comment line with \x82\xa0 Shift-JIS \x95\\ bytes\n";
  }
  const int runs = 5;
  // Larger than any real run, so the first round replaces both. The minimum is kept because other
  // work on the machine only adds time.
  double best_copy = 1e9, best_rewrite = 1e9;
  for (int r = 0; r < runs; ++r) {
    std::string song = testfs::Join(folder, "BENCH.KSQ");
    std::string copy = testfs::Join(folder, "COPY.KSQ");
    testfs::WriteBytes(song, text);
    auto t0 = std::chrono::steady_clock::now();
    // The comma expression prints the message and then gives main its exit code 1.
    if (!PlainCopy(song, copy)) return std::fprintf(stderr, "copy failed\n"), 1;
    auto t1 = std::chrono::steady_clock::now();
    Reason err;
    if (!ConvertSongFile(song.c_str(), &err))
      return std::fprintf(stderr, "%s\n", ReasonText(err).c_str()), 1;
    auto t2 = std::chrono::steady_clock::now();
    best_copy = std::min(best_copy, Seconds(t1 - t0));
    best_rewrite = std::min(best_rewrite, Seconds(t2 - t1));
    // Each round starts without the files of the round before; PlainCopy creates its target with
    // CreateExclusive. BENCH.KS_ is the song's name with its last letter replaced, as for the
    // backup in walk_bench.cpp.
    for (const char* name : {"BENCH.KSQ", "BENCH.KS_", "COPY.KSQ"})
      os::SystemOs().RemoveFile(testfs::Join(folder, name).c_str(), nullptr);
  }
  std::printf("song file: %.1f MB, best of %d runs\n", text.size() / 1e6, runs);
  std::printf("plain copy: %.3f s (%.0f MB/s)\n", best_copy, text.size() / 1e6 / best_copy);
  std::printf("rewrite:    %.3f s (%.0f MB/s)\n", best_rewrite, text.size() / 1e6 / best_rewrite);
  std::printf("rewrite / copy: %.2f\n", best_rewrite / best_copy);
  return 0;
}
