// xa_bench: prints how our decoder compares with ffmpeg on one large file and
// on a folder of small files (figures, not a test). Native only.
//
//   xa_bench [--work DIR] [--sectors N] [--files N] [--runs N]
//
// Needs ffmpeg and /usr/bin/time (for peak memory) on the PATH.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/os.h"
#include "xa/testing/xa_encoder.h"

namespace fs = std::filesystem;

namespace {

struct Timing {
  double seconds = 0;
  long peak_kb = 0;
  int exit_code = -1;
};

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Runs `command` through the shell in `folder`, output discarded; with the
// peak resident size of its main program through /usr/bin/time.
Timing Measure(const std::string& command, const std::string& folder, const std::string& work) {
  const std::string rss = work + "/rss.txt";
  const std::string line =
      "/usr/bin/time -f %M -o " + Quote(rss) + " " + command + " >/dev/null 2>&1";
  const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
  os::ProcessStart start;
  start.program = "/bin/sh";
  start.argv = argv;
  start.working_folder = folder.c_str();
  Timing t;
  std::string err;
  const auto begin = std::chrono::steady_clock::now();
  os::Process* p = os::CurrentOs().StartProcess(start, &err);
  if (!p || !os::CurrentOs().WaitProcess(p, &t.exit_code, &err)) {
    std::fprintf(stderr, "xa_bench: %s\n", err.c_str());
    std::exit(1);
  }
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (std::FILE* f = std::fopen(rss.c_str(), "r")) {
    if (std::fscanf(f, "%ld", &t.peak_kb) != 1) t.peak_kb = 0;
    std::fclose(f);
  }
  return t;
}

// Lets the disk catch up on earlier runs' output, so that no run pays for
// the one before it.
void Settle() {
  const char* argv[] = {"/bin/sync", nullptr};
  os::ProcessStart start;
  start.program = "/bin/sync";
  start.argv = argv;
  int code = 0;
  std::string err;
  if (os::Process* p = os::CurrentOs().StartProcess(start, &err))
    os::CurrentOs().WaitProcess(p, &code, &err);
}

// Writes a file through to the disk, as our decoder does before its rename.
double Flush(const std::string& path) {
  const auto begin = std::chrono::steady_clock::now();
  std::string err;
  os::File* f = os::CurrentOs().OpenRead(path.c_str(), &err);
  if (f) {
    os::CurrentOs().Flush(f, &err);
    os::CurrentOs().Close(f, &err);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

Timing Median(std::vector<Timing> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Timing& a, const Timing& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2];
}

// `seconds` of a stereo 37.8 kHz stream: two tones and a slow sweep, so that
// every filter and many ranges occur.
std::string EncodedBlock(double seconds, double hz) {
  xa::testing::StreamOptions o;
  std::vector<int16_t> a = xa::testing::Tone(hz, seconds, 2, 37800, 0.4);
  const std::vector<int16_t> b = xa::testing::Tone(hz * 3.7, seconds, 2, 37800, 0.2);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<int16_t>(a[i] + b[i]);
  return xa::testing::WriteXaFile(xa::testing::FileKind::kRaw2352,
                                  xa::testing::EncodeStream(o, a, nullptr));
}

void WriteFile(const std::string& path, const std::string& bytes, size_t repeat) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  for (size_t i = 0; f && i < repeat; ++i) std::fwrite(bytes.data(), 1, bytes.size(), f);
  if (!f || std::fclose(f) != 0) {
    std::fprintf(stderr, "xa_bench: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

bool SameBytes(const std::string& a, const std::string& b) {
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa && fb;
  static char x[1 << 16], y[1 << 16];
  while (same) {
    const size_t n = std::fread(x, 1, sizeof x, fa), m = std::fread(y, 1, sizeof y, fb);
    same = n == m && std::equal(x, x + n, y);
    if (n == 0) break;
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/xa-bench";
  long sectors = 51000, files = 500, runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--work")
      work = argv[i + 1];
    else if (a == "--sectors")
      sectors = std::atol(argv[i + 1]);
    else if (a == "--files")
      files = std::atol(argv[i + 1]);
    else if (a == "--runs")
      runs = std::max(1L, std::atol(argv[i + 1]));
  }
  char self[4096];
  std::string err;
  if (!os::CurrentOs().ModulePath(self, sizeof self, &err)) return 1;
  const std::string xa = (fs::path(self).parent_path() / "xa").string();
  fs::create_directories(work);
  work = fs::absolute(work).string();

  // One large file: a 30-second block repeated.
  const std::string block = EncodedBlock(30, 440);
  const size_t block_sectors = block.size() / 2352;
  const size_t repeat = (static_cast<size_t>(sectors) + block_sectors - 1) / block_sectors;
  const std::string big = work + "/big.XA";
  WriteFile(big, block, repeat);
  const double big_mb = static_cast<double>(block.size() * repeat) / 1e6;
  std::printf(
      "large file: %zu sectors, %.1f MB of raw 2352-byte sectors (stereo 37800 Hz "
      "4-bit), WAV %.1f MB\n",
      block_sectors * repeat, big_mb, block_sectors * repeat * 8064 / 1e6);

  std::vector<Timing> ours, theirs;
  double their_flush = 0;
  for (long r = 0; r < runs; ++r) {
    fs::remove(work + "/ours.WAV");
    fs::remove(work + "/ffmpeg.WAV");
    Settle();
    ours.push_back(Measure(Quote(xa) + " -o ours.WAV big.XA", work, work));
    Settle();
    theirs.push_back(
        Measure("ffmpeg -hide_banner -nostdin -y -i big.XA -c:a pcm_s16le "
                "-bitexact ffmpeg.WAV",
                work, work));
    their_flush += Flush(work + "/ffmpeg.WAV");
  }
  const Timing o = Median(ours), t = Median(theirs);
  their_flush /= static_cast<double>(runs);
  std::printf("  ours   (xa -o, written through to disk): %6.3f s  %7.1f MB/s  peak %6.1f MB\n",
              o.seconds, big_mb / o.seconds, o.peak_kb / 1024.0);
  std::printf("  ffmpeg (-i big.XA ... big.WAV)         : %6.3f s  %7.1f MB/s  peak %6.1f MB\n",
              t.seconds, big_mb / t.seconds, t.peak_kb / 1024.0);
  std::printf("  ffmpeg + writing its WAV through       : %6.3f s\n", t.seconds + their_flush);
  std::printf("  speed: %.2fx ffmpeg (%.2fx with equal durability); memory: %.1f%% of ffmpeg's\n",
              t.seconds / o.seconds, (t.seconds + their_flush) / o.seconds,
              100.0 * o.peak_kb / std::max(1L, t.peak_kb));
  std::printf("  outputs identical: %s\n",
              SameBytes(work + "/ours.WAV", work + "/ffmpeg.WAV") ? "yes" : "NO");
  fs::remove(work + "/ours.WAV");
  fs::remove(work + "/ffmpeg.WAV");
  fs::remove(big);

  // A folder of small files, 2 seconds each.
  const std::string folder = work + "/folder";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string small = EncodedBlock(2, 523);
  for (long i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/S%03ld.XA", i);
    WriteFile(folder + name, small, 1);
  }
  std::printf("folder: %ld files of %zu bytes (2 s stereo each)\n", files, small.size());
  Settle();
  const Timing all = Measure(Quote(xa) + " -d " + Quote(folder + "/*.XA"), folder, work);
  Settle();
  const Timing one = Measure(Quote(xa) + " -j 1 -d " + Quote(folder + "/*.XA"), folder, work);
  const Timing each = Measure(
      "sh -c 'for f in *.XA; do ffmpeg -hide_banner -nostdin -y -i "
      "\"$f\" -c:a pcm_s16le -bitexact \"ff_${f%.XA}.WAV\" || exit 1; "
      "done'",
      folder, work);
  std::printf("  ours -d (one decode per processor, %u): %6.3f s\n",
              std::max(1u, std::thread::hardware_concurrency()), all.seconds);
  std::printf("  ours -d -j 1                          : %6.3f s\n", one.seconds);
  std::printf("  ffmpeg once per file                  : %6.3f s\n", each.seconds);
  std::printf("  speed: %.1fx ffmpeg (%.1fx with -j 1)\n", each.seconds / all.seconds,
              each.seconds / one.seconds);
  const bool failed = o.exit_code || all.exit_code || one.exit_code;
  fs::remove_all(folder);
  return failed ? 1 : 0;
}
