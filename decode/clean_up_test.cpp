#include "decode/clean_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/fault_os.h"
#include "platform/os.h"
#include "tests/support/test_fs.h"

namespace {

const std::string kSep(1, os::kSeparator);

std::vector<std::string> KeptNames(const CleanUpResult& result) {
  std::vector<std::string> names;
  for (const std::string& k : result.kept) names.push_back(k.substr(0, k.find(" (")));
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WavCounterpartName, ReplacesTheFinalXaInAnyCase) {
  std::string wav;
  ASSERT_TRUE(WavCounterpartName("drum.XA", &wav));
  EXPECT_EQ("drum.WAV", wav);
  ASSERT_TRUE(WavCounterpartName("drum.xA", &wav));
  EXPECT_EQ("drum.WAV", wav);
  EXPECT_FALSE(WavCounterpartName("drum.XAB", &wav));
  EXPECT_FALSE(WavCounterpartName("A", &wav));
}

TEST(DeleteMatchingFiles, DeletesOnlyXaFilesWithTheirWavBeside) {
  testfs::TempDir dir;
  auto file = [&](const std::string& name, const std::string& bytes) {
    testfs::WriteBytes(dir / name, bytes);
  };
  file("a.XA", "x"), file("a.WAV", "riff");              // decoded: goes
  file("b.xa", "x"), file("b.WAV", "riff");              // lower-case extension: goes
  file("c.XA", "x");                                     // never decoded: stays
  file("d.XA", "x"), file("d.WAV", "");                  // empty WAV: stays
  file("e.XA", "x"), testfs::MakeFolder(dir / "e.WAV");  // a folder is no WAV file
  file("r.XA", "x"), file("r.WAV", "riff"), testfs::SetReadOnly(dir / "r.XA", true);
  testfs::MakeFolder(dir / "sub.XA"), file("sub.WAV", "riff");  // a folder is no XA file
  file("song.KSQ", "#WAV01 a.WAV\n");
#ifdef _WIN32
  file("h.XA", "x"), file("h.WAV", "riff"), testfs::SetHidden(dir / "h.XA");
  file("s.XA", "x"), file("s.wav", "riff");  // the file system ignores case
#else
  file(".h.XA", "x"), file(".h.WAV", "riff");  // hidden
  file("s.XA", "x"), file("s.wav", "riff");    // not the name the decoder writes
#endif

  CleanUpResult result;
  DeleteMatchingFiles(dir.path().c_str(), "*.XA", &result);
  EXPECT_EQ("", result.error);
  std::vector<std::string> names = testfs::List(dir.path());
  auto has = [&](const std::string& n) {
    return std::find(names.begin(), names.end(), n) != names.end();
  };
  for (const char* gone : {"a.XA", "b.xa"}) EXPECT_FALSE(has(gone)) << gone;
  for (const char* kept : {"c.XA", "d.XA", "e.XA", "r.XA", "sub.XA", "a.WAV", "song.KSQ"})
    EXPECT_TRUE(has(kept)) << kept;
#ifdef _WIN32
  EXPECT_FALSE(has("h.XA"));
  EXPECT_FALSE(has("s.XA"));
  EXPECT_EQ(4, result.deleted);
  EXPECT_EQ((std::vector<std::string>{"c.XA", "d.XA", "e.XA", "r.XA"}), KeptNames(result));
#else
  EXPECT_FALSE(has(".h.XA"));
  EXPECT_TRUE(has("s.XA"));
  EXPECT_EQ(3, result.deleted);
  EXPECT_EQ((std::vector<std::string>{"c.XA", "d.XA", "e.XA", "r.XA", "s.XA"}), KeptNames(result));
#endif
  testfs::SetReadOnly(dir / "r.XA", false);
}

// A WAV file that is there but cannot be looked at keeps its XA file, and the
// reason says so rather than that the WAV file is missing.
TEST(DeleteMatchingFiles, AWavFileThatCannotBeQueriedIsNotCalledMissing) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "a.XA", "x");
  testfs::WriteBytes(dir / "a.WAV", "riff");
  os::FaultOs faults(os::SystemOs());
  os::ScopedOs scope(faults);
  faults.FailNth(os::CallKind::kAttributes, 1);
  CleanUpResult result;
  DeleteMatchingFiles(dir.path().c_str(), "*.XA", &result);
  EXPECT_EQ(0, result.deleted);
  ASSERT_EQ(1u, result.kept.size());
  EXPECT_NE(std::string::npos, result.kept[0].find("cannot look at a.WAV")) << result.kept[0];
  EXPECT_NE(std::string::npos, result.kept[0].find("(injected)")) << result.kept[0];
}

TEST(DeleteMatchingFiles, JoinsNamesByTheSeparatorRule) {
  testfs::TempDir dir;
  // The folder as handed over, and where its files lie.
  struct Case {
    std::string folder, inside;
  };
  std::vector<Case> cases = {{dir.path() + kSep, dir.path() + kSep}};  // no second separator
#ifdef _WIN32
  // A final 0x5C that is the second half of a double-byte character gets one.
  cases.push_back({dir / "\x95\x5C", dir / "\x95\x5C\\"});
  testfs::MakeFolder(cases.back().folder);
#endif
  for (const Case& c : cases) {
    testfs::WriteBytes(c.inside + "a.XA", "x");
    testfs::WriteBytes(c.inside + "a.WAV", "riff");
    CleanUpResult result;
    DeleteMatchingFiles(c.folder.c_str(), "*.XA", &result);
    EXPECT_EQ(1, result.deleted) << c.folder << " " << result.error;
    EXPECT_FALSE(testfs::Exists(c.inside + "a.XA")) << c.folder;
  }
}

TEST(KeepMatchingFiles, ListsEveryXaFileAndDeletesNone) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "a.XA", "x");
  testfs::WriteBytes(dir / "a.WAV", "riff");
  testfs::WriteBytes(dir / "b.XA", "x");
  CleanUpResult result;
  KeepMatchingFiles(dir.path().c_str(), "*.XA", "a conversion failed", &result);
  std::sort(result.kept.begin(), result.kept.end());
  EXPECT_EQ((std::vector<std::string>{"a.XA (a conversion failed)", "b.XA (a conversion failed)"}),
            result.kept);
  EXPECT_TRUE(testfs::Exists(dir / "a.XA"));
  EXPECT_EQ(0, result.deleted);
}

}  // namespace
