/*
 * Runs the command inside the test process, argument parsing included, and checks its exit status,
 * its two output texts and the files it leaves on disk. The fixture builds a fresh collection of
 * two song folders for each test and arms a fake decoder, which stands in for the real one and
 * records its runs in a file. A test may arm the decoder again so that it leaves chosen XA files
 * undecoded, or put a fault-injecting system layer under the command. One test changes the
 * process's working folder, so it has to return before it ends.
 */
#include "cli/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/wording_en.h"
#include "cli/testing/command_capture.h"
#include "platform/fault_os.h"
#include "platform/os.h"
#include "tests/support/fake_decoder.h"
#include "tests/support/test_fs.h"
#include "xa/testing/xa_encoder.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

KSQ_FAKE_DECODER_HOOK;

namespace {

using testfs::Join;

using Output = CommandOutput;

// `args` leaves out the program's name, which RunCommandCaptured puts first. Progress display is
// off in these runs, and the command runs in this process, so a ScopedOs set up by a test applies
// to it.
Output Ksqconv(const std::vector<std::string>& args) { return RunCommandCaptured(args); }

// Two folders rather than one, so that the tests see counts above 1 and can treat one folder
// differently from the other.
class Command : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = Join(scratch_.path(), "runs.txt");
    // Armed before any command runs; a test that needs another behaviour calls Arm again, and
    // TearDown disarms whichever came last.
    fakedecoder::Arm({record_, 0, true, ""});
    coll_ = dir_ / "coll";
    testfs::MakeFolder(coll_);
    for (const char* name : {"1", "2"}) {
      testfs::MakeFolder(Join(coll_, name));
      testfs::WriteBytes(Join(Join(coll_, name), "SONG.KSQ"), "#WAV01 drum.XA\n");
      testfs::WriteBytes(Join(Join(coll_, name), "drum.XA"),
                         xa::testing::WriteXaFile(
                             xa::testing::FileKind::kRaw2352,
                             xa::testing::EncodeStream({}, std::vector<int16_t>(4032), nullptr)));
    }
  }
  void TearDown() override { fakedecoder::Disarm(); }

  // The decoder's record goes to `scratch_`, apart from `dir_`, so it never shows up among the
  // collection's files.
  testfs::TempDir dir_, scratch_;
  std::string record_, coll_;
};

TEST_F(Command, LogsTheTreeOnStdoutAndDeletesDecodedXaFiles) {
  Output o = Ksqconv({"--delete-xa", "--decoder", fakedecoder::Program(), coll_});
  EXPECT_EQ(kExitOk, o.status) << o.err;
  // Search order is the system's: compare the lines as a set.
  std::string a = "  " + Join(Join(coll_, "1"), "SONG.KSQ") + "\n";
  // With two folders there are just two possible orders, so both whole texts are compared; a
  // missing, doubled or extra line still fails.
  std::string b = "  " + Join(Join(coll_, "2"), "SONG.KSQ") + "\n";
  EXPECT_TRUE(o.out == coll_ + "\n" + a + b || o.out == coll_ + "\n" + b + a) << o.out;
  EXPECT_EQ("ksqconv: 2 song files converted, 2 decoder runs, 2 XA files deleted\n", o.err);
  EXPECT_EQ((std::vector<std::string>{"SONG.KSQ", "SONG.KS_", "drum.WAV"}),
            testfs::List(Join(coll_, "1")));
}

TEST_F(Command, ExitStatusSaysWhatWentWrong) {
  std::string decoder = fakedecoder::Program();
  std::string file = Join(coll_, "1") + os::kSeparator + "SONG.KSQ";
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err_has;
  };
  // The status tells how far a run got: kExitUsage rows stop in parsing or in the decoder lookup,
  // kExitFailed rows reach the walk. A dry run skips the lookup, so the `file` row needs no
  // --decoder, while the "gone" row needs a working one to get past it. --help also ends parsing
  // by an exception, but with CLI11's status 0, which becomes kExitOk. The "1 to 128" text follows
  // kMaxJobs and changes with it.
  const Case cases[] = {
      {{"--help"}, kExitOk, ""},
      {{}, kExitUsage, "FOLDER is required"},
      {{"--bogus", coll_}, kExitUsage, "--bogus"},
      {{"--decoder", Join(dir_.path(), "none"), coll_}, kExitUsage, "the decoder is missing"},
      {{"--decoder", coll_, coll_}, kExitUsage, "the decoder is missing"},  // a folder
      {{"--dry-run", file}, kExitFailed, "is not a folder"},
      {{"--decoder", decoder, Join(dir_.path(), "gone")}, kExitFailed, "cannot be read"},
      {{"--undo", "--delete-xa", coll_}, kExitUsage, "excludes"},
      {{"--undo", "--decoder", decoder, coll_}, kExitUsage, "excludes"},
      {{"-j", "0", "--decoder", decoder, coll_},
       kExitUsage,
       "--jobs: Value 0 not in range 1 to 128"},
      {{"-j", "x", "--undo", coll_}, kExitUsage, "--jobs: Value x not in range"},
      // The undo needs no decoder, and finds nothing to undo here.
      {{"--undo", "--dry-run", coll_}, kExitOk, "0 song files would be restored"},
      {{"--undo", coll_}, kExitOk, "0 song files restored, 0 WAV files removed"},
  };
  for (const Case& c : cases) {
    Output o = Ksqconv(c.args);
    EXPECT_EQ(c.status, o.status) << c.args.size() << o.err;
    EXPECT_NE(std::string::npos, o.err.find(c.err_has)) << o.err;
  }
  EXPECT_NE(std::string::npos, Ksqconv({"--help"}).out.find("--delete-xa"));
  EXPECT_NE(std::string::npos, Ksqconv({"--help"}).out.find("--undo"));
  EXPECT_NE(std::string::npos, Ksqconv({"--help"}).out.find("-j,--jobs"));
  // Holds only where the build defines KSQ_VERSION as 1.0.0; without a definition the command
  // prints "ksqconv unknown".
  EXPECT_EQ("ksqconv 1.0.0\n", Ksqconv({"--version"}).out);
  // None of that touched the collection.
  EXPECT_EQ((std::vector<std::string>{"SONG.KSQ", "drum.XA"}), testfs::List(Join(coll_, "1")));
}

// A decoder that is there but cannot be looked at is not reported as missing.
TEST_F(Command, ADecoderThatCannotBeQueriedIsNotCalledMissing) {
  os::FaultOs faults(os::SystemOs());
  os::ScopedOs scope(faults);
  // The first attribute query has to be the one for the decoder: RunCommand looks at it before it
  // walks any folder. A query added ahead of it would take the fault instead, and this test would
  // no longer reach the message it checks.
  faults.FailNth(os::CallKind::kAttributes, 1);
  Output o = Ksqconv({"--decoder", fakedecoder::Program(), coll_});
  EXPECT_EQ(kExitUsage, o.status);
  EXPECT_EQ(std::string::npos, o.err.find("missing")) << o.err;
  EXPECT_NE(std::string::npos, o.err.find("cannot look at the decoder")) << o.err;
  EXPECT_NE(std::string::npos, o.err.find("(injected)")) << o.err;
}

TEST_F(Command, FailedDecoderKeepsXaFilesAndFailsTheRun) {
  // Replaces the arming of SetUp. With no drum.WAV made, the clean-up must keep drum.XA, and a
  // kept XA file alone is enough for kExitFailed.
  fakedecoder::Arm({record_, 0, true, "drum"});  // decodes nothing
  Output o = Ksqconv({"--delete-xa", "--decoder", fakedecoder::Program(), coll_});
  EXPECT_EQ(kExitFailed, o.status);
  const Reason no_wav(Problem::kNotThere, Subject::kWav, "drum.WAV");
  EXPECT_NE(std::string::npos, o.err.find("drum.XA (" + ReasonText(no_wav) + ")")) << o.err;
  EXPECT_TRUE(testfs::Exists(Join(Join(coll_, "1"), "drum.XA")));
}

// The dry run names each XA file the clean-up would delete or keep, and why.
TEST_F(Command, DryRunSaysWhichXaFilesTheCleanUpWouldDelete) {
  // A real run without --delete-xa comes first: it leaves drum.XA and drum.WAV side by side in
  // both folders, the state in which a clean-up has something to decide.
  ASSERT_EQ(kExitOk, Ksqconv({"--decoder", fakedecoder::Program(), coll_}).status);
  // This song file still names drum.XA and, as the summary below expects, is not one to be
  // converted. So folder 2 must keep its XA file while folder 1 may lose its own.
  testfs::WriteBytes(Join(Join(coll_, "2"), "OLD.KSQ"), "#WAV01 drum.XA \n");
  Output o = Ksqconv({"--dry-run", "--delete-xa", coll_});
  // RunCommand fails a run whose xa_files_kept is not 0, so a file that a dry run merely would
  // keep must not be counted there.
  EXPECT_EQ(kExitOk, o.status) << o.err;
  const WalkNote to_delete{NoteKind::kXaToDelete, Join(coll_, "1"), Reason(), 1, {{"drum.XA", {}}}};
  const WalkNote to_keep{NoteKind::kXaToKeep,
                         Join(coll_, "2"),
                         Reason(),
                         1,
                         {{"drum.XA", Reason(Problem::kNamedBySong, Subject::kXa)}}};
  for (const WalkNote& note : {to_delete, to_keep})
    EXPECT_NE(std::string::npos, o.err.find("ksqconv: " + NoteText(note) + "\n")) << o.err;
  EXPECT_NE(std::string::npos,
            o.err.find("ksqconv: 0 song files would be converted, 1 XA file would be deleted, 1 "
                       "kept; nothing was changed\n"))
      << o.err;
  for (const char* folder : {"1", "2"})
    EXPECT_TRUE(testfs::Exists(Join(Join(coll_, folder), "drum.XA"))) << folder;
}

// Each line of the log is one entry, whatever bytes the names hold.
TEST_F(Command, ANameCannotForgeALineOfTheLog) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names hold no control characters";
#else
  // Printed raw, this folder name would break its line, and the rest would look like an indented
  // song file entry. The XA file's name holds an escape sequence that clears a terminal's screen.
  const std::string forged = "x\n  FAKE-CONVERTED.KSQ";
  const std::string song = Join(coll_, forged);
  testfs::MakeFolder(song);
  testfs::WriteBytes(Join(song, "SONG.KSQ"), "#WAV01 drum\x1b[2J.XA\n");
  testfs::WriteBytes(
      Join(song, "drum\x1b[2J.XA"),
      xa::testing::WriteXaFile(xa::testing::FileKind::kRaw2352,
                               xa::testing::EncodeStream({}, std::vector<int16_t>(4032), nullptr)));
  // Splitting at line feeds exposes a raw one in a name: what follows it becomes a line without
  // the expected start. Carriage returns and escapes don't split lines here, so they are searched
  // for.
  auto expect_one_line_each = [&](const std::string& log, const std::string& start) {
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(line.find(start) == 0 || line.find("  " + start) == 0) << line;
      EXPECT_EQ(std::string::npos, line.find_first_of("\r\x1b")) << line;
      EXPECT_NE("  FAKE-CONVERTED.KSQ", line);
    }
  };
  // The tree on stdout: the song file once, on a line of its own.
  Output o = Ksqconv({"--decoder", fakedecoder::Program(), coll_});
  EXPECT_EQ(kExitOk, o.status) << o.err;
  const std::string shown = Join(Join(coll_, "x<0A>  FAKE-CONVERTED.KSQ"), "SONG.KSQ");
  EXPECT_NE(std::string::npos, o.out.find("\n  " + shown + "\n")) << o.out;
  std::istringstream lines(o.out);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line == coll_ || line.find("  " + coll_) == 0) << line;
  // Only the log shows names in the <0A> form; on disk the WAV file keeps the raw bytes of its XA
  // file's name.
  EXPECT_TRUE(testfs::Exists(Join(song, "drum\x1b[2J.WAV")));
  // Puts the song files back to naming XA files, so that the next run has something to convert and
  // decode again.
  o = Ksqconv({"--undo", coll_});
  ASSERT_EQ(kExitOk, o.status) << o.err;

  // The decoder leaves this one XA file undecoded: the notes on stderr name it.
  fakedecoder::Arm({record_, 0, true, "drum\x1b"});
  o = Ksqconv({"--delete-xa", "--decoder", fakedecoder::Program(), coll_});
  EXPECT_EQ(kExitFailed, o.status);
  EXPECT_NE(std::string::npos, o.err.find("x<0A>  FAKE-CONVERTED.KSQ")) << o.err;
  EXPECT_NE(std::string::npos, o.err.find("drum<1B>[2J.XA")) << o.err;
  expect_one_line_each(o.err, "ksqconv: ");
  expect_one_line_each(o.out, coll_);
#endif
}

#ifndef _WIN32
// Removes the entry `name` of the folder open as `at`, a folder with all it
// holds, by steps relative to each folder: no path is ever longer than a name.
void RemoveAt(int at, const char* name) {
  // Succeeds for anything but a folder, a symbolic link included, which is removed itself and not
  // followed.
  if (unlinkat(at, name, 0) == 0) return;
  int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return;
  // `dir` now owns `fd`, so closedir closes both; the recursion below still works through `fd` and
  // must come before it.
  DIR* dir = fdopendir(fd);
  // The names are gathered first, because POSIX leaves open what readdir returns for entries
  // removed during the reading.
  std::vector<std::string> names;
  while (dirent* e = readdir(dir))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
  for (const std::string& n : names) RemoveAt(fd, n.c_str());
  closedir(dir);
  unlinkat(at, name, AT_REMOVEDIR);
}

// From a working folder deeper than the system returns the path of (getcwd
// fails), a relative FOLDER is converted and decoded all the same, run after
// run, and a relative decoder that cannot be found from a song folder is refused
// before anything changes.
TEST_F(Command, ARelativeFolderWorksFromAWorkingFolderOfAnyDepth) {
  const int home = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(home, 0);
  const std::string step(200, 'd');
  int at = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
  size_t depth = dir_.path().size();
  // Made one step at a time, since a single path this long would be refused. Each step adds 201
  // characters: from a `dir_` path of 40, 20 steps give 4060 and the 21st gives 4261, which ends
  // the loop beyond the 4096 bytes of `cwd`.
  while (depth <= 4200) {
    ASSERT_EQ(0, mkdirat(at, step.c_str(), 0755));
    const int next = openat(at, step.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(next, 0);
    close(at);
    at = next;
    depth += 1 + step.size();
  }
  ASSERT_EQ(0, fchdir(at));
  char cwd[4096];
  EXPECT_EQ(nullptr, getcwd(cwd, sizeof cwd));
  testfs::MakeFolder("coll");
  testfs::MakeFolder("coll/1");
  const std::string song_text = "#WAV01 drum.XA\n";
  testfs::WriteBytes("coll/1/SONG.KSQ", song_text);
  testfs::WriteBytes("coll/1/drum.XA", testfs::ReadBytes(Join(Join(coll_, "1"), "drum.XA")));

  // "xa" has no full path here, so RunCommand refuses it before the walk, and the song file must
  // keep its text.
  Output refused = Ksqconv({"--decoder", "xa", "coll"});
  EXPECT_EQ(kExitUsage, refused.status) << refused.err;
  EXPECT_NE(std::string::npos, refused.err.find("full path of the decoder")) << refused.err;
  EXPECT_EQ(song_text, testfs::ReadBytes("coll/1/SONG.KSQ"));

  // The second run finds the song file converted and the XA file gone. It must still succeed, and
  // without starting the decoder, hence the single recorded run below.
  for (int run = 0; run < 2; ++run) {
    Output o = Ksqconv({"--delete-xa", "--decoder", fakedecoder::Program(), "coll"});
    EXPECT_EQ(kExitOk, o.status) << run << "\n" << o.out << o.err;
  }
  EXPECT_EQ("#WAV01 drum.WAV\r\n", testfs::ReadBytes("coll/1/SONG.KSQ"));
  EXPECT_TRUE(testfs::Exists("coll/1/drum.WAV"));
  EXPECT_FALSE(testfs::Exists("coll/1/drum.XA"));
  std::vector<fakedecoder::Run> runs = fakedecoder::ReadRuns(record_);
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ((std::vector<std::string>{"-d", "*.XA"}), runs[0].args);

  // The working folder belongs to the whole process, so later tests would inherit the deep one,
  // which is about to be removed.
  ASSERT_EQ(0, fchdir(home));
  close(at);
  close(home);
  const int top = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
  RemoveAt(top, step.c_str());
  close(top);
}
#endif

}  // namespace
