#include "convert/song_restore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/song_rewrite.h"
#include "platform/fault_os.h"
#include "platform/os.h"
#include "tests/support/test_fs.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// What the real rewrite makes of `bytes`.
std::string Converted(const std::string& bytes) {
  testfs::TempDir dir;
  std::string song = dir / "S.KSQ";
  testfs::WriteBytes(song, bytes);
  std::string err;
  EXPECT_TRUE(ConvertSongFile(song.c_str(), &err)) << err;
  return testfs::ReadBytes(song);
}

TEST(IsConversionOf, OnlyTheRewritesVeryBytesCount) {
  const std::string text =
      "#TITLE t\r\n#WAV01 a.XA\n#wav02 b.xa\r\n" + std::string(70000, 'x') + "\n#WAV03 c.XA";
  const std::string conversion = Converted(text);
  struct Case {
    const char* what;
    std::string backup, song;
    bool same;
  };
  const Case cases[] = {
      {"the conversion, longer than one buffer", text, conversion, true},
      {"an empty file and its conversion", "", "", true},
      {"a Ctrl-Z ends what is converted", "#WAV01 a.XA\n\x1a#WAV02 z.XA\n", "#WAV01 a.WAV\r\n",
       true},
      {"one byte changed at the end", text, conversion.substr(0, conversion.size() - 1) + "W",
       false},
      {"a line added", text, conversion + "#BPM 99\r\n", false},
      {"the last byte missing", text, conversion.substr(0, conversion.size() - 1), false},
      {"the backup copy itself", text, text, false},
      {"empty", text, "", false},
  };
  for (const Case& c : cases) {
    testfs::TempDir dir;
    std::string song = dir / "S.KSQ", backup = dir / "S.KS_";
    testfs::WriteBytes(song, c.song);
    testfs::WriteBytes(backup, c.backup);
    bool same = !c.same;
    std::string err;
    EXPECT_TRUE(IsConversionOf(song.c_str(), backup.c_str(), &same, &err)) << c.what << ": " << err;
    EXPECT_EQ(c.same, same) << c.what;
    EXPECT_EQ(2u, testfs::List(dir.path()).size()) << c.what;
  }
}

TEST(IsConversionOf, AFileThatCannotBeReadIsNoAnswer) {
  testfs::TempDir dir;
  std::string song = dir / "S.KSQ", backup = dir / "S.KS_";
  testfs::WriteBytes(backup, "#WAV01 a.XA\n");
  bool same = true;
  std::string err;
  EXPECT_FALSE(IsConversionOf(song.c_str(), backup.c_str(), &same, &err));
  EXPECT_FALSE(same);
  EXPECT_NE(std::string::npos, err.find(song)) << err;

  testfs::WriteBytes(song, Converted("#WAV01 a.XA\n"));
  os::FaultOs faults(os::SystemOs());
  faults.FailNth(os::CallKind::kRead, 2);
  os::ScopedOs scoped(faults);
  err.clear();
  EXPECT_FALSE(IsConversionOf(song.c_str(), backup.c_str(), &same, &err));
  EXPECT_FALSE(err.empty());
}

TEST(DeclaredSoundNames, XaDeclarationsAloneOrEverySoundDeclaration) {
  testfs::TempDir dir;
  std::string song = dir / "S.KSQ";
  testfs::WriteBytes(song, "#TITLE x.XA\r\n#WAV01 a.XA\r\n#wav02 b.wav\n#WAV03 c.xa \n#WAV04 d.xa");
  std::vector<std::string> xa, all;
  std::string err;
  ASSERT_TRUE(DeclaredSoundNames(song.c_str(), true, &xa, &err)) << err;
  ASSERT_TRUE(DeclaredSoundNames(song.c_str(), false, &all, &err)) << err;
  EXPECT_EQ((std::vector<std::string>{"a.XA", "d.xa"}), xa);
  EXPECT_EQ((std::vector<std::string>{"a.XA", "b.wav", "c.xa ", "d.xa"}), all);
  std::vector<std::string> none;
  EXPECT_FALSE(DeclaredSoundNames((dir / "gone.KSQ").c_str(), false, &none, &err));
}

class RestoreSongFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testfs::WriteBytes(backup_, original_);
    testfs::WriteBytes(song_, Converted(original_));
  }
  testfs::TempDir dir_;
  const std::string song_ = dir_ / "S.KSQ", backup_ = dir_ / "S.KS_";
  const std::string original_ = "#WAV01 a.XA\n";
};

uint32_t Attributes(const std::string& path) {
  uint32_t a = 0;
  os::SystemOs().GetAttributes(path.c_str(), &a, nullptr);
  return a & (os::kAttrReadOnly | os::kAttrHidden);
}

TEST_F(RestoreSongFileTest, TheOriginalComesBackWithItsAttributes) {
  testfs::SetHidden(backup_);
  testfs::SetReadOnly(backup_, true);
  // Read-only since the conversion: Windows replaces no such file.
  testfs::SetReadOnly(song_, true);
  const uint32_t attributes = Attributes(backup_);
#ifndef _WIN32
  chmod(backup_.c_str(), 0440);
#endif
  std::string err;
  ASSERT_TRUE(RestoreSongFile(song_.c_str(), backup_.c_str(), &err)) << err;
  EXPECT_EQ(original_, testfs::ReadBytes(song_));
  EXPECT_FALSE(testfs::Exists(backup_));
  EXPECT_EQ(attributes, Attributes(song_));
#ifndef _WIN32
  struct stat st;
  ASSERT_EQ(0, stat(song_.c_str(), &st));
  EXPECT_EQ(0440u, st.st_mode & 07777);
#endif
  testfs::SetReadOnly(song_, false);
}

TEST_F(RestoreSongFileTest, AFailedCallLeavesTheConversionAsItWas) {
  testfs::SetReadOnly(song_, true);
  const std::string converted = testfs::ReadBytes(song_);
  int failed = 0;
  for (int n = 1;; ++n) {
    os::FaultOs faults(os::SystemOs());
    faults.FailNthOfAny(n);
    std::string err;
    bool ok;
    {
      os::ScopedOs scoped(faults);
      ok = RestoreSongFile(song_.c_str(), backup_.c_str(), &err);
    }
    if (faults.failures() == 0) {
      EXPECT_TRUE(ok) << err;
      break;
    }
    ++failed;
    EXPECT_FALSE(ok) << "N=" << n;
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(converted, testfs::ReadBytes(song_)) << "N=" << n;
    EXPECT_EQ(os::kAttrReadOnly, Attributes(song_)) << "N=" << n;
    EXPECT_EQ(original_, testfs::ReadBytes(backup_)) << "N=" << n;
  }
  EXPECT_GE(failed, 2);
  EXPECT_EQ(original_, testfs::ReadBytes(song_));
}

}  // namespace
