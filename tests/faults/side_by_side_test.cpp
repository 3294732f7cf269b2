// Song folders side by side (-j N) against one after another (-j 1): the same
// log, line for line, the same exit status and the same files, for the job,
// a drop naming the same collection twice, a dry run and an undo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/testing/command_capture.h"
#include "tests/faults/collection.h"
#include "tests/faults/ksqconv_run.h"
#include "tests/support/promise.h"
#include "tests/support/test_fs.h"

namespace {

struct Outcome {
  CommandOutput output;
  promise::Tree tree;
};

TEST(SideBySide, FoldersAtOnceLogAndLeaveWhatOneAfterAnotherDoes) {
  testfs::TempDir dir(faults::ScratchBase());
  const std::string root = dir / "R";
  auto fresh = [&] {
    if (testfs::Exists(root)) testfs::RemoveTree(root);
    testfs::MakeFolder(root);
    // Song folders enough for many in flight at once.
    return faults::MakeCollection(root, 12);
  };
  const faults::Collection c = fresh();
  const std::string decoder = faults::DecoderPath();
  std::vector<std::string> twice = faults::JobArguments(c, decoder);
  twice.insert(twice.end(), c.dropped.begin(), c.dropped.end());
  std::vector<std::string> convert = {"--decoder", decoder}, undo = {"--undo"},
                           dry_run = {"--dry-run", "--delete-xa"};
  for (std::vector<std::string>* args : {&convert, &undo, &dry_run})
    args->insert(args->end(), c.dropped.begin(), c.dropped.end());
  struct Case {
    const char* name;
    std::vector<std::string> first;  // run one folder after another before, if any
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"the job", {}, faults::JobArguments(c, decoder)},
      {"the collection dropped twice", {}, twice},
      {"a dry run after a job", faults::JobArguments(c, decoder), dry_run},
      {"an undo", convert, undo},
  };
  for (const Case& k : cases) {
    auto run = [&](const char* jobs) {
      fresh();
      if (!k.first.empty()) {
        std::vector<std::string> first = {"-j", "1"};
        first.insert(first.end(), k.first.begin(), k.first.end());
        RunCommandCaptured(first);
      }
      std::vector<std::string> args = {"-j", jobs};
      args.insert(args.end(), k.args.begin(), k.args.end());
      Outcome o;
      o.output = RunCommandCaptured(args);
      o.tree = promise::Snapshot(root);
      return o;
    };
    const Outcome one = run("1");
    for (const char* jobs : {"2", "16"}) {
      const Outcome many = run(jobs);
      EXPECT_EQ(one.output.status, many.output.status) << k.name << " -j " << jobs;
      EXPECT_EQ(one.output.out, many.output.out) << k.name << " -j " << jobs;
      EXPECT_EQ(one.output.err, many.output.err) << k.name << " -j " << jobs;
      EXPECT_EQ(std::vector<std::string>{}, promise::Differences(one.tree, many.tree))
          << k.name << " -j " << jobs;
    }
  }
}

}  // namespace
