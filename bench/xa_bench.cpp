// xa_bench: prints how our decoder compares, in one run, with the floor of
// its disk and with ffmpeg, on one large file and on a folder of small files,
// with the peak memory of each and the ratios against the targets (figures,
// not a test). Native only.
//
//   xa_bench [--work DIR] [--sectors N] [--files N] [--runs N] [--no-ffmpeg-folder]
//
// Needs ffmpeg, dd, sync and /usr/bin/time (for peak memory) on the PATH.
// The floor is what the disk allows for the same output: the same number of
// bytes written with dd in 1 MB blocks and flushed (conv=fsync); for the
// folder, the same files each written under a temporary name, flushed and
// renamed, on every processor at once and one file at a time. ffmpeg's WAV is
// flushed too (sync FILE), as ours is before its rename. Each run measures
// everything side by side, and the targets are judged by the medians of the
// ratios within a run: on a virtual machine the disk's and the processors'
// speed drift from one second to the next.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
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

// Ratios of runs made side by side, so that a machine whose speed drifts
// (other guests on the same host) compares like with like.
double MedianRatio(const std::vector<Timing>& a, const std::vector<Timing>& b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i].seconds / b[i].seconds);
  return bench::Median(r);
}

Timing Median(std::vector<Timing> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Timing& a, const Timing& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2];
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

// Processors this process may run on (taskset narrows them), as the decoder
// counts them for its default.
unsigned Cores() { return os::AvailableProcessors(); }

// The floor for the folder: the same number of files of the same size, each
// written under a temporary name, flushed and renamed, as many at once as
// there are processors; what no decoder that keeps our promise can beat.
double FolderFloor(const std::string& folder, long files, size_t bytes, unsigned threads) {
  const std::string block(bytes, 'w');
  std::atomic<long> next{0};
  bool failed = false;
  const auto begin = std::chrono::steady_clock::now();
  auto work = [&] {
    os::Os& sys = os::CurrentOs();
    std::string err;
    for (long i; (i = next++) < files;) {
      const std::string path = folder + "/F" + std::to_string(i) + ".WAV";
      os::File* f = sys.CreateExclusive((path + "~0.tmp").c_str(), &err);
      if (!f || !sys.Write(f, block.data(), block.size(), &err) || !sys.Flush(f, &err) ||
          !sys.Close(f, &err) || !sys.RenameOver((path + "~0.tmp").c_str(), path.c_str(), &err))
        failed = true;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (failed) {
    std::fprintf(stderr, "xa_bench: cannot write the floor's files in %s\n", folder.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

std::string Verdict(bool met) { return met ? "met" : "NOT met"; }

void Row(const char* what, const Timing& t) {
  if (t.peak_kb)
    std::printf("  %-44s %7.3f s   peak %6.1f MB\n", what, t.seconds, t.peak_kb / 1024.0);
  else
    std::printf("  %-44s %7.3f s\n", what, t.seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/xa-bench";
  // 85,500 sectors: about 200 MB of XA, 76 minutes of stereo, a 689 MB WAV.
  long sectors = 85500, files = 500, runs = 5;
  bool ffmpeg_folder = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--no-ffmpeg-folder") {
      ffmpeg_folder = false;
      continue;
    }
    if (a == "--work")
      work = value;
    else if (a == "--sectors")
      sectors = std::atol(value);
    else if (a == "--files")
      files = std::atol(value);
    else if (a == "--runs")
      runs = std::max(1L, std::atol(value));
    ++i;
  }
  char self[4096];
  std::string err;
  if (!os::CurrentOs().ModulePath(self, sizeof self, &err)) return 1;
  const std::string xa = (fs::path(self).parent_path() / "xa").string();
  fs::create_directories(work);
  work = fs::absolute(work).string();
  const unsigned cores = Cores();
  std::printf("xa_bench: %u processors, medians of %ld runs, work folder %s\n", cores, runs,
              work.c_str());

  // One large file: a 30-second block repeated.
  const std::string block = bench::EncodedXa(30, 440);
  const size_t block_sectors = block.size() / 2352;
  const size_t repeat = (static_cast<size_t>(sectors) + block_sectors - 1) / block_sectors;
  const std::string big = work + "/big.XA";
  WriteFile(big, block, repeat);
  const double big_mb = static_cast<double>(block.size() * repeat) / 1e6;
  const uint64_t wav_bytes = 44 + static_cast<uint64_t>(block_sectors * repeat) * 8064;
  std::printf(
      "large file: %zu sectors, %.1f MB of raw 2352-byte sectors (stereo 37800 Hz 4-bit), "
      "WAV %.1f MB\n",
      block_sectors * repeat, big_mb, wav_bytes / 1e6);

  std::vector<Timing> ours, floor, theirs;
  for (long r = 0; r < runs; ++r) {
    for (const char* f : {"/ours.WAV", "/ffmpeg.WAV", "/floor.WAV"}) fs::remove(work + f);
    Settle();
    ours.push_back(Measure(Quote(xa) + " -o ours.WAV big.XA", work, work));
    Settle();
    floor.push_back(Measure("dd if=/dev/zero of=floor.WAV bs=1M count=" +
                                std::to_string(wav_bytes) + " iflag=count_bytes conv=fsync",
                            work, work));
    Settle();
    theirs.push_back(
        Measure("sh -c 'ffmpeg -hide_banner -nostdin -y -i big.XA -c:a pcm_s16le -bitexact "
                "ffmpeg.WAV && sync ffmpeg.WAV'",
                work, work));
  }
  const Timing o = Median(ours), f = Median(floor), t = Median(theirs);
  Row("ours (xa -o, on disk before it ends)", o);
  Row("floor (dd 1 MB blocks, conv=fsync)", f);
  Row("ffmpeg, its WAV then flushed (sync FILE)", t);
  const bool identical = SameBytes(work + "/ours.WAV", work + "/ffmpeg.WAV");
  std::printf("  outputs identical: %s\n", identical ? "yes" : "NO");
  for (const char* name : {"/ours.WAV", "/ffmpeg.WAV", "/floor.WAV"}) fs::remove(work + name);
  fs::remove(big);

  // A folder of small files, 2 seconds each.
  const std::string folder = work + "/folder";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string small = bench::EncodedXa(2, 523);
  for (long i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/S%03ld.XA", i);
    WriteFile(folder + name, small, 1);
  }
  const size_t small_wav = 44 + small.size() / 2352 * 8064;
  std::printf("folder: %ld files of %zu bytes (2 s stereo each), WAV %zu bytes each\n", files,
              small.size(), small_wav);
  const std::string pattern = Quote(folder + "/*.XA");
  std::vector<Timing> all, one, floor_all, floor_one;
  const std::string floor_folder = work + "/floor";
  auto floor_run = [&](unsigned threads) {
    fs::remove_all(floor_folder);
    fs::create_directories(floor_folder);
    Settle();
    Timing run;
    run.seconds = FolderFloor(floor_folder, files, small_wav, threads);
    return run;
  };
  // Each decode into a folder without WAV files, as the floor writes new files.
  auto remove_wavs = [&] {
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".WAV") fs::remove(entry.path());
    Settle();
  };
  for (long r = 0; r < runs; ++r) {
    remove_wavs();
    all.push_back(Measure(Quote(xa) + " -d " + pattern, folder, work));
    remove_wavs();
    one.push_back(Measure(Quote(xa) + " -j 1 -d " + pattern, folder, work));
    floor_all.push_back(floor_run(cores));
    floor_one.push_back(floor_run(1));
  }
  fs::remove_all(floor_folder);
  Timing each;
  if (ffmpeg_folder) {
    Settle();
    each = Measure(
        "sh -c 'for f in *.XA; do ffmpeg -hide_banner -nostdin -y -i \"$f\" -c:a pcm_s16le "
        "-bitexact \"ff_${f%.XA}.WAV\" && sync \"ff_${f%.XA}.WAV\" || exit 1; done'",
        folder, work);
  }
  const Timing a = Median(all), j1 = Median(one);
  char label[64];
  std::snprintf(label, sizeof label, "ours -d (one decode per processor, %u)", cores);
  Row(label, a);
  Row("ours -d -j 1", j1);
  Row("floor, all processors (write, flush, rename)", Median(floor_all));
  Row("floor, one file at a time", Median(floor_one));
  if (ffmpeg_folder) Row("ffmpeg once per file, each WAV flushed", each);

  // The targets, as ratios of runs side by side within this one run.
  const double large_vs_floor = MedianRatio(ours, floor);
  const double ffmpeg_vs_large = MedianRatio(theirs, ours);
  const double j1_vs_d = MedianRatio(one, all);
  const double folder_target = 0.7 * cores;
  std::printf("targets (medians of the ratios of runs side by side):\n");
  std::printf("  large file vs floor         %5.2fx  (target at most 1.5x)    %s\n", large_vs_floor,
              Verdict(large_vs_floor <= 1.5).c_str());
  std::printf("  ffmpeg vs large file        %5.2fx  (target at least 3x)     %s\n",
              ffmpeg_vs_large, Verdict(ffmpeg_vs_large >= 3).c_str());
  std::printf("  -j 1 vs -d                  %5.2fx  (target at least %.1fx)  %s\n", j1_vs_d,
              folder_target, Verdict(j1_vs_d >= folder_target).c_str());
  std::printf(
      "  one-at-a-time floor vs -d   %5.2fx  (for information: flushing each file\n"
      "                                      before the next, as a serial decoder must)\n",
      MedianRatio(floor_one, all));
  std::printf("  -d vs all-processor floor   %5.2fx  (for information)\n",
              MedianRatio(all, floor_all));
  std::printf(
      "  -j 1 vs all-processor floor %5.2fx  (for information: what a -d as fast as\n"
      "                                      the floor would gain over -j 1)\n",
      MedianRatio(one, floor_all));
  if (ffmpeg_folder)
    std::printf("  ffmpeg per file vs -d       %5.1fx  (for information)\n",
                each.seconds / a.seconds);
  const Timing* peaks[] = {&o, &j1, &a};
  const char* names[] = {"one large file", "folder, -j 1", "folder, -d"};
  for (int i = 0; i < 3; ++i) {
    const double mb = peaks[i]->peak_kb / 1024.0;
    std::printf("  peak memory, %-14s %5.1f MB (target under 8 MB)     %s\n", names[i], mb,
                Verdict(mb < 8).c_str());
  }
  const bool failed = o.exit_code || a.exit_code || j1.exit_code || !identical;
  fs::remove_all(folder);
  return failed ? 1 : 0;
}
