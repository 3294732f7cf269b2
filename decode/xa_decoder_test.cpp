#include "decode/xa_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os.h"
#include "tests/support/fake_decoder.h"
#include "tests/support/reason_dump.h"
#include "tests/support/test_fs.h"
#include "xa/command_line.h"

KSQ_FAKE_DECODER_HOOK;

namespace {

const std::string kSep(1, os::kSeparator);

TEST(DecoderCommandLine, IsOptionFolderSeparatorAndPattern) {
  struct Case {
    std::string folder;
    std::string line;
  };
  std::vector<Case> cases = {
      {"C:" + kSep + "SONGS" + kSep + "A1",
       " -d C:" + kSep + "SONGS" + kSep + "A1" + kSep + "*.XA"},
      {"C:" + kSep,
       " -d C:" + kSep + "*.XA"},          // a folder ending in the separator gets no second one
      {"a b", " -d a b" + kSep + "*.XA"},  // no quotes, blanks kept
      {std::string(250, 'x'), " -d " + std::string(250, 'x') + kSep + "*.XA"},  // 259 bytes fit
  };
#ifdef _WIN32
  // A final 0x5C that is the second half of a double-byte character is no separator.
  cases.push_back({"C:\\\x95\x5C", " -d C:\\\x95\x5C\\*.XA"});
#endif
  for (const Case& c : cases) {
    PathBuffer line;
    ASSERT_TRUE(BuildDecoderCommandLine(c.folder.c_str(), &line)) << c.folder;
    EXPECT_EQ(c.line, line.c_str());
  }
  PathBuffer line;
  EXPECT_FALSE(BuildDecoderCommandLine(std::string(251, 'x').c_str(), &line));
}

class DecoderRun : public ::testing::Test {
 protected:
  void SetUp() override {
    record_ = dir_ / "runs.txt";
    XaDecoderPath = fakedecoder::Program();
    // A blank and a Japanese name: the folder must reach the decoder whole.
    folder_ = dir_ / "曲 A";
    testfs::MakeFolder(folder_);
    testfs::WriteBytes(testfs::Join(folder_, "drum.XA"), "xa");
    char short_path[260];
    std::string err;
    ASSERT_TRUE(os::SystemOs().ShortPath(folder_.c_str(), short_path, sizeof short_path, &err))
        << err;
    short_ = short_path;
  }
  void TearDown() override { fakedecoder::Disarm(); }

  // The fake decoder's record of a start through the platform with the
  // console window asked to be shown, the folder and pattern as above.
  fakedecoder::Run StartedWithItsWindowShown() {
    const std::string record = dir_ / "shown.txt", line = " -d " + short_ + kSep + "*.XA";
    fakedecoder::Arm({record, 0, false, ""});
    os::ProcessStart start;
    start.program = XaDecoderPath.c_str();
    start.command_line = line.c_str();
    start.working_folder = short_.c_str();
    start.show_console_window = true;
    std::string err;
    os::Process* process = os::SystemOs().StartProcess(start, &err);
    EXPECT_NE(nullptr, process) << err;
    int code = 0;
    if (process) {
      EXPECT_TRUE(os::SystemOs().WaitProcess(process, &code, &err)) << err;
    }
    std::vector<fakedecoder::Run> runs = fakedecoder::ReadRuns(record);
    EXPECT_EQ(1u, runs.size());
    return runs.empty() ? fakedecoder::Run() : runs[0];
  }

  testfs::TempDir dir_;
  std::string record_, folder_, short_;
};

TEST_F(DecoderRun, GetsCommandLineWorkingFolderAndStartupSettings) {
  fakedecoder::Arm({record_, 0, true, ""});
  Reason err;
  ASSERT_TRUE(RunXaDecoder(short_.c_str(), &err)) << ReasonDump(err);
  EXPECT_TRUE(err.empty() && err.system.empty()) << ReasonDump(err);
  std::vector<fakedecoder::Run> runs = fakedecoder::ReadRuns(record_);
  ASSERT_EQ(1u, runs.size());
  const fakedecoder::Run& run = runs[0];
#ifdef _WIN32
  EXPECT_EQ(" -d " + short_ + "\\*.XA", run.command_line);  // no program name in front
  // Its window shown: the settings the platform gives a start that asks for that.
  const fakedecoder::Run shown = StartedWithItsWindowShown();
  EXPECT_NE(0u, shown.startup_flags);
  EXPECT_EQ(shown.startup_flags, run.startup_flags);
  EXPECT_EQ(shown.show_window, run.show_window);
#else
  EXPECT_EQ((std::vector<std::string>{"-d", short_ + "/*.XA"}), run.args);
#endif
  EXPECT_EQ(short_, run.working_folder);
  // The decoder found the XA file through the pattern it was given.
  EXPECT_TRUE(testfs::Exists(testfs::Join(folder_, "drum.WAV")));
}

TEST_F(DecoderRun, ReportsFailedStartAndFailureStatus) {
  // Incomplete (3) is a run that happened: the clean-up checks each file.
  const struct {
    int status;
    bool ran;
  } statuses[] = {{0, true}, {xa::kExitIncomplete, true}, {1, false}, {2, false}, {4, false}};
  for (const auto& s : statuses) {
    fakedecoder::Arm({record_, s.status, false, ""});
    Reason err;
    EXPECT_EQ(s.ran, RunXaDecoder(short_.c_str(), &err)) << s.status;
    if (!s.ran) {
      EXPECT_EQ(Problem::kExitStatus, err.problem) << s.status;
      EXPECT_EQ(s.status, err.exit_status);
    }
  }
  ASSERT_EQ(5u, fakedecoder::ReadRuns(record_).size());

  Reason err;
  XaDecoderPath = dir_ / "gone" + kSep + DecoderFileName();
  err = Reason();
  EXPECT_FALSE(RunXaDecoder(short_.c_str(), &err));
  EXPECT_EQ(Problem::kCallFailed, err.problem);
  EXPECT_NE(std::string::npos, err.system.find(XaDecoderPath)) << err.system;

  XaDecoderPath = folder_;  // a folder is no program
  err = Reason();
  EXPECT_FALSE(RunXaDecoder(short_.c_str(), &err));
  EXPECT_EQ(Problem::kCallFailed, err.problem);
  EXPECT_FALSE(err.system.empty());
  EXPECT_EQ(5u, fakedecoder::ReadRuns(record_).size());  // neither started
}

}  // namespace
