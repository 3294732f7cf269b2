// The undo under faults and kills: ksqconv --undo over a converted collection
// (some of it spoiled, so that it must refuse too), once for every point at
// which an operating-system call can fail, and the real program killed at
// random moments. After each run the undo's promise must hold; a second,
// fault-free run must then arrive where an undo without faults does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/wording_en.h"
#include "cli/command.h"
#include "cli/testing/command_capture.h"
#include "platform/fault_os.h"
#include "platform/os.h"
#include "tests/faults/ksqconv_run.h"
#include "tests/faults/undo_check.h"
#include "tests/support/promise.h"
#include "tests/support/test_fs.h"

#ifndef _WIN32
#include "tests/faults/child_group.h"
#include "tests/faults/collection.h"
#include "tests/faults/exfat_volume.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

class UndoFaults : public ::testing::Test {
 protected:
  void SetUp() override { Prepare(faults::ScratchBase(), true); }
  // The spoiled converted collection in a scratch folder of its own under
  // `base`, and the fault-free undo of it.
  void Prepare(const std::string& base, bool byte_names) {
    dir_ = std::make_unique<testfs::TempDir>(base);
    root_ = *dir_ / "R";
    testfs::MakeFolder(root_);
    v_ = faults::MakeConverted(root_, true, byte_names);
    Materialize();
    clean_ = RunCommandCaptured(faults::UndoArguments(v_.c));
    reference_ = promise::Snapshot(root_);
  }
  void Materialize() { faults::Materialize(root_, v_.converted); }
  // Back to the converted collection from `now`, what the root holds.
  void Reset(const promise::Tree& now) { faults::Reset(root_, now, v_.converted); }
  std::vector<std::string> Check(const promise::Tree& after) {
    return faults::CheckUndo(v_.converted, after, v_.c.dropped_relative, v_.ours);
  }
  // Where a finished undo differs from the fault-free one.
  std::vector<std::string> Unfinished(const promise::Tree& after) {
    return promise::Differences(reference_, after);
  }
  // Every `stride`th injection point.
  void Sweep(const char* volume, int stride);
#ifndef _WIN32
  void KillAndFinish(const char* volume, int kills);
#endif

  std::unique_ptr<testfs::TempDir> dir_;
  std::string root_;
  faults::Converted v_;
  CommandOutput clean_;
  promise::Tree reference_;
};

TEST_F(UndoFaults, TheFaultFreeUndoKeepsItsPromiseAndRefusesWhatWasSpoiled) {
  EXPECT_EQ(std::vector<std::string>{}, Check(reference_)) << clean_.err;
  EXPECT_EQ(kExitFailed, clean_.status) << clean_.err;
  // Restored, refused, removed and kept: each kind happened.
  EXPECT_NE(std::string::npos, clean_.out.find("RO.KSQ")) << clean_.out;
  // The words before the path each text names, whatever they are.
  const std::string mark = "\x01";
  const auto lead = [&](const std::string& text) { return text.substr(0, text.find(mark)); };
  const WalkNote not_restored{NoteKind::kNotRestored, mark, Reason(), 0, {}};
  EXPECT_NE(std::string::npos, clean_.err.find(lead(NoteText(not_restored)))) << clean_.err;
  EXPECT_NE(std::string::npos, clean_.err.find("kick.WAV")) << clean_.err;
  const Reason not_ours(Problem::kNotOurDecode, Subject::kXa, mark);
  EXPECT_NE(std::string::npos, clean_.err.find("c1.WAV (" + lead(ReasonText(not_ours))))
      << clean_.err;
  const Reason named(Problem::kNamedBySong, Subject::kWav);
  EXPECT_NE(std::string::npos, clean_.err.find("bgm.WAV (" + ReasonText(named) + ")"))
      << clean_.err;
}

// Under Wine a run takes many times as long: a sample of the points there;
// KSQ_SWEEP_STRIDE=1 (scripts/faults-long) takes them all.
TEST_F(UndoFaults, EveryInjectionPointKeepsThePromiseAndALaterRunFinishes) {
#ifdef _WIN32
  Sweep("hard links", std::max(1, faults::EnvInt("KSQ_SWEEP_STRIDE", 3)));
#else
  Sweep("hard links", 1);
#endif
}

#ifndef _WIN32
// A real exFAT volume: no hard links, and no rename that refuses to replace.
// Through FUSE a run takes several times as long: a sample of the points.
TEST_F(UndoFaults, OnAnExfatVolumeInjectedFaultsKeepThePromise) {
  faults::ExfatVolume exfat;
  if (!exfat.mounted()) GTEST_SKIP() << "no exFAT volume here: " << exfat.why_not();
  Prepare(exfat.path(), false);
  Sweep("exFAT", std::max(1, faults::EnvInt("KSQ_SWEEP_STRIDE", 5)));
}
#endif

void UndoFaults::Sweep(const char* volume, int stride) {
  const auto started = Clock::now();
  int runs = 0, points = 0, incomplete = 0, calls = 0;
  std::array<int, static_cast<int>(os::CallKind::kCount)> by_kind{};
  std::vector<std::string> violations;
  promise::Tree now = reference_;
  for (int n = 1;; n += stride) {
    Reset(now);
    now = v_.converted;
    os::FaultOs faults(os::SystemOs());
    faults.FailNthOfAny(n);
    CommandOutput faulty;
    {
      os::ScopedOs scoped(faults);
      faulty = RunCommandCaptured(faults::UndoArguments(v_.c));
    }
    ++runs;
    if (faults.failures() == 0) {  // the run ended before its Nth call
      calls = faults.total_calls();
      break;
    }
    ++points;
    ++by_kind[static_cast<int>(faults.last_failed())];
    const std::string where =
        "N=" + std::to_string(n) + " (" + os::CallKindName(faults.last_failed()) + ")";
    const promise::Tree after = promise::Snapshot(root_);
    now = after;
    for (const std::string& line : Check(after)) violations.push_back(where + ": " + line);
    const std::vector<std::string> unfinished = Unfinished(after);
    if (unfinished.empty()) continue;
    ++incomplete;
    // A killed conversion's temporary file that stays is removed silently by
    // the next run, as in a conversion.
    const bool only_leftovers =
        std::all_of(unfinished.begin(), unfinished.end(),
                    [](const std::string& line) { return line.find("~kqv") != std::string::npos; });
    if (!only_leftovers && faulty.err.find("(injected)") == std::string::npos)
      violations.push_back(where + ": the undo was left unfinished without a word");
    RunCommandCaptured(faults::UndoArguments(v_.c));
    ++runs;
    const promise::Tree finished = promise::Snapshot(root_);
    now = finished;
    for (const std::string& line : Check(finished))
      violations.push_back(where + ", second run: " + line);
    for (const std::string& line : Unfinished(finished))
      violations.push_back(where + ", second run did not finish the undo: " + line);
    if (violations.size() > 40) break;
  }
  EXPECT_EQ(std::vector<std::string>{}, violations);
  EXPECT_GT(points, 50 / stride);
  std::printf(
      "undo sweep (%s, stride %d): %d system calls in a clean run, %d injection points, %d "
      "runs, %d left the undo unfinished, %zu violations, %.1f s\n  injected by kind:",
      volume, stride, calls, points, runs, incomplete, violations.size(),
      std::chrono::duration<double>(Clock::now() - started).count());
  for (int k = 0; k < static_cast<int>(os::CallKind::kCount); ++k)
    std::printf(" %s %d", os::CallKindName(static_cast<os::CallKind>(k)), by_kind[k]);
  std::printf("\n");
}

#ifndef _WIN32
TEST_F(UndoFaults, KilledAtRandomMomentsLosesNothingAndALaterRunFinishes) {
  KillAndFinish("hard links", faults::EnvInt("KSQ_CRASH_KILLS", 40));
}

TEST_F(UndoFaults, OnAnExfatVolumeKilledAtRandomMomentsLosesNothing) {
  faults::ExfatVolume exfat;
  if (!exfat.mounted()) GTEST_SKIP() << "no exFAT volume here: " << exfat.why_not();
  Prepare(exfat.path(), false);
  KillAndFinish("exFAT", faults::EnvInt("KSQ_CRASH_KILLS", 40));
}

void UndoFaults::KillAndFinish(const char* volume, int kills) {
  faults::AdoptOrphans();
  const unsigned seed = static_cast<unsigned>(faults::EnvInt("KSQ_CRASH_SEED", 1313));
  const auto started = Clock::now();
  auto run_to_the_end = [&] {
    auto start = Clock::now();
    faults::ChildGroup run(faults::KsqconvPath(), faults::UndoArguments(v_.c));
    run.Wait();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  double whole = 1e9;
  for (int i = 0; i < 3; ++i) {
    Materialize();
    whole = std::min(whole, run_to_the_end());
  }
  ASSERT_EQ(std::vector<std::string>{}, Unfinished(promise::Snapshot(root_)));

  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay_us(0, static_cast<long>(whole * 1.1e6));
  int killed = 0, partly = 0;
  std::vector<std::string> violations;
  for (int i = 0; i < kills && violations.size() < 40; ++i) {
    Materialize();
    const long delay = delay_us(random);
    {
      faults::ChildGroup run(faults::KsqconvPath(), faults::UndoArguments(v_.c));
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      killed += run.Kill();
    }
    const std::string where =
        "kill " + std::to_string(i) + " after " + std::to_string(delay) + " us";
    const promise::Tree after = promise::Snapshot(root_);
    for (const std::string& line : Check(after)) violations.push_back(where + ": " + line);
    // Neither the state before nor the end: killed in the middle of the work.
    partly += !promise::Differences(v_.converted, after).empty() && !Unfinished(after).empty();
    run_to_the_end();
    const promise::Tree finished = promise::Snapshot(root_);
    for (const std::string& line : Check(finished))
      violations.push_back(where + ", second run: " + line);
    for (const std::string& line : Unfinished(finished))
      violations.push_back(where + ", second run did not finish the undo: " + line);
  }
  EXPECT_EQ(std::vector<std::string>{}, violations) << "seed " << seed;
  std::printf(
      "undo crash test (%s): %d kills at random moments, %d of them during the run (a whole "
      "undo takes %.1f ms), %d left it half done; %zu violations; seed %u, %.1f s\n",
      volume, kills, killed, whole * 1000, partly, violations.size(), seed,
      std::chrono::duration<double>(Clock::now() - started).count());
}

// A conversion killed at random moments, then undone: every state a killed
// conversion leaves (a backup copy that is a second name or an exact copy of
// the unchanged song file, temporary files, WAV files not yet made) is undone
// to where the collection began, and a second undo changes nothing.
class KilledConversion : public ::testing::Test {
 protected:
  void KillConvertAndUndo(const std::string& base, const char* volume, bool byte_names, int kills);
};

TEST_F(KilledConversion, IsUndoneToWhereTheCollectionBegan) {
  KillConvertAndUndo(faults::ScratchBase(), "hard links", true,
                     faults::EnvInt("KSQ_CRASH_KILLS", 40));
}

TEST_F(KilledConversion, OnAnExfatVolumeIsUndoneToWhereTheCollectionBegan) {
  faults::ExfatVolume exfat;
  if (!exfat.mounted()) GTEST_SKIP() << "no exFAT volume here: " << exfat.why_not();
  KillConvertAndUndo(exfat.path(), "exFAT", false, faults::EnvInt("KSQ_CRASH_KILLS", 20));
}

void KilledConversion::KillConvertAndUndo(const std::string& base, const char* volume,
                                          bool byte_names, int kills) {
  faults::AdoptOrphans();
  const unsigned seed = static_cast<unsigned>(faults::EnvInt("KSQ_CRASH_SEED", 1313));
  const auto started = Clock::now();
  testfs::TempDir dir(base);
  const std::string root = dir / "R";
  auto fresh = [&] {
    if (testfs::Exists(root)) testfs::RemoveTree(root);
    testfs::MakeFolder(root);
    return faults::MakeCollection(root, 0, byte_names);
  };
  const faults::Collection c = fresh();
  const promise::Tree original = promise::Snapshot(root);
  std::vector<std::string> convert = {"--decoder", faults::DecoderPath()};
  convert.insert(convert.end(), c.dropped.begin(), c.dropped.end());
  auto run = [&](const std::vector<std::string>& args) {
    auto start = Clock::now();
    faults::ChildGroup child(faults::KsqconvPath(), args);
    child.Wait();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  double whole = 1e9;
  for (int i = 0; i < 3; ++i) {
    fresh();
    whole = std::min(whole, run(convert));
  }
  run(faults::UndoArguments(c));
  const promise::Tree reference = promise::Snapshot(root);

  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay_us(0, static_cast<long>(whole * 1.1e6));
  int killed = 0, spare_backups = 0;
  std::vector<std::string> violations;
  for (int i = 0; i < kills && violations.size() < 40; ++i) {
    fresh();
    const long delay = delay_us(random);
    {
      faults::ChildGroup child(faults::KsqconvPath(), convert);
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      killed += child.Kill();
    }
    const std::string where =
        "kill " + std::to_string(i) + " after " + std::to_string(delay) + " us";
    const promise::Tree left = promise::Snapshot(root);
    std::set<std::string> ours;
    for (const auto& [path, e] : left) {
      if (!original.count(path) && path.size() > 4 && path.compare(path.size() - 4, 4, ".WAV") == 0)
        ours.insert(path);
      std::string song = path;
      if (!song.empty() && song.back() == '_') {
        song.back() = 'Q';
        auto it = left.find(song);
        spare_backups += !original.count(path) && it != left.end() && it->second.bytes == e.bytes;
      }
    }
    run(faults::UndoArguments(c));
    const promise::Tree undone = promise::Snapshot(root);
    for (const std::string& line : faults::CheckUndo(left, undone, c.dropped_relative, ours))
      violations.push_back(where + ": " + line);
    // Where the fault-free way leaves a WAV file, the killed conversion may
    // not have made it.
    for (const std::string& line : promise::Differences(reference, undone)) {
      if (line.find(".WAV: missing") == std::string::npos)
        violations.push_back(where + ", not undone as without the kill: " + line);
    }
    run(faults::UndoArguments(c));
    for (const std::string& line : promise::Differences(undone, promise::Snapshot(root)))
      violations.push_back(where + ", a second undo changed: " + line);
  }
  EXPECT_EQ(std::vector<std::string>{}, violations) << "seed " << seed;
  std::printf(
      "killed conversion undone (%s): %d kills at random moments, %d of them during the "
      "conversion (a whole one takes %.0f ms), %d spare backup copies left by them; %zu "
      "violations; seed %u, %.1f s\n",
      volume, kills, killed, whole * 1000, spare_backups, violations.size(), seed,
      std::chrono::duration<double>(Clock::now() - started).count());
}
#endif

}  // namespace
