// Several real ksqconv runs at once over one collection, started at random
// moments, some with the whole drop and some with a drop that overlaps it (a
// song folder of it dropped as a collection of its own, and a collection
// again). Afterwards the promise must hold and every file must be as the same
// runs one after another leave it: runs take turns folder by folder, and each
// folder's outcome depends only on how many runs handled it.
//
// KSQ_OVERLAP_ROUNDS (default 4 natively, 2 under Wine) and KSQ_OVERLAP_SEED
// choose the long form (scripts/faults-long).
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
#include "tests/faults/ksqconv_run.h"
#include "tests/support/promise.h"
#include "tests/support/test_fs.h"

namespace {

using Clock = std::chrono::steady_clock;
using testfs::Join;

#ifdef _WIN32
constexpr int kDefaultRounds = 2;
#else
constexpr int kDefaultRounds = 8;
#endif

// Which drop each run of a round makes: false the whole one, true the overlapping one.
using Round = std::vector<bool>;

class Overlap : public ::testing::Test {
 protected:
  void SetUp() override { faults::AdoptOrphans(); }

  faults::Collection Fresh() { return faults::FreshCollection(root_, 6); }
  // A song folder of the first collection, which the overlapping drop makes a
  // collection (so its own sub-folders become song folders), and the second
  // collection, which both drops hold.
  static std::string SongFolderDropped() { return Join("C1", "01"); }
  std::vector<std::string> Args(const faults::Collection& c, bool overlapping) {
    if (!overlapping) return faults::JobArguments(c, faults::DecoderPath());
    return {"--delete-xa", "--decoder", faults::DecoderPath(), Join(root_, SongFolderDropped()),
            c.dropped[1]};
  }
  promise::Rules RulesFor(const faults::Collection& c) {
    promise::Rules rules;
    rules.dropped = c.dropped_relative;
    rules.dropped.push_back(SongFolderDropped());
    return rules;
  }
  // The round's runs one after another; how long the first took.
  double Serial(const Round& round) {
    faults::Collection c = Fresh();
    double first = 0;
    for (bool overlapping : round) {
      auto start = Clock::now();
      faults::ChildGroup(faults::KsqconvPath(), Args(c, overlapping)).Wait();
      if (first == 0) first = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return first;
  }

  testfs::TempDir dir_{faults::ScratchBase()};
  const std::string root_ = dir_ / "R";
};

TEST_F(Overlap, RunsAtOnceKeepThePromiseAndEndAsRunsOneAfterAnother) {
  const int rounds = faults::EnvInt("KSQ_OVERLAP_ROUNDS", kDefaultRounds);
  const unsigned seed = static_cast<unsigned>(faults::EnvInt("KSQ_OVERLAP_SEED", 20240612));
  const auto started = Clock::now();
  const std::vector<Round> kinds = {{false, false, false}, {false, true, false, true}};

  // What each kind of round leaves when its runs go one after another; a
  // third whole run changes nothing, or the comparison would be meaningless.
  const faults::Collection c = Fresh();
  const promise::Tree before = promise::Snapshot(root_);
  std::vector<promise::Tree> serial;
  double whole = 1e9;
  for (const Round& round : kinds) {
    whole = std::min(whole, Serial(round));
    serial.push_back(promise::Snapshot(root_));
  }
  Serial({false, false});
  const promise::Tree twice = promise::Snapshot(root_);
  ASSERT_EQ(std::vector<std::string>{}, promise::Differences(twice, serial[0]));
  Serial({false});
  const promise::Tree once = promise::Snapshot(root_);
  promise::Rules rules = RulesFor(c);
  rules.reference = &once;
  for (const promise::Tree& t : serial)
    ASSERT_EQ(std::vector<std::string>{}, promise::Check(before, t, rules));

  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay_us(0, static_cast<long>(whole * 0.8e6));
  int runs = 0, failed_runs = 0;
  std::vector<std::string> violations;
  for (int r = 0; r < rounds * static_cast<int>(kinds.size()) && violations.size() < 40; ++r) {
    const size_t kind = static_cast<size_t>(r) % kinds.size();
    const Round& round = kinds[kind];
    Fresh();
    std::vector<long> delays;
    for (size_t i = 0; i < round.size(); ++i) delays.push_back(delay_us(random));
    std::vector<std::unique_ptr<faults::ChildGroup>> started_runs(round.size());
    std::vector<size_t> order(round.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return delays[a] < delays[b]; });
    const auto t0 = Clock::now();
    for (size_t i : order) {
      std::this_thread::sleep_until(t0 + std::chrono::microseconds(delays[i]));
      started_runs[i] =
          std::make_unique<faults::ChildGroup>(faults::KsqconvPath(), Args(c, round[i]));
    }
    std::string where = "round " + std::to_string(r) + " (starts at";
    for (long d : delays) where += " " + std::to_string(d / 1000) + " ms";
    where += ")";
    for (auto& run : started_runs) {
      int status = run->Wait();
      ++runs;
      // Each run ends as a serial one may: 0, or 1 for what it could not do.
      if (status != 0 && status != 1) {
        ++failed_runs;
        violations.push_back(where + ": a run ended with status " + std::to_string(status));
      }
    }
    const promise::Tree after = promise::Snapshot(root_);
    for (const std::string& line : promise::Check(before, after, rules))
      violations.push_back(where + ": " + line);
    for (const std::string& line : promise::Differences(serial[kind], after))
      violations.push_back(where + ", unlike the runs one after another: " + line);
  }
  EXPECT_EQ(std::vector<std::string>{}, violations) << "seed " << seed;
  std::printf(
      "overlap test: %d runs in %d rounds of 3 or 4 at once, started within %.0f ms (a whole "
      "run takes %.0f ms); %d ended abnormally; %zu violations; seed %u, %.1f s\n",
      runs, rounds * static_cast<int>(kinds.size()), whole * 800, whole * 1000, failed_runs,
      violations.size(), seed, std::chrono::duration<double>(Clock::now() - started).count());
}

}  // namespace
