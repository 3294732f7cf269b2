// What the clean-up's rule costs: the whole job (rewrite, the real decoder,
// clean-up) over a generated collection of real XA files, with and without
// deleting the XA files, and the undo of the job without. The runs go side by
// side in pairs, each side first in turn; each pair gives its ratios, and the
// medians of times and ratios are printed, with the exact-decode check alone.
//
//   cleanup_bench [SONG_FOLDERS] [SECONDS_PER_XA] [PAIRS] [FOLDER]
//   (defaults: 500, 3, 5, the system's temporary folder; /dev/shm leaves the
//   disk out)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/walk.h"
#include "app/wording_en.h"
#include "bench/bench_support.h"
#include "bench/quiet_walk.h"
#include "decode/wav_check.h"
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

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One walk over the collection, timed; false when it did not do its job.
bool Walk(const std::string& coll, bool clean_up, bool undo, int folders, double* seconds) {
  bench::QuietWalk events(clean_up);
  WalkOptions options;
  options.undo = undo;
  const auto start = std::chrono::steady_clock::now();
  const WalkResult r = WalkDrop({{true, coll}}, options, events);
  *seconds = Seconds(start);
  if (undo) return r.song_files_restored == folders && r.wav_files_removed == 2 * folders;
  return r.song_files_converted == folders && r.xa_files_deleted == (clean_up ? 2 * folders : 0);
}

}  // namespace

int main(int argc, char** argv) {
  const int folders = argc > 1 ? std::atoi(argv[1]) : 500;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 3;
  const int pairs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const std::string base = argc > 4 ? argv[4] : "";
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
  testfs::TempDir dir(base);
  const std::string coll = dir / "collection";
  std::vector<double> keep, remove, undo, check, remove_ratio, undo_ratio;
  for (int pair = 0; pair < pairs; ++pair) {
    double t_keep = 0, t_remove = 0, t_undo = 0;
    for (int side = 0; side < 2; ++side) {
      const bool clean_up = (side + pair) % 2 == 1;
      Generate(coll, folders, xa);
      if (!Walk(coll, clean_up, false, folders, clean_up ? &t_remove : &t_keep)) {
        std::fprintf(stderr, "the job was not done\n");
        return 1;
      }
      if (clean_up) continue;
      // The check alone, over every pair the job without deleting left.
      const auto check_start = std::chrono::steady_clock::now();
      for (int i = 0; i < folders; ++i) {
        const std::string f = coll + "/song" + std::to_string(i) + "/";
        for (const char* stem : {"kick", "bgm"}) {
          Reason why;
          if (!WavIsExactDecode((f + stem + ".XA").c_str(), (f + stem + ".WAV").c_str(), &why))
            std::fprintf(stderr, "%s\n", ReasonText(why).c_str());
        }
      }
      check.push_back(Seconds(check_start));
      if (!Walk(coll, false, true, folders, &t_undo)) {
        std::fprintf(stderr, "the undo was not done\n");
        return 1;
      }
    }
    keep.push_back(t_keep), remove.push_back(t_remove), undo.push_back(t_undo);
    remove_ratio.push_back(t_remove / t_keep), undo_ratio.push_back(t_undo / t_keep);
    std::printf("pair %d: without %.3f s, with --delete-xa %.3f s (%.3f), --undo %.3f s (%.3f)\n",
                pair + 1, t_keep, t_remove, t_remove / t_keep, t_undo, t_undo / t_keep);
  }
  std::printf("%d song folders, 2 XA files of %.1f s (%zu bytes) each, in %s, decoder %s\n",
              folders, seconds, xa.size(), dir.path().c_str(), XaDecoderPath.c_str());
  std::printf("medians of %d pairs:\n", pairs);
  std::printf("  whole job without --delete-xa %8.3f s\n", bench::Median(keep));
  std::printf("  whole job with    --delete-xa %8.3f s   ratio %.3f\n", bench::Median(remove),
              bench::Median(remove_ratio));
  std::printf("  --undo of the job without     %8.3f s   ratio %.3f (to the job without)\n",
              bench::Median(undo), bench::Median(undo_ratio));
  std::printf("  exact-decode check alone      %8.3f s   (%.1f us per XA file)\n",
              bench::Median(check), bench::Median(check) * 1e6 / (2 * folders));
  return 0;
}
