#include "xa/batch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <utility>
#include <vector>

#include "platform/fault_os.h"
#include "tests/support/test_fs.h"
#include "xa/test_util.h"

namespace {

using xa::testing::FileKind;

// A run over a folder of songs, with the decodes and flushes on threads of
// their own, in which any one call fails: every WAV is complete or absent,
// no temporary file is left, and the counts say which.
TEST(RunJobs, AFailedCallAnywhereCostsAtMostItsOwnFile) {
  testfs::TempDir dir;
  const int kSongs = 5;
  std::vector<xa::Job> jobs;
  std::vector<std::vector<int16_t>> expected;
  for (int i = 0; i < kSongs; ++i) {
    xa::testing::StreamOptions o;
    // Songs of one round and of several, so that writes overlap decoding.
    const xatest::Fixture f = xatest::MakeFixture(o, i % 2 ? 4.0 : 0.5, 300.0 + 70 * i);
    const std::string name = "S" + std::to_string(i);
    testfs::WriteBytes(dir / (name + ".XA"),
                       xa::testing::WriteXaFile(FileKind::kRaw2352, f.sectors));
    jobs.push_back({dir / (name + ".XA"), dir / (name + ".WAV")});
    expected.push_back(f.expected);
  }
  // Two decodes with processors to spare and every file helped: a writing
  // thread and split rounds beside each decode.
  xa::RunPlan plan;
  plan.decodes = 2;
  plan.processors = 16;
  plan.decode_bytes = 0;
  plan.helped_bytes = 0;
  os::FaultOs faults(os::SystemOs());
  os::ScopedOs scope(faults);
  xa::Console console([](os::Stream, const std::string&) { return true; });
  ASSERT_EQ(kSongs, xa::RunJobs(jobs, plan, console).decoded);
  // Calls are taken kind by kind: the threads interleave them in another
  // order each run, so "the nth call of any kind" would not reach every kind.
  std::vector<std::pair<os::CallKind, int>> sweep;
  for (int k = 0; k < static_cast<int>(os::CallKind::kCount); ++k) {
    const auto kind = static_cast<os::CallKind>(k);
    for (int n = 1; n <= faults.calls(kind); ++n) sweep.emplace_back(kind, n);
  }
  std::set<os::CallKind> failed;
  for (const auto& [kind, n] : sweep) {
    for (const xa::Job& job : jobs) std::remove(job.wav_path.c_str());  // a fresh start
    faults.Reset();
    faults.FailNth(kind, n);
    const xa::RunCounts counts = xa::RunJobs(jobs, plan, console);
    EXPECT_EQ(1, faults.failures()) << os::CallKindName(kind) << " call " << n;
    failed.insert(faults.last_failed());
    int wavs = 0;
    for (int i = 0; i < kSongs; ++i) {
      if (!testfs::Exists(jobs[i].wav_path)) continue;
      ++wavs;
      EXPECT_EQ(expected[i], xatest::WavSamples(testfs::ReadBytes(jobs[i].wav_path)))
          << "call " << n << ", song " << i;
    }
    EXPECT_EQ(wavs, counts.decoded) << "call " << n;
    EXPECT_EQ(kSongs - wavs, counts.failed) << "call " << n;
    EXPECT_LE(kSongs - 1, wavs) << "call " << n;
    EXPECT_EQ(static_cast<size_t>(kSongs + wavs), testfs::List(dir.path()).size()) << "call " << n;
  }
  for (os::CallKind kind : {os::CallKind::kOpen, os::CallKind::kCreate, os::CallKind::kWrite,
                            os::CallKind::kFlush, os::CallKind::kRename})
    EXPECT_TRUE(failed.count(kind)) << "no " << os::CallKindName(kind) << " call failed";
}

// However the run spreads its files over threads (one processor or many,
// more files than decodes or fewer, each file's own threads or none), every
// WAV holds the same bytes, the decode of its file, and nothing else is left.
TEST(RunJobs, AnySpreadOverThreadsWritesTheSameFiles) {
  testfs::TempDir dir;
  std::vector<xa::Job> jobs;
  std::vector<std::vector<int16_t>> expected;
  // Files of one round and of several; the longest is split into parts.
  for (double seconds : {0.5, 10.0, 1.0, 3.0, 0.25}) {
    const xatest::Fixture f =
        xatest::MakeFixture(xa::testing::StreamOptions(), seconds, 200.0 + 100 * jobs.size());
    const std::string name = "S" + std::to_string(jobs.size());
    testfs::WriteBytes(dir / (name + ".XA"),
                       xa::testing::WriteXaFile(FileKind::kRaw2352, f.sectors));
    jobs.push_back({dir / (name + ".XA"), dir / (name + ".WAV")});
    expected.push_back(f.expected);
  }
  struct Case {
    int decodes;
    unsigned processors;
    bool by_size;  // threads as the files' sizes pay for; else all the plan allows
  };
  const Case cases[] = {
      {1, 1, true},    {4, 1, false},  {2, 2, false},  {16, 16, true},
      {16, 16, false}, {3, 64, false}, {64, 3, false},
  };
  xa::Console console([](os::Stream, const std::string&) { return true; });
  std::vector<std::string> first;
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.decodes) + " decodes, " +
                              std::to_string(c.processors) + " processors" +
                              (c.by_size ? ", by size" : "");
    for (const xa::Job& job : jobs) std::remove(job.wav_path.c_str());
    xa::RunPlan plan;
    plan.decodes = c.decodes;
    plan.processors = c.processors;
    if (!c.by_size) plan.decode_bytes = plan.helped_bytes = 0;
    const xa::RunCounts counts = xa::RunJobs(jobs, plan, console);
    EXPECT_EQ(static_cast<int>(jobs.size()), counts.decoded) << label;
    EXPECT_EQ(0, counts.failed + counts.lossy + counts.kept) << label;
    EXPECT_EQ(2 * jobs.size(), testfs::List(dir.path()).size()) << label;
    std::vector<std::string> wavs;
    for (const xa::Job& job : jobs) wavs.push_back(testfs::ReadBytes(job.wav_path));
    if (first.empty()) {
      first = wavs;
      for (size_t i = 0; i < jobs.size(); ++i)
        EXPECT_EQ(expected[i], xatest::WavSamples(wavs[i])) << label << ", file " << i;
    }
    for (size_t i = 0; i < jobs.size(); ++i)
      EXPECT_TRUE(first[i] == wavs[i]) << label << ", file " << i;
  }
}

// A WAV path is refused when its temporary file's name or whole path would
// pass what the system takes; nothing is looked at on the disk.
TEST(CheckOutputName, RefusesWhereTheTemporaryNameOrPathWouldNotFit) {
  const std::string sep(1, os::kSeparator);
  // Folders of 100 bytes each up to `bytes`, then a name of `name` bytes.
  auto path = [&](size_t bytes, size_t name) {
    std::string p;
    while (p.size() + 101 + name + 2 <= bytes) p += std::string(100, 'd') + sep;
    p += std::string(bytes - p.size() - name - 1, 'e') + sep;
    return p + std::string(name - 4, 'n') + ".WAV";
  };
  struct Case {
    std::string wav_path;
    const char* refused;  // what the reason says, or null
  };
  const Case cases[] = {
      {path(xa::MaxOutputPathBytes(), 40), nullptr},
      {path(xa::MaxOutputPathBytes() + 1, 40), "the path of "},
      {path(xa::MaxOutputNameBytes() + 2, xa::MaxOutputNameBytes()), nullptr},
      {path(xa::MaxOutputNameBytes() + 3, xa::MaxOutputNameBytes() + 1), "the name of "},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(c.refused == nullptr, xa::CheckOutputName(c.wav_path, &err)) << c.wav_path.size();
    if (c.refused) {
      EXPECT_EQ(0u, err.find(c.refused)) << err;
    }
  }
}

}  // namespace
