// The Linux and the Windows build over one folder at once: the real ksqconv
// natively and ksqconv.exe under Wine take turns through the folder lock.
// Run from the Windows build's tests (tests/wine/between-builds), which give
// KSQ_WINDOWS_KSQCONV, KSQ_WINDOWS_WAITING_DECODER and KSQ_RUN_WINE.
//
// - One build's run holds a song folder (its decoder waits); the other
//   build's run must say the folder is busy and wait, until the holder lets
//   go, or is killed (natively its decoder keeps the folder until it ends;
//   under Wine the decoder ends with it), and then take over the lock file left.
// - A native --delete-xa and a Windows --undo (and the other way round) over
//   one collection at once, repeatedly, one of them killed now and then: no
//   song file may ever name a sound that is gone, and a finishing run must
//   leave the collection as the runs one after another do.
//
// KSQ_BETWEEN_ROUNDS (default 12), KSQ_BETWEEN_FOLDERS (default 40) and
// KSQ_BETWEEN_SEED choose the long form; KSQ_BETWEEN_WINDOWS_JOBS gives
// ksqconv.exe's -j (default: its own).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/wording_en.h"
#include "convert/song_scan.h"
#include "platform/os.h"
#include "tests/faults/child_group.h"
#include "tests/faults/collection.h"
#include "tests/faults/ksqconv_run.h"
#include "tests/faults/undo_check.h"
#include "tests/support/promise.h"
#include "tests/support/test_fs.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testfs::Join;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Wine's name for a path of this machine.
std::string WinePath(const std::string& path) {
  std::string out = "Z:" + path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

enum class Build { kLinux, kWindows };

const char* BuildName(Build b) { return b == Build::kLinux ? "ksqconv" : "ksqconv.exe"; }

// One program in a process group of its own, its output kept in a file. Kill
// ends the program alone (natively its decoder goes on, as after a kill -9 of
// ksqconv; Wine's ksqconv.exe takes its decoder with it); Wait then waits
// for every process of the group.
class Started {
 public:
  Started(const std::vector<std::string>& argv, const std::string& log,
          const std::vector<std::string>& env) {
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      setpgid(0, 0);
      int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      dup2(out, 1);
      dup2(out, 2);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    setpgid(pid_, pid_);
  }
  ~Started() {
    if (!done_) {
      killpg(pid_, SIGKILL);
      Wait();
    }
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  bool Ended() {
    if (ended_) return true;
    int status;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    ended_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }
  void Kill() {
    if (!Ended()) kill(pid_, SIGKILL);
  }
  // The program's exit status (-1 when it did not exit).
  int Wait() {
    int status;
    while (!ended_) {
      if (waitpid(pid_, &status, 0) == pid_) {
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      } else if (errno != EINTR) {
        break;
      }
    }
    // What it started: natively a decoder that goes on; under Wine a process
    // whose starter was killed while starting it may never run, and is ended.
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (waitpid(-pid_, &status, WNOHANG) >= 0 || errno == EINTR) {
      if (Clock::now() > until) killpg(pid_, SIGKILL);
      std::this_thread::sleep_for(milliseconds(5));
    }
    done_ = true;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false, done_ = false;
  int status_ = -1;
};

// A sound's name declared in a song file that names no file of its folder.
// With `undecoded`, a WAV name whose XA file is still there is allowed: a run
// killed while its decoder ran leaves it for a later run to decode.
std::vector<std::string> DanglingNames(const promise::Tree& tree, bool undecoded = false) {
  std::set<std::string> files;
  for (const auto& [path, e] : tree) {
    if (!e.folder) files.insert(os::AsciiUpper(path));
  }
  std::vector<std::string> lines;
  for (const auto& [path, e] : tree) {
    const std::string upper = os::AsciiUpper(path);
    if (e.folder || upper.size() < 4 || upper.compare(upper.size() - 4, 4, ".KSQ") != 0) continue;
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    size_t start = 0;
    while (start < e.bytes.size()) {
      size_t end = e.bytes.find('\n', start);
      if (end == std::string::npos) end = e.bytes.size();
      size_t length = end - start, begin = 0;
      if (length > 0 && e.bytes[start + length - 1] == '\r') --length;
      if (SoundFileName(e.bytes.data() + start, length, &begin, &length)) {
        const std::string declared = e.bytes.substr(start + begin, length);
        const std::string name = os::AsciiUpper(declared);
        const bool wav = name.size() > 4 && name.compare(name.size() - 4, 4, ".WAV") == 0;
        const std::string xa = wav ? name.substr(0, name.size() - 3) + "XA" : "";
        if (!files.count(os::AsciiUpper(folder) + name) &&
            !(undecoded && wav && files.count(os::AsciiUpper(folder) + xa)))
          lines.push_back(path + " names " + declared + ", which is not there");
      }
      start = end + 1;
    }
  }
  return lines;
}

class BetweenBuilds : public ::testing::Test {
 protected:
  void SetUp() override {
    windows_ksqconv_ = Env("KSQ_WINDOWS_KSQCONV");
    windows_waiting_ = Env("KSQ_WINDOWS_WAITING_DECODER");
    run_wine_ = Env("KSQ_RUN_WINE");
    if (windows_ksqconv_.empty() || run_wine_.empty())
      GTEST_SKIP() << "run from the Windows build's tests (tests/wine/between-builds)";
    faults::AdoptOrphans();
    // Wine's own service processes start with the prefix's first program:
    // here, outside the groups the test kills.
    Launch(Build::kWindows, {"--help"}, "", "")->Wait();
    testfs::MakeFolder(root_);
  }

  // ksqconv of one build with `args`, folders and programs given as paths of
  // this machine; "" for `waiting` gives the real decoder.
  std::unique_ptr<Started> Launch(Build build, std::vector<std::string> args,
                                  const std::string& waiting, const std::string& log_name) {
    const bool wine = build == Build::kWindows;
    std::vector<std::string> argv;
    if (wine)
      argv = {run_wine_, windows_ksqconv_};
    else
      argv = {faults::KsqconvPath()};
    if (!waiting.empty()) {
      argv.push_back("--decoder");
      argv.push_back(wine ? WinePath(waiting) : waiting);
    }
    for (std::string& a : args) argv.push_back(wine && a[0] == '/' ? WinePath(a) : a);
    std::vector<std::string> env;
    for (const char* name : {"KSQ_DECODER_STARTED", "KSQ_DECODER_RELEASE"}) {
      const std::string path = dir_ / (std::string(name) + ".mark");
      env.push_back(std::string(name) + "=" + (wine ? WinePath(path) : path));
    }
    const std::string log = log_name.empty() ? "/dev/null" : dir_ / log_name;
    return std::make_unique<Started>(argv, log, env);
  }
  std::string Mark(const char* name) { return dir_ / (std::string(name) + ".mark"); }

  // Song folders C/S01.. with two song files each over three XA files, made
  // in the order of their names: Wine lists them so, a memory-backed folder
  // the other way round, so that runs of the two builds meet in the middle.
  void MakeSongs(int folders) {
    testfs::MakeFolder(collection_);
    for (int i = 1; i <= folders; ++i) {
      const std::string s = Join(collection_, (i < 10 ? "S0" : "S") + std::to_string(i));
      testfs::MakeFolder(s);
      testfs::WriteBytes(Join(s, "one.KSQ"), "#TITLE one\r\n#WAV01 a.XA\r\n#WAV02 b.XA\r\n");
      testfs::WriteBytes(Join(s, "two.KSQ"), "#TITLE two\r\n#WAV01 b.XA\r\n#WAV03 c.XA\r\n");
      for (const char* name : {"a.XA", "b.XA", "c.XA"})
        testfs::WriteBytes(Join(s, name), faults::XaFileBytes(i * 3 + name[0]));
    }
  }
  std::vector<std::string> LockFilesIn(const promise::Tree& tree) {
    std::vector<std::string> lines;
    for (const auto& [path, e] : tree) {
      if (os::IsFolderLockName(path.substr(path.rfind('/') + 1)))
        lines.push_back(path + ": lock file left");
    }
    return lines;
  }

  std::string windows_ksqconv_, windows_waiting_, run_wine_;
  testfs::TempDir dir_{faults::ScratchBase()};
  const std::string root_ = dir_ / "R";
  const std::string collection_ = Join(root_, "C");
};

std::string ReadLog(const std::string& path) {
  return testfs::Exists(path) ? testfs::ReadBytes(path) : "";
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

TEST_F(BetweenBuilds, AFolderHeldByOneBuildWaitsInTheOtherUntilItsHolderIsGone) {
  struct Case {
    Build holder;
    bool killed;  // the holder's ksqconv killed (its decoder natively left running)
  };
  const Case cases[] = {{Build::kLinux, false},
                        {Build::kLinux, true},
                        {Build::kWindows, false},
                        {Build::kWindows, true}};
  for (const Case& c : cases) {
    const Build other = c.holder == Build::kLinux ? Build::kWindows : Build::kLinux;
    const std::string what = std::string(BuildName(c.holder)) + (c.killed ? " killed" : "") +
                             ", then " + BuildName(other);
    SCOPED_TRACE(what);
    if (testfs::Exists(root_)) testfs::RemoveTree(root_);
    testfs::MakeFolder(root_);
    for (const char* m : {"KSQ_DECODER_STARTED", "KSQ_DECODER_RELEASE"}) {
      std::remove(Mark(m).c_str());
    }
    MakeSongs(1);
    const promise::Tree before = promise::Snapshot(root_);
    const std::string waiting = c.holder == Build::kLinux
                                    ? Join(testfs::ProgramFolder(), "waiting_decoder")
                                    : windows_waiting_;
    auto holder = Launch(c.holder, {"--delete-xa", collection_}, waiting, "holder.log");
    ASSERT_TRUE(WaitFor([&] { return testfs::Exists(Mark("KSQ_DECODER_STARTED")); }, 60))
        << "the holder's decoder never started: " << ReadLog(dir_ / "holder.log");
    const std::string held = Join(Join(collection_, "S01"), os::kFolderLockName);
    EXPECT_TRUE(testfs::Exists(held));

    auto waiter = Launch(other, {"--delete-xa", collection_}, "", "waiter.log");
    // The words of the note before the folder it names, as either build writes it.
    const std::string busy = NoteText(WalkNote{NoteKind::kFolderBusy, "\x01", Reason(), 0, {}});
    const std::string busy_lead = busy.substr(0, busy.find('\x01'));
    EXPECT_TRUE(WaitFor(
        [&] { return ReadLog(dir_ / "waiter.log").find(busy_lead) != std::string::npos; }, 60))
        << "never said the folder is busy: " << ReadLog(dir_ / "waiter.log");
    if (c.killed) {
      holder->Kill();
      if (c.holder == Build::kWindows) {
        // Its decoder went with it: the folder is free, its lock file left behind.
        EXPECT_TRUE(WaitFor([&] { return waiter->Ended(); }, 120)) << "still waiting";
      }
    }
    std::this_thread::sleep_for(milliseconds(1000));
    if (!waiter->Ended()) {
      // Still held, by the holder or by the decoder of the holder killed.
      EXPECT_FALSE(c.killed && c.holder == Build::kWindows);
      testfs::WriteBytes(Mark("KSQ_DECODER_RELEASE"), "");
    } else {
      EXPECT_TRUE(c.killed && c.holder == Build::kWindows)
          << "went on while the folder was held: " << ReadLog(dir_ / "waiter.log");
    }
    const int status = waiter->Wait();
    EXPECT_EQ(0, status) << ReadLog(dir_ / "waiter.log");
    testfs::WriteBytes(Mark("KSQ_DECODER_RELEASE"), "");  // for a decoder left
    holder->Wait();
    const promise::Tree after = promise::Snapshot(root_);
    promise::Rules rules;
    rules.dropped = {"C"};
    EXPECT_EQ(std::vector<std::string>{}, promise::Check(before, after, rules));
    EXPECT_EQ(std::vector<std::string>{}, DanglingNames(after));
    EXPECT_EQ(std::vector<std::string>{}, LockFilesIn(after));
  }
}

TEST_F(BetweenBuilds, DeleteAndUndoAtOnceWithKillsTakeTurns) {
  const int rounds = faults::EnvInt("KSQ_BETWEEN_ROUNDS", 12);
  const unsigned seed = static_cast<unsigned>(faults::EnvInt("KSQ_BETWEEN_SEED", 20261220));
  const auto started = Clock::now();
  MakeSongs(faults::EnvInt("KSQ_BETWEEN_FOLDERS", 40));
  const promise::Tree original = promise::Snapshot(root_);
  // Converted, the XA files kept: what both the clean-up and the undo start from.
  ASSERT_EQ(0, Launch(Build::kLinux, {collection_}, "", "")->Wait());
  const promise::Tree converted = promise::Snapshot(root_);
  ASSERT_EQ(std::vector<std::string>{}, DanglingNames(converted));
  // The runs one after another, either way round, then a finishing clean-up:
  // the same collection.
  ASSERT_EQ(0, Launch(Build::kLinux, {"--delete-xa", collection_}, "", "")->Wait());
  const promise::Tree finished = promise::Snapshot(root_);
  promise::Rules rules;
  rules.dropped = {"C"};
  ASSERT_EQ(std::vector<std::string>{}, promise::Check(original, finished, rules));
  // How long a Windows run takes, its start included.
  faults::Materialize(root_, converted);
  auto t = Clock::now();
  Launch(Build::kWindows, {"--undo", collection_}, "", "")->Wait();
  const double windows_run = std::chrono::duration<double>(Clock::now() - t).count();

  std::mt19937 random(seed);
  std::uniform_real_distribution<double> moment(0, windows_run);
  const std::string jobs = Env("KSQ_BETWEEN_WINDOWS_JOBS");
  std::vector<std::string> violations;
  int kills = 0;
  for (int r = 0; r < rounds && violations.size() < 40; ++r) {
    faults::Materialize(root_, converted);
    // Which build deletes and which undoes; the Windows run starts first, as
    // it takes longer to start.
    const bool linux_deletes = r % 2 == 0;
    const double linux_start = moment(random);
    const int killed = static_cast<int>(random() % 3);  // 0 none, 1 Linux, 2 Windows
    const double kill_at = moment(random);
    const auto t0 = Clock::now();
    std::vector<std::string> windows_args = {linux_deletes ? "--undo" : "--delete-xa", collection_};
    if (!jobs.empty()) windows_args.insert(windows_args.begin(), {"-j", jobs});
    auto windows = Launch(Build::kWindows, windows_args, "", "");
    std::this_thread::sleep_until(t0 + std::chrono::duration<double>(linux_start));
    auto linux =
        Launch(Build::kLinux, {linux_deletes ? "--delete-xa" : "--undo", collection_}, "", "");
    if (killed) {
      std::this_thread::sleep_until(t0 + std::chrono::duration<double>(kill_at));
      (killed == 1 ? linux : windows)->Kill();
      ++kills;
    }
    const int linux_status = linux->Wait();
    const int windows_status = windows->Wait();
    char where[160];
    std::snprintf(where, sizeof where, "round %d (Linux %s at %.0f ms, %s killed at %.0f ms)", r,
                  linux_deletes ? "deletes" : "undoes", linux_start * 1000,
                  killed == 0   ? "none"
                  : killed == 1 ? "Linux"
                                : "Windows",
                  kill_at * 1000);
    for (int s : {killed == 1 ? 0 : linux_status, killed == 2 ? 0 : windows_status}) {
      if (s != 0 && s != 1)
        violations.push_back(std::string(where) + ": exit status " + std::to_string(s));
    }
    for (const std::string& line : DanglingNames(promise::Snapshot(root_), killed != 0))
      violations.push_back(std::string(where) + ": " + line);
    // A finishing run leaves what the runs one after another leave.
    Launch(Build::kLinux, {"--delete-xa", collection_}, "", "")->Wait();
    const promise::Tree after = promise::Snapshot(root_);
    for (const std::string& line : promise::Differences(finished, after))
      violations.push_back(std::string(where) + ", then finished: " + line);
  }
  EXPECT_EQ(std::vector<std::string>{}, violations) << "seed " << seed;
  std::printf(
      "between builds: %d rounds of a native and a Windows run at once (a Windows run takes "
      "%.0f ms), %d killed; %zu violations; seed %u, ksqconv.exe -j %s, %.1f s\n",
      rounds, windows_run * 1000, kills, violations.size(), seed,
      jobs.empty() ? "as it chooses" : jobs.c_str(),
      std::chrono::duration<double>(Clock::now() - started).count());
}

}  // namespace
