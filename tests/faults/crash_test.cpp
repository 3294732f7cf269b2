// ksqconv killed at random moments: the real program, natively, with its
// decoder, killed with SIGKILL as a whole process group over a collection.
// After each kill only what an interrupted run may leave is allowed; a second
// run must then finish the job, leaving nothing of the killed run behind.
//
// KSQ_CRASH_KILLS (default 40), KSQ_CRASH_SCALE (song folders added, default
// 2) and KSQ_CRASH_SEED choose the long form (scripts/faults-long).
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/child_group.h"
#include "tests/faults/collection.h"
#include "tests/faults/exfat_volume.h"
#include "tests/faults/ksqconv_run.h"
#include "tests/support/promise.h"
#include "tests/support/test_fs.h"

namespace {

using Clock = std::chrono::steady_clock;

class Crash : public ::testing::Test {
 protected:
  void SetUp() override { faults::AdoptOrphans(); }

  faults::Collection Fresh() { return faults::FreshCollection(root_, scale_, byte_names_); }
  std::vector<std::string> Args(const faults::Collection& c) {
    return faults::JobArguments(c, faults::DecoderPath());
  }
  // One whole run of the real program; how long it took.
  double RunToTheEnd(const faults::Collection& c) {
    auto start = Clock::now();
    faults::ChildGroup run(faults::KsqconvPath(), Args(c));
    run.Wait();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  // A whole run after the killed ones: what it leaves keeps the promises to
  // what was there `before` and is the job done once or twice; each line that
  // is not goes to `violations`, after `who`.
  void FinishLater(const faults::Collection& c, const promise::Tree& before,
                   const promise::Tree& once, const promise::Tree& twice,
                   const promise::Rules& rules, const std::string& who,
                   std::vector<std::string>* violations) {
    RunToTheEnd(c);
    const promise::Tree finished = promise::Snapshot(root_);
    for (const std::string& line : promise::Check(before, finished, rules))
      violations->push_back(who + ": " + line);
    for (const std::string& line : faults::Unfinished(c, once, twice, finished))
      violations->push_back(who + " did not finish the job: " + line);
  }

  // The kills, in a scratch folder of its own under `base`.
  void KillAndFinish(const std::string& base, const char* volume, int kills);

  const int scale_ = faults::EnvInt("KSQ_CRASH_SCALE", 2);
  testfs::TempDir dir_{faults::ScratchBase()};
  std::string root_ = dir_ / "R";
  bool byte_names_ = true;
};

TEST_F(Crash, KilledAtRandomMomentsLosesNothingAndALaterRunFinishes) {
  KillAndFinish(faults::ScratchBase(), "hard links", faults::EnvInt("KSQ_CRASH_KILLS", 40));
}

// No hard links and no rename that refuses to replace: the backup copy is a
// copy, put in place before the new content is.
TEST_F(Crash, OnAnExfatVolumeKilledAtRandomMomentsLosesNothing) {
  faults::ExfatVolume exfat;
  if (!exfat.mounted()) GTEST_SKIP() << "no exFAT volume here: " << exfat.why_not();
  byte_names_ = false;
  KillAndFinish(exfat.path(), "exFAT", faults::EnvInt("KSQ_CRASH_KILLS", 40));
}

void Crash::KillAndFinish(const std::string& base, const char* volume, int kills) {
  const unsigned seed = static_cast<unsigned>(faults::EnvInt("KSQ_CRASH_SEED", 20240611));
  const auto started = Clock::now();
  testfs::TempDir dir(base);
  root_ = dir / "R";

  // The shortest of a few whole runs bounds the moments to kill at.
  double whole = 1e9;
  for (int i = 0; i < 3; ++i) {
    whole = std::min(whole, RunToTheEnd(Fresh()));
  }
  faults::Collection c = Fresh();
  const promise::Tree before = promise::Snapshot(root_);
  RunToTheEnd(c);
  const promise::Tree once = promise::Snapshot(root_);
  promise::Rules rules;
  rules.dropped = c.dropped_relative;
  ASSERT_EQ(std::vector<std::string>{}, promise::Check(before, once, rules));
  faults::ExpectJobDone(c, before, once);
  RunToTheEnd(c);
  const promise::Tree twice = promise::Snapshot(root_);
  rules.reference = &once;
  promise::Rules interrupted = rules;
  interrupted.interrupted = true;

  // The kill moments follow what the runs are seen to take: a kill that found
  // the run ended shrinks the window, one that found nothing changed yet widens
  // it. Kills go on until enough of them cut a run in the middle of the job, so
  // that a loaded machine (runs slower or faster than measured) costs attempts,
  // never the proof.
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  double window_us = whole * 1.1e6;
  const int wanted_mid_job = std::max(1, kills / 2);
  const int most_attempts = kills * 5;
  int attempts = 0, killed = 0, mid_job = 0, left_link = 0, left_rewrite_temp = 0,
      left_decoder_temp = 0;
  std::vector<std::string> violations;
  for (; attempts < most_attempts && violations.size() < 40 &&
         (attempts < kills || mid_job < wanted_mid_job);
       ++attempts) {
    Fresh();
    const long delay = static_cast<long>(share(random) * window_us);
    bool was_running;
    {
      faults::ChildGroup run(faults::KsqconvPath(), Args(c));
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      was_running = run.Kill();
    }
    killed += was_running;
    const std::string where =
        "kill " + std::to_string(attempts) + " after " + std::to_string(delay) + " us";
    const promise::Tree after = promise::Snapshot(root_);
    // Neither the collection as it was nor the finished job: the kill cut a run short.
    const bool untouched = promise::Differences(before, after).empty();
    const bool in_middle = !untouched && !promise::Differences(once, after).empty();
    mid_job += in_middle;
    if (!was_running)
      window_us = std::max(1000.0, std::min(window_us, delay * 1.1));
    else if (untouched)
      window_us *= 1.1;
    for (const std::string& line : promise::Check(before, after, interrupted))
      violations.push_back(where + ": " + line);
    for (const std::string& line : promise::Check(before, after, rules)) {
      if (line.find("backup copy made") != std::string::npos)
        ++left_link;
      else if (line.find("~kqv") != std::string::npos)
        ++left_rewrite_temp;
      else if (line.find(".tmp") != std::string::npos)
        ++left_decoder_temp;
    }

    FinishLater(c, before, once, twice, rules, where + ", second run", &violations);
  }
  EXPECT_EQ(std::vector<std::string>{}, violations) << "seed " << seed;
  // Only a program that does its whole job before any kill can land misses this.
  EXPECT_GE(mid_job, wanted_mid_job) << "seed " << seed << ", " << attempts << " kills";
  std::printf(
      "crash test (%s): %d kills at random moments, %d of them during the run and %d in the "
      "middle of the job (a whole run takes %.0f ms, kills fell within %.0f ms at the end); left "
      "behind: %d unfinished backup copies, %d rewrite and %d decoder temporary files; %zu "
      "violations; seed %u, %.1f s\n",
      volume, attempts, killed, mid_job, whole * 1000, window_us / 1000, left_link,
      left_rewrite_temp, left_decoder_temp, violations.size(), seed,
      std::chrono::duration<double>(Clock::now() - started).count());
}

// Runs at work side by side while some of them are killed: a killed run's
// folder goes on to the next run at once, and what it left is finished there
// or by a later run.
TEST_F(Crash, RunsKilledWhileOthersGoOnLoseNothing) {
  const int rounds = faults::EnvInt("KSQ_CRASH_OVERLAP_ROUNDS", 12);
  const unsigned seed = static_cast<unsigned>(faults::EnvInt("KSQ_CRASH_SEED", 20240611));
  const auto started = Clock::now();

  double whole = 1e9;
  for (int i = 0; i < 3; ++i) whole = std::min(whole, RunToTheEnd(Fresh()));
  faults::Collection c = Fresh();
  const promise::Tree before = promise::Snapshot(root_);
  RunToTheEnd(c);
  const promise::Tree once = promise::Snapshot(root_);
  RunToTheEnd(c);
  const promise::Tree twice = promise::Snapshot(root_);
  promise::Rules rules;
  rules.dropped = c.dropped_relative;
  rules.reference = &once;
  promise::Rules interrupted = rules;
  interrupted.interrupted = true;

  constexpr size_t kRuns = 3;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  // As above, the moments follow what is seen: a kill that found its run
  // ended shortens the lives, and rounds go on until enough kills hit runs at
  // work, however loaded the machine.
  double life_window_us = whole * 1.2e6;
  const int wanted_at_work = std::max(1, rounds / 2);
  int r = 0, runs = 0, kills = 0, killed_at_work = 0;
  std::vector<std::string> violations;
  for (;
       r < rounds * 4 && violations.size() < 40 && (r < rounds || killed_at_work < wanted_at_work);
       ++r) {
    Fresh();
    // Each run starts at some moment; one or two of them are killed a while later.
    struct Event {
      long at_us;
      size_t run;
      bool kill;
    };
    std::vector<Event> events;
    const size_t to_kill = 1 + static_cast<size_t>(random() % 2);
    for (size_t i = 0; i < kRuns; ++i) {
      const long start = static_cast<long>(share(random) * whole * 0.5e6);
      events.push_back({start, i, false});
      const long life = static_cast<long>(share(random) * life_window_us);
      if (i < to_kill) events.push_back({start + life, i, true});
    }
    std::sort(events.begin(), events.end(),
              [](const Event& a, const Event& b) { return a.at_us < b.at_us; });
    std::vector<std::unique_ptr<faults::ChildGroup>> group(kRuns);
    const auto t0 = Clock::now();
    std::string where = "round " + std::to_string(r) + " (";
    for (const Event& e : events) {
      std::this_thread::sleep_until(t0 + std::chrono::microseconds(e.at_us));
      where += std::string(e.kill ? " kill " : " start ") + std::to_string(e.run) + " at " +
               std::to_string(e.at_us / 1000) + " ms";
      if (!e.kill) {
        group[e.run] = std::make_unique<faults::ChildGroup>(faults::KsqconvPath(), Args(c));
        ++runs;
      } else {
        const bool at_work = group[e.run]->Kill();
        killed_at_work += at_work;
        ++kills;
        if (!at_work) life_window_us = std::max(1000.0, life_window_us * 0.8);
      }
    }
    where += ")";
    for (size_t i = to_kill; i < kRuns; ++i) group[i]->Wait();
    const promise::Tree after = promise::Snapshot(root_);
    for (const std::string& line : promise::Check(before, after, interrupted))
      violations.push_back(where + ": " + line);

    FinishLater(c, before, once, twice, rules, where + ", a later run", &violations);
  }
  EXPECT_EQ(std::vector<std::string>{}, violations) << "seed " << seed;
  EXPECT_GE(killed_at_work, wanted_at_work) << "seed " << seed << ", " << r << " rounds";
  std::printf(
      "crash test with runs side by side: %d runs in %d rounds of %zu at once, %d killed (%d "
      "of them at work) while the others went on; %zu violations; seed %u, %.1f s\n",
      runs, r, kRuns, kills, killed_at_work, violations.size(), seed,
      std::chrono::duration<double>(Clock::now() - started).count());
}

}  // namespace

#endif  // _WIN32
