#include "decode/decoder_path.h"

#include <gtest/gtest.h>

#include <string>

#include "decode/xa_decoder.h"
#include "platform/fault_os.h"
#include "platform/os.h"
#include "tests/support/fake_decoder.h"
#include "tests/support/test_fs.h"

namespace {

struct Case {
  const char* module_path;
  char separator;
  const char* want;  // null: no path
};

TEST(DecoderPathBesideTest, FolderOfTheProgramJoinedWithTheName) {
  const Case cases[] = {
      {"C:\\Tools\\KSQ2WAV.EXE", '\\', "C:\\Tools\\XA.EXE"},
      // A drive's root: no doubled backslash.
      {"C:\\KSQ2WAV.EXE", '\\', "C:\\XA.EXE"},
      {"\\\\server\\share\\KSQ2WAV.EXE", '\\', "\\\\server\\share\\XA.EXE"},
      // The folder ends in 表 (0x95 0x5C): its 0x5C is no separator.
      {"C:\\\x95\x5C\\KSQ2WAV.EXE", '\\', "C:\\\x95\x5C\\XA.EXE"},
      // ＝ (0x81 0x81) before the separator: one backslash, not two.
      {"C:\\\x81\x81\\KSQ2WAV.EXE", '\\', "C:\\\x81\x81\\XA.EXE"},
      // A program name ending in 表: the trail byte is not taken for the last separator.
      {"C:\\Tools\\\x95\x5C.EXE", '\\', "C:\\Tools\\XA.EXE"},
      {"/opt/ksq/ksqconv", '/', "/opt/ksq/XA.EXE"},
      {"/ksqconv", '/', "/XA.EXE"},
      {"KSQ2WAV.EXE", '\\', nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module_path);
    PathBuffer out;
    bool ok = DecoderPathBeside(c.module_path, "XA.EXE", c.separator, &out);
    if (!c.want) {
      EXPECT_FALSE(ok);
      continue;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::string(c.want), out.c_str());
  }
}

TEST(DecoderPathBesideTest, FailsWhenTheResultWouldNotFit) {
  std::string folder = "C:\\" + std::string(250, 'a');
  PathBuffer out;
  EXPECT_TRUE(DecoderPathBeside((folder + "\\K.EXE").c_str(), "XA", '\\', &out));
  EXPECT_FALSE(DecoderPathBeside((folder + "\\K.EXE").c_str(), "XA.EXEXA.EXE", '\\', &out));
}

}  // namespace

namespace {

TEST(DecoderBesideProgramTest, IsTheDecodersNameInTheProgramsFolder) {
  const std::string program = fakedecoder::Program();
  const std::string folder = program.substr(0, FolderPrefixLength(program.c_str(), os::kSeparator));
  std::string path, err;
  ASSERT_TRUE(DecoderBesideProgram(&path, &err)) << err;
  EXPECT_EQ(folder + DecoderFileName(), path);
}

// Only a file counts; a missing one is told from one that cannot be looked at.
TEST(IsDecoderFileTest, AFileButNoFolderAndNoGuessOnAFailedQuery) {
  testfs::TempDir dir;
  const std::string file = dir / DecoderFileName(), folder = dir / "folder";
  testfs::WriteBytes(file, "MZ");
  testfs::MakeFolder(folder);
  std::string err;
  EXPECT_TRUE(IsDecoderFile(file, &err));
  for (const std::string& none : {folder, dir / "missing"}) {
    EXPECT_FALSE(IsDecoderFile(none, &err)) << none;
    EXPECT_EQ("", err) << none;
  }
  os::FaultOs faults(os::SystemOs());
  os::ScopedOs scope(faults);
  faults.FailNth(os::CallKind::kAttributes, 1);
  EXPECT_FALSE(IsDecoderFile(file, &err));
  EXPECT_NE(std::string::npos, err.find(file)) << err;
}

}  // namespace
