// xa_run_bench: prints what one decoder run costs beside the work it does
// (figures, not a test). Native only.
//
//   xa_run_bench [--work DIR] [--xa PATH] [--against PATH] [--runs N]
//                [--batch-files N (0: none)] [--batch-runs N]
//
// A song folder's run: `xa -d` over a folder of 4 small XA files (7 s of
// stereo, about 300 KB each), its processor time (user and system, of the
// process alone, from wait4) against the processor time of decoding the same
// files inside this program on one thread, each into its WAV file written,
// flushed and renamed as the decoder does (and, for information, decoded
// into memory alone). The target: the run at most 2x the decode.
//
// A large batch: `xa -d` over --batch-files small files (2 s each) on every
// processor, its time and processor time.
//
// With --against, another build of the decoder runs alternately with the
// first, each measured the same way, and the ratios of runs side by side
// are printed: the machine's speed drifts, alternated runs compare like
// with like. Every figure is a median.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "platform/os.h"
#include "xa/decode_file.h"
#include "xa/stream_decoder.h"
#include "xa/testing/xa_encoder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double ProcessorSeconds(const rusage& u) { return Seconds(u.ru_utime) + Seconds(u.ru_stime); }

struct Run {
  double cpu = 0;   // user + system, seconds
  double wall = 0;  // seconds
};

// Runs `program -d PATTERN` in `folder`, its output discarded.
Run RunDecoder(const std::string& program, const std::string& folder) {
  const std::string pattern = folder + "/*.XA";
  const char* argv[] = {program.c_str(), "-d", pattern.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto begin = std::chrono::steady_clock::now();
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) !=
      0) {
    std::fprintf(stderr, "xa_run_bench: cannot start %s\n", program.c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "xa_run_bench: %s failed\n", program.c_str());
    std::exit(1);
  }
  Run r;
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  r.cpu = ProcessorSeconds(usage);
  return r;
}

// This thread's processor time, to the nanosecond (getrusage's for a
// running thread lags by up to a scheduler tick).
double ThreadProcessorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Counts samples and keeps none.
class NullSink final : public xa::PcmSink {
 public:
  bool Begin(const xa::AudioFormat&, std::string*) override { return true; }
  bool Write(const int16_t*, size_t count, std::string*) override {
    samples += count;
    return true;
  }
  size_t samples = 0;
};

void Fail(const std::string& what) {
  std::fprintf(stderr, "xa_run_bench: %s\n", what.c_str());
  std::exit(1);
}

// The files decoded on this thread alone, each into its WAV file, written,
// flushed and renamed: the decoder's work without its process and threads.
double DecodeHere(const std::vector<std::string>& files) {
  xa::DecodeSettings settings;
  settings.decode_threads = 1;
  settings.write_behind = false;
  xa::StreamBuffers buffers;
  settings.buffers = &buffers;
  const double begin = ThreadProcessorSeconds();
  for (const std::string& xa : files) {
    const std::string wav = xa.substr(0, xa.size() - 2) + "WAV";
    xa::UnflushedWav out;
    xa::StreamReport report;
    xa::Placed placed;
    std::string err;
    if (!xa::DecodeUnflushed(xa.c_str(), wav.c_str(), settings, xa::Existing::kReplace, &out,
                             &report, &err) ||
        !out.FlushIntoPlace(&placed, &err))
      Fail(xa + ": " + err);
  }
  return ThreadProcessorSeconds() - begin;
}

// The decode alone: the files read and decoded into memory.
double DecodeIntoMemory(const std::vector<std::string>& files) {
  xa::DecodeSettings settings;
  settings.decode_threads = 1;
  xa::StreamBuffers buffers;
  settings.buffers = &buffers;
  const double begin = ThreadProcessorSeconds();
  for (const std::string& xa : files) {
    std::string err;
    os::File* in = os::CurrentOs().OpenRead(xa.c_str(), &err);
    if (!in) Fail(err);
    xa::FileSource source(in);
    NullSink sink;
    xa::StreamReport report;
    if (!xa::DecodeStream(source, sink, &report, &err, settings)) Fail(xa + ": " + err);
    os::CurrentOs().Close(in, nullptr);
  }
  return ThreadProcessorSeconds() - begin;
}

std::vector<std::string> MakeFolder(const std::string& folder, long files, double seconds) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<std::string> paths;
  const std::string bytes = bench::EncodedXa(seconds, 523);
  for (long i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/S%04ld.XA", i);
    paths.push_back(folder + name);
    std::FILE* f = std::fopen(paths.back().c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f))
      Fail("cannot write " + paths.back());
  }
  return paths;
}

void RemoveWavs(const std::string& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".WAV") fs::remove(entry.path());
}

// Lets the disk catch up on earlier output, so that no run pays for another.
void Settle() { sync(); }

std::vector<double> Ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> r;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
  return r;
}

std::vector<double> Field(const std::vector<Run>& runs, double Run::*field) {
  std::vector<double> v;
  for (const Run& r : runs) v.push_back(r.*field);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/xa-run-bench";
  std::string xa, against;
  long runs = 200, batch_files = 3000, batch_runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], value = argv[i + 1];
    if (a == "--work")
      work = value;
    else if (a == "--xa")
      xa = value;
    else if (a == "--against")
      against = value;
    else if (a == "--runs")
      runs = std::max(1L, std::atol(value.c_str()));
    else if (a == "--batch-files")
      batch_files = std::max(0L, std::atol(value.c_str()));
    else if (a == "--batch-runs")
      batch_runs = std::max(1L, std::atol(value.c_str()));
    else
      Fail("unknown option " + a);
  }
  if (xa.empty()) {
    char self[4096];
    std::string err;
    if (!os::CurrentOs().ModulePath(self, sizeof self, &err)) Fail(err);
    xa = (fs::path(self).parent_path() / "xa").string();
  }
  fs::create_directories(work);
  work = fs::absolute(work).string();
  std::vector<std::string> programs = {xa};
  if (!against.empty()) programs.push_back(against);
  std::printf("xa_run_bench: %u processors, work folder %s\n", os::AvailableProcessors(),
              work.c_str());
  for (size_t p = 0; p < programs.size(); ++p)
    std::printf("  %s: %s\n", p == 0 ? "decoder" : "against", programs[p].c_str());

  // A song folder's run.
  const std::string song = work + "/song";
  const std::vector<std::string> files = MakeFolder(song, 4, 7.0);
  std::printf("song folder: 4 files of %ju bytes, medians of %ld runs\n",
              static_cast<uintmax_t>(fs::file_size(files[0])), runs);
  std::vector<std::vector<Run>> folder_runs(programs.size());
  std::vector<double> here, memory;
  for (long r = 0; r < runs; ++r) {
    for (size_t p = 0; p < programs.size(); ++p) {
      RemoveWavs(song);
      folder_runs[p].push_back(RunDecoder(programs[p], song));
    }
    RemoveWavs(song);
    here.push_back(DecodeHere(files));
    memory.push_back(DecodeIntoMemory(files));
    if (r % 20 == 19) Settle();
  }
  std::printf("  decoded here, written, flushed, renamed %8.2f ms processor time\n",
              1e3 * bench::Median(here));
  std::printf("  decoded here into memory alone          %8.2f ms processor time\n",
              1e3 * bench::Median(memory));
  for (size_t p = 0; p < programs.size(); ++p) {
    const std::vector<double> cpu = Field(folder_runs[p], &Run::cpu);
    const double ratio = bench::Median(Ratios(cpu, here));
    std::printf(
        "  %-7s xa -d                           %8.2f ms processor time, %.2f ms elapsed\n"
        "          against decoding here         %8.2fx (target at most 2x: %s)\n"
        "          against decoding into memory  %8.2fx\n",
        p == 0 ? "decoder" : "against", 1e3 * bench::Median(cpu),
        1e3 * bench::Median(Field(folder_runs[p], &Run::wall)), ratio,
        ratio <= 2 ? "met" : "NOT met", bench::Median(Ratios(cpu, memory)));
  }
  if (programs.size() == 2)
    std::printf(
        "  decoder against the other: processor time %.2fx, elapsed %.2fx\n",
        bench::Median(Ratios(Field(folder_runs[0], &Run::cpu), Field(folder_runs[1], &Run::cpu))),
        bench::Median(
            Ratios(Field(folder_runs[0], &Run::wall), Field(folder_runs[1], &Run::wall))));
  fs::remove_all(song);

  if (batch_files == 0) return 0;
  // A large batch on every processor.
  const std::string batch = work + "/batch";
  MakeFolder(batch, batch_files, 2.0);
  std::printf("large batch: %ld files of 2 s, medians of %ld runs\n", batch_files, batch_runs);
  std::vector<std::vector<Run>> batch_by(programs.size());
  for (long r = 0; r < batch_runs; ++r) {
    for (size_t p = 0; p < programs.size(); ++p) {
      RemoveWavs(batch);
      Settle();
      batch_by[p].push_back(RunDecoder(programs[p], batch));
    }
  }
  for (size_t p = 0; p < programs.size(); ++p) {
    const double wall = bench::Median(Field(batch_by[p], &Run::wall));
    std::printf("  %-7s xa -d   %7.3f s elapsed, %7.3f s processor time, %6.0f files/s\n",
                p == 0 ? "decoder" : "against", wall, bench::Median(Field(batch_by[p], &Run::cpu)),
                batch_files / wall);
  }
  if (programs.size() == 2)
    std::printf(
        "  decoder against the other: elapsed %.2fx, processor time %.2fx\n",
        bench::Median(Ratios(Field(batch_by[0], &Run::wall), Field(batch_by[1], &Run::wall))),
        bench::Median(Ratios(Field(batch_by[0], &Run::cpu), Field(batch_by[1], &Run::cpu))));
  fs::remove_all(batch);
  return 0;
}
