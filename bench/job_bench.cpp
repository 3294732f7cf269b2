// The whole job as a user runs it: the real ksqconv and decoder over a
// generated collection (song folders of 1-2 song files and 3-12 small XA
// files each), side by side with floors made of the same file operations in
// plain POSIX calls on every processor:
//   - `ksqconv --delete-xa` against writing, flushing and renaming the same
//     song files and WAV files and removing the XA files, without decoding;
//   - the same with -j 1 and on 2 processors;
//   - `ksqconv --undo` over a converted collection against its renames and removals;
//   - a second run with nothing left to do against walking and reading the same files;
//   - the job at several bounds (-j N), where more stops helping;
//   - peak memory of ksqconv, and 1,000 against 10,000 tiny song folders.
// Each round runs every side once, in turns (the order reversed every other
// round); it prints each round's times, then the medians of the times and of
// the rounds' ratios. No figure is asserted.
//
//   job_bench [SONG_FOLDERS] [ROUNDS] [FOLDER]   (defaults: 1000, 5, the system's
//   temporary folder; ksqconv and xa are taken from beside job_bench)
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/test_fs.h"
#include "xa/decode_file.h"
#include "xa/testing/xa_encoder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The sounds a collection is made of: small XA files and the WAV files our
// decoder makes of them.
struct Sounds {
  std::vector<std::string> xa, wav;
};

Sounds MakeSounds(const std::string& scratch) {
  Sounds s;
  std::mt19937 rng(7);
  for (int i = 0; i < 12; ++i) {
    xa::testing::StreamOptions o;
    const double seconds = 0.05 + 0.05 * static_cast<double>(rng() % 6);
    s.xa.push_back(xa::testing::WriteXaFile(
        xa::testing::FileKind::kRaw2352,
        xa::testing::EncodeStream(
            o, xa::testing::Tone(220.0 + 40 * i, seconds, o.channels, o.sample_rate, 0.5),
            nullptr)));
    const std::string xa_path = scratch + "/t.XA", wav_path = scratch + "/t.WAV";
    testfs::WriteBytes(xa_path, s.xa.back());
    xa::StreamReport report;
    std::string err;
    if (!xa::DecodeFile(xa_path.c_str(), wav_path.c_str(), &report, &err))
      std::fprintf(stderr, "job_bench: %s\n", err.c_str());
    s.wav.push_back(testfs::ReadBytes(wav_path));
    std::remove(wav_path.c_str());
  }
  return s;
}

void SyncFolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    syncfs(fd);
    close(fd);
  }
}

// A fresh collection of `folders` song folders; `tiny`: one song file naming
// one XA file of one sector each.
void Generate(const std::string& coll, int folders, const Sounds& sounds, bool tiny) {
  if (testfs::Exists(coll)) testfs::RemoveTree(coll);
  testfs::MakeFolder(coll);
  std::mt19937 rng(11);
  for (int i = 0; i < folders; ++i) {
    const std::string folder = coll + "/song" + std::to_string(i);
    testfs::MakeFolder(folder);
    const int songs = tiny ? 1 : 1 + static_cast<int>(rng() % 2);
    const int files = tiny ? 1 : 3 + static_cast<int>(rng() % 10);
    std::string all = "#TITLE bench\n#BPM 150\n", half = all;
    for (int f = 0; f < files; ++f) {
      char name[16];
      std::snprintf(name, sizeof name, "k%02d.XA", f);
      testfs::WriteBytes(folder + "/" + name, sounds.xa[(i + f) % sounds.xa.size()]);
      char line[40];
      std::snprintf(line, sizeof line, "#WAV%02d %s\n", f + 1, name);
      all += line;
      if (f < (files + 1) / 2) half += line;
    }
    all += "#00111:01010101\n";
    testfs::WriteBytes(folder + "/easy.KSQ", all);
    if (songs == 2) testfs::WriteBytes(folder + "/hard.KSQ", half);
  }
  SyncFolder(coll);
}

// The song folders of a collection.
std::vector<std::string> Folders(const std::string& coll) {
  std::vector<std::string> out;
  DIR* d = opendir(coll.c_str());
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') out.push_back(coll + "/" + e->d_name);
  closedir(d);
  return out;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  DIR* d = opendir(folder.c_str());
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') out.push_back(e->d_name);
  closedir(d);
  return out;
}

bool EndsWith(const std::string& name, const char* tail) {
  const size_t t = std::strlen(tail);
  return name.size() >= t && strcasecmp(name.c_str() + name.size() - t, tail) == 0;
}

std::string ReadAll(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return text;
  char buffer[16384];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(fd);
  return text;
}

void WriteFlushed(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::perror(path.c_str());
  fsync(fd);
  close(fd);
}

// Runs `work` over the song folders on every processor this process may use.
double OnEveryProcessor(const std::string& coll,
                        const std::function<void(const std::string&)>& work) {
  const auto start = Clock::now();
  const std::vector<std::string> folders = Folders(coll);
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  cpu_set_t set;
  const int processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  for (int t = 0; t < processors; ++t)
    threads.emplace_back([&] {
      for (size_t i; (i = next++) < folders.size();) work(folders[i]);
    });
  for (std::thread& t : threads) t.join();
  return Seconds(start);
}

// The job's floor: each song file rewritten (temporary file, flush, backup
// link, rename), each XA file's WAV file written (temporary file, flush,
// rename), the XA files removed.
double JobFloor(const std::string& coll, const Sounds& sounds) {
  std::map<std::string, std::string> wav_of;
  for (size_t i = 0; i < sounds.xa.size(); ++i) wav_of[sounds.xa[i]] = sounds.wav[i];
  return OnEveryProcessor(coll, [&](const std::string& folder) {
    for (const std::string& name : Names(folder)) {
      const std::string path = folder + "/" + name;
      if (EndsWith(name, ".KSQ")) {
        std::string text = ReadAll(path);
        for (size_t p; (p = text.find(".XA\n")) != std::string::npos;) text.replace(p, 4, ".WAV\n");
        const std::string temp = folder + "/~kqv0000.tmp";
        WriteFlushed(temp, text);
        link(path.c_str(), (path.substr(0, path.size() - 1) + "_").c_str());
        rename(temp.c_str(), path.c_str());
      } else if (EndsWith(name, ".XA")) {
        const std::string wav = path.substr(0, path.size() - 2) + "WAV";
        const std::string temp = wav + "~1.tmp";
        WriteFlushed(temp, wav_of[ReadAll(path)]);
        rename(temp.c_str(), wav.c_str());
        unlink(path.c_str());
      }
    }
  });
}

// The undo's floor: each backup copy renamed over its song file, each WAV file removed.
double UndoFloor(const std::string& coll) {
  return OnEveryProcessor(coll, [&](const std::string& folder) {
    for (const std::string& name : Names(folder)) {
      const std::string path = folder + "/" + name;
      if (EndsWith(name, ".KS_"))
        rename(path.c_str(), (path.substr(0, path.size() - 1) + "Q").c_str());
      else if (EndsWith(name, ".WAV"))
        unlink(path.c_str());
    }
  });
}

// A second run's floor: every folder listed, every song file read.
double WalkFloor(const std::string& coll) {
  std::atomic<size_t> bytes{0};
  return OnEveryProcessor(coll, [&](const std::string& folder) {
    for (const std::string& name : Names(folder)) {
      if (EndsWith(name, ".KSQ")) bytes += ReadAll(folder + "/" + name).size();
    }
  });
}

struct Run {
  double seconds = 0;
  long peak_kb = 0;            // ksqconv's own (its high-water mark, sampled)
  double cpu_seconds = 0;      // processor time of ksqconv and its decoders
  double own_cpu_seconds = 0;  // of ksqconv alone (sampled)
  int status = -1;
};

// The peak resident memory of ksqconv itself: 0 while the child is still this
// program's copy (before its exec), whose memory counts in what wait4 says.
long HighWaterKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Name:", 0) == 0 && line.find("ksqconv") == std::string::npos) return 0;
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The processor time of ksqconv itself so far, 0 before its exec.
double OwnSeconds(pid_t pid) {
  const std::string where = "/proc/" + std::to_string(pid);
  if (HighWaterKb(pid) == 0) return 0;
  std::ifstream in(where + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  std::vector<std::string> fields;
  size_t at = end + 2;
  while (at < stat.size() && fields.size() < 13) {
    const size_t next = stat.find(' ', at);
    fields.push_back(stat.substr(at, next - at));
    at = next == std::string::npos ? stat.size() : next + 1;
  }
  if (fields.size() < 13) return 0;
  return static_cast<double>(std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str())) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Runs ksqconv with `args`; on the first `processors` processors of ours when > 0.
Run Ksqconv(const std::string& program, const std::vector<std::string>& args, int processors) {
  std::vector<const char*> argv = {program.c_str()};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  Run run;
  const auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (processors > 0) {
      cpu_set_t set, mine;
      CPU_ZERO(&set);
      sched_getaffinity(0, sizeof mine, &mine);
      for (int c = 0, n = 0; c < CPU_SETSIZE && n < processors; ++c)
        if (CPU_ISSET(c, &mine)) {
          CPU_SET(c, &set);
          ++n;
        }
      sched_setaffinity(0, sizeof set, &set);
    }
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execv(program.c_str(), const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  for (;;) {
    pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    run.peak_kb = std::max(run.peak_kb, HighWaterKb(pid));
    run.own_cpu_seconds = std::max(run.own_cpu_seconds, OwnSeconds(pid));
    usleep(5000);
  }
  run.seconds = Seconds(start);
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Here() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string self(path, n > 0 ? static_cast<size_t>(n) : 0);
  return self.substr(0, self.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
  const int folders = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = argc > 3 ? argv[3] : tmp && *tmp ? tmp : "/tmp";
  const std::string ksqconv = Here() + "/ksqconv", decoder = Here() + "/xa";
  testfs::TempDir dir(base);
  const std::string coll = dir / "coll";
  const Sounds sounds = MakeSounds(dir.path());
  cpu_set_t set;
  const int processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  std::printf("%d song folders (1-2 song files, 3-12 XA files each) in %s, %d processors\n",
              folders, base.c_str(), processors);

  const std::vector<std::string> job = {"--delete-xa", "--decoder", decoder, coll};
  std::vector<std::string> job_j1 = job, convert = {"--decoder", decoder, coll};
  job_j1.insert(job_j1.begin(), {"-j", "1"});
  const std::vector<std::string> undo = {"--undo", coll};

  enum Side { kJob, kJobFloor, kJobJ1, kJob2, kUndo, kUndoFloor, kAgain, kAgainFloor, kSides };
  const char* const names[kSides] = {"ksqconv --delete-xa",
                                     "  its floor (write, flush, rename; no decoding)",
                                     "ksqconv --delete-xa -j 1",
                                     "ksqconv --delete-xa on 2 processors",
                                     "ksqconv --undo",
                                     "  its floor (the renames and removals)",
                                     "a second run, nothing to do",
                                     "  its floor (walking and reading the same files)"};
  std::vector<std::vector<double>> times(kSides), cpu(kSides), own_cpu(kSides);
  long peak = 0;
  int failures = 0;
  double last_cpu = 0, last_own_cpu = 0;
  auto note = [&](const Run& r) {
    last_cpu = r.cpu_seconds;
    last_own_cpu = r.own_cpu_seconds;
    peak = std::max(peak, r.peak_kb);
    if (r.status != 0) ++failures;
    return r.seconds;
  };
  for (int round = 0; round < rounds; ++round) {
    std::vector<int> order = {kJob,  kJobFloor,  kJobJ1, kJob2,
                              kUndo, kUndoFloor, kAgain, kAgainFloor};
    if (round % 2) {
      std::reverse(order.begin(), order.begin() + 4);
      std::swap(order[4], order[5]);
      std::swap(order[6], order[7]);
    }
    double t[kSides] = {};
    for (int side : order) {
      switch (side) {
        case kJob:
        case kJobJ1:
        case kJob2:
          Generate(coll, folders, sounds, false);
          t[side] = note(Ksqconv(ksqconv, side == kJobJ1 ? job_j1 : job, side == kJob2 ? 2 : 0));
          cpu[side].push_back(last_cpu);
          own_cpu[side].push_back(last_own_cpu);
          break;
        case kJobFloor:
          Generate(coll, folders, sounds, false);
          t[side] = JobFloor(coll, sounds);
          break;
        case kUndo:
        case kUndoFloor:
          Generate(coll, folders, sounds, false);
          note(Ksqconv(ksqconv, convert, 0));
          SyncFolder(coll);
          t[side] = side == kUndo ? note(Ksqconv(ksqconv, undo, 0)) : UndoFloor(coll);
          if (side == kUndo) cpu[side].push_back(last_cpu), own_cpu[side].push_back(last_own_cpu);
          break;
        case kAgain:
        case kAgainFloor:
          // Both over the same converted collection.
          if (side == order[6]) {
            Generate(coll, folders, sounds, false);
            note(Ksqconv(ksqconv, job, 0));
            SyncFolder(coll);
          }
          t[side] = side == kAgain ? note(Ksqconv(ksqconv, job, 0)) : WalkFloor(coll);
          if (side == kAgain) cpu[side].push_back(last_cpu), own_cpu[side].push_back(last_own_cpu);
          break;
      }
    }
    std::printf("round %d:", round + 1);
    for (int s = 0; s < kSides; ++s) {
      times[s].push_back(t[s]);
      std::printf(" %.3f", t[s]);
    }
    std::printf(" s\n");
    std::fflush(stdout);
  }

  auto ratio = [&](int a, int b) {
    std::vector<double> r;
    for (size_t i = 0; i < times[a].size(); ++i) r.push_back(times[a][i] / times[b][i]);
    return bench::Median(r);
  };
  std::printf("\nmedians of %d rounds:\n", rounds);
  const int against[kSides] = {kJobFloor, -1, kJob, kJob, kUndoFloor, -1, kAgainFloor, -1};
  for (int s = 0; s < kSides; ++s) {
    std::printf("  %-50s %8.3f s", names[s], bench::Median(times[s]));
    if (against[s] >= 0)
      std::printf("   %.2fx %s", ratio(s, against[s]),
                  against[s] == kJob ? "ksqconv --delete-xa" : "its floor");
    if (!cpu[s].empty())
      std::printf("   processor time %.2f s (ksqconv %.2f s)", bench::Median(cpu[s]),
                  bench::Median(own_cpu[s]));
    std::printf("\n");
  }
  std::printf("  peak memory of ksqconv: %.1f MB\n", peak / 1024.0);

  // Where more folders at once stop helping: one run for each bound, on
  // every processor and on 2.
  for (int on : {0, 2}) {
    std::printf("  ksqconv --delete-xa -j N%s:", on ? " on 2 processors" : "");
    for (int jobs : {1, 2, 4, 8, processors, 2 * processors, 4 * processors}) {
      Generate(coll, folders, sounds, false);
      std::vector<std::string> args = job;
      args.insert(args.begin(), {"-j", std::to_string(jobs)});
      Run r = Ksqconv(ksqconv, args, on);
      if (r.status != 0) ++failures;
      std::printf(" %d: %.2f s%s", jobs, r.seconds, jobs == 4 * processors ? "\n" : ",");
      std::fflush(stdout);
    }
  }

  // Tiny song folders: time per folder and memory as the collection grows.
  for (int tiny : {1000, 10000}) {
    Generate(coll, tiny, sounds, true);
    Run r = Ksqconv(ksqconv, job, 0);
    if (r.status != 0) ++failures;
    std::printf("  %5d tiny song folders: %.3f s, %.3f ms a folder, ksqconv %.1f MB\n", tiny,
                r.seconds, 1000 * r.seconds / tiny, r.peak_kb / 1024.0);
  }
  if (failures) std::printf("  %d ksqconv runs did not end with status 0\n", failures);
  testfs::RemoveTree(coll);
  return 0;
}
