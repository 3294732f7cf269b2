// What the clean-up's rule costs: the whole job (rewrite, the real decoder,
// clean-up) over a generated collection of real XA files, with and without
// deleting the XA files. Prints both times and their ratio.
//
//   cleanup_bench [SONG_FOLDERS] [SECONDS_PER_XA]   (defaults: 300, 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/walk.h"
#include "decode/clean_up.h"
#include "decode/xa_decoder.h"
#include "platform/os.h"
#include "tests/support/test_fs.h"
#include "xa/testing/xa_encoder.h"

namespace {

const char kSong[] = "#TITLE bench\n#BPM 150\n#WAV01 kick.XA\n#WAV02 bgm.XA\n#00111:0102\n";

void Generate(const std::string& coll, int folders, const std::string& xa) {
  testfs::RemoveTree(coll);
  testfs::MakeFolder(coll);
  for (int i = 0; i < folders; ++i) {
    std::string f = coll + "/song" + std::to_string(i);
    testfs::MakeFolder(f);
    testfs::WriteBytes(f + "/song.KSQ", kSong);
    testfs::WriteBytes(f + "/kick.XA", xa);
    testfs::WriteBytes(f + "/bgm.XA", xa);
  }
}

class Quiet : public WalkEvents {
 public:
  explicit Quiet(bool clean_up) : clean_up_(clean_up) {}
  void CollectionFolder(const char*) override {}
  void SongFile(const char*) override {}
  void SongFileFailed(const char* path, const Reason& reason) override {
    std::fprintf(stderr, "failed: %s: %s\n", path, ReasonText(reason).c_str());
  }
  void Note(const WalkNote& note) override {
    std::fprintf(stderr, "note: %s\n", NoteText(note).c_str());
  }
  void Message(UserMessage, const char*) override {}
  bool CleanUpWanted() override { return clean_up_; }

 private:
  bool clean_up_;
};

}  // namespace

int main(int argc, char** argv) {
  const int folders = argc > 1 ? std::atoi(argv[1]) : 300;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 3;
  char self[4096];
  std::string err;
  if (!os::SystemOs().ModulePath(self, sizeof self, &err)) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  const std::string bin(self);
  XaDecoderPath = bin.substr(0, bin.rfind('/') + 1) + "xa";
  xa::testing::StreamOptions o;
  const std::string xa = xa::testing::WriteXaFile(
      xa::testing::FileKind::kRaw2352,
      xa::testing::EncodeStream(o, xa::testing::Tone(440, seconds, 2, 37800, 0.5), nullptr));
  testfs::TempDir dir;
  const std::string coll = dir / "collection";
  const int kRounds = 3;
  double keep = 1e9, remove = 1e9, check = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    // Each side first in turn, so that neither gains from the order.
    for (int side = 0; side < 2; ++side) {
      const bool clean_up = (side + round) % 2 == 1;
      Generate(coll, folders, xa);
      Quiet events(clean_up);
      WalkResult result;
      const auto start = std::chrono::steady_clock::now();
      result = WalkDrop({{true, coll}}, {}, events);
      const double t =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (result.song_files_converted != folders ||
          result.xa_files_deleted != (clean_up ? 2 * folders : 0)) {
        std::fprintf(stderr, "the job was not done\n");
        return 1;
      }
      (clean_up ? remove : keep) = std::min(clean_up ? remove : keep, t);
      if (clean_up) continue;
      // The rule's test alone, over every pair the job without deleting left.
      const auto check_start = std::chrono::steady_clock::now();
      for (int i = 0; i < folders; ++i) {
        const std::string f = coll + "/song" + std::to_string(i) + "/";
        for (const char* stem : {"kick", "bgm"}) {
          Reason why;
          if (!WavIsExactDecode((f + stem + ".XA").c_str(), (f + stem + ".WAV").c_str(), &why))
            std::fprintf(stderr, "%s\n", ReasonText(why).c_str());
        }
      }
      check = std::min(
          check,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - check_start).count());
    }
  }
  std::printf("%d song folders, 2 XA files of %.1f s (%zu bytes) each, decoder %s, best of %d\n",
              folders, seconds, xa.size(), XaDecoderPath.c_str(), kRounds);
  std::printf("whole job without --delete-xa %8.3f s\n", keep);
  std::printf("whole job with    --delete-xa %8.3f s   ratio %.3f\n", remove, remove / keep);
  std::printf("complete-decode test alone    %8.3f s   (%.1f us per XA file)\n", check,
              check * 1e6 / (2 * folders));
  return 0;
}
