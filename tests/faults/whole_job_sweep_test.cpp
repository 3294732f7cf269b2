// The whole job under faults: ksqconv's command, with the clean-up asked for,
// runs over a varied collection once for every point at which an operating-
// system call can fail (the Nth call of any kind, N = 1, 2, ... until a run
// ends before its Nth call). After each run the promise must hold; a second,
// fault-free run must then finish the job exactly as a run without faults does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/testing/command_capture.h"
#include "platform/fault_os.h"
#include "platform/os.h"
#include "tests/faults/collection.h"
#ifndef _WIN32
#include "tests/faults/exfat_volume.h"
#endif
#include "tests/faults/ksqconv_run.h"
#include "tests/support/promise.h"
#include "tests/support/test_fs.h"

namespace {

using faults::Collection;

class WholeJobSweep : public ::testing::Test {
 protected:
  // A fresh copy of the collection at the same place.
  Collection Fresh() { return faults::FreshCollection(root_, scale_, byte_names_); }
  // A run over `os`, which refuses hard links where the volume is to.
  CommandOutput Run(const Collection& c, os::FaultOs& os) {
    os.RefuseHardLinks(refuse_links_);
    os::ScopedOs scoped(os);
    return RunCommandCaptured(faults::JobArguments(c, faults::DecoderPath()));
  }
  CommandOutput Run(const Collection& c) {
    os::FaultOs volume(os::SystemOs());
    return Run(c, volume);
  }
  // The sweep, in `base` (a scratch folder of its own is made there).
  // Every `stride`th injection point only where runs are slow.
  void Sweep(const std::string& base, const char* volume, int stride = 1);

  // KSQ_SWEEP_SCALE adds song folders (scripts/faults-long).
  const int scale_ = std::getenv("KSQ_SWEEP_SCALE") ? std::atoi(std::getenv("KSQ_SWEEP_SCALE")) : 0;
  std::string root_;
  bool refuse_links_ = false;
  bool byte_names_ = true;
};

// Where runs are slow, every `fallback`th injection point; KSQ_SWEEP_STRIDE=1
// (scripts/faults-long) takes them all.
int SampleStride(int fallback) {
  const char* stride = std::getenv("KSQ_SWEEP_STRIDE");
  return stride && *stride ? std::max(1, std::atoi(stride)) : fallback;
}

TEST_F(WholeJobSweep, EveryInjectionPointKeepsThePromiseAndALaterRunFinishes) {
  Sweep(faults::ScratchBase(), "hard links");
}

// The way without hard links (FAT, exFAT, many network shares; a file of
// another owner under protected_hardlinks): the backup copy is a copy. Under
// Wine a sample (the rewrite's own test fails its every call there).
TEST_F(WholeJobSweep, WithoutHardLinksTooEveryInjectionPointKeepsThePromise) {
  refuse_links_ = true;
#ifdef _WIN32
  Sweep(faults::ScratchBase(), "hard links refused", SampleStride(4));
#else
  Sweep(faults::ScratchBase(), "hard links refused");
#endif
}

#ifndef _WIN32
// A real exFAT volume: no hard links, and no rename that refuses to replace.
// Through FUSE a run takes several times as long: a sample of the points.
TEST_F(WholeJobSweep, OnAnExfatVolumeInjectedFaultsKeepThePromise) {
  faults::ExfatVolume exfat;
  if (!exfat.mounted()) GTEST_SKIP() << "no exFAT volume here: " << exfat.why_not();
  byte_names_ = false;
  Sweep(exfat.path(), "exFAT", SampleStride(5));
}
#endif

void WholeJobSweep::Sweep(const std::string& base, const char* volume, int stride) {
  const auto started = std::chrono::steady_clock::now();
  testfs::TempDir dir(base);
  root_ = dir / "R";
  Collection c = Fresh();
  const promise::Tree before = promise::Snapshot(root_);

  // The job without faults: what every later run must arrive at.
  os::FaultOs counter(os::SystemOs());
  CommandOutput clean = Run(c, counter);
  const promise::Tree reference = promise::Snapshot(root_);
  promise::Rules rules;
  rules.dropped = c.dropped_relative;
  ASSERT_EQ(std::vector<std::string>{}, promise::Check(before, reference, rules)) << clean.err;
  faults::ExpectJobDone(c, before, reference);
  // The older backup copy, the failing decode and the file in the drop.
  EXPECT_EQ(kExitFailed, clean.status);
  const int calls = counter.total_calls();
  ASSERT_GT(calls, 100);
  // A second run may do a little more: where the decoder failed on one file,
  // the XA files it did decode go now.
  Run(c);
  const promise::Tree again = promise::Snapshot(root_);
  ASSERT_EQ(std::vector<std::string>{}, promise::Check(before, again, rules));
  rules.reference = &reference;

  int runs = 1, points = 0, incomplete = 0;
  std::array<int, static_cast<int>(os::CallKind::kCount)> by_kind{};
  std::vector<std::string> violations;
  for (int n = 1;; n += stride) {
    Fresh();
    os::FaultOs faults(os::SystemOs());
    faults.FailNthOfAny(n);
    CommandOutput faulty = Run(c, faults);
    ++runs;
    if (faults.failures() == 0) break;  // the run ended before its Nth call
    ++points;
    ++by_kind[static_cast<int>(faults.last_failed())];
    const std::string where =
        "N=" + std::to_string(n) + " (" + os::CallKindName(faults.last_failed()) + ")";

    const promise::Tree after = promise::Snapshot(root_);
    for (const std::string& line : promise::Check(before, after, rules))
      violations.push_back(where + ": " + line);
    // A job left undone must say so. A job done needs no second run: that
    // would only repeat the fault-free second run above.
    if (promise::Differences(reference, after).empty()) continue;
    ++incomplete;
    if (faulty.err.find("(injected)") == std::string::npos)
      violations.push_back(where + ": the job was left undone without a word");

    CommandOutput second = Run(c);
    ++runs;
    const promise::Tree finished = promise::Snapshot(root_);
    for (const std::string& line : promise::Check(before, finished, rules))
      violations.push_back(where + ", second run: " + line);
    for (const std::string& line : faults::Unfinished(c, reference, again, finished))
      violations.push_back(where + ", second run did not finish the job: " + line);
    if (violations.size() > 40) break;
  }
  EXPECT_EQ(std::vector<std::string>{}, violations);

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "whole-job sweep (%s): %d system calls in a clean run, %d injection points, %d runs, "
      "%d left the job undone, %zu violations, %.1f s\n  injected by kind:",
      volume, calls, points, runs, incomplete, violations.size(), seconds);
  for (int k = 0; k < static_cast<int>(os::CallKind::kCount); ++k)
    std::printf(" %s %d", os::CallKindName(static_cast<os::CallKind>(k)), by_kind[k]);
  std::printf("\n");
}

}  // namespace
