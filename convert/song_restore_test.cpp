/*
 * Runs the checks, the restore and the removal of a spare backup copy on real files in temporary
 * folders, with conversions made by the real rewrite instead of written out by hand. The failure
 * tests make one system call fail per round and move on to the next call until a round meets no
 * failure, so every step gets its turn. That works on one pair of files because a failed call has
 * to leave them as they were; where it can't, the test rebuilds them. Expectations about the
 * read-only attribute follow what the system does with read-only files.
 */
#include "convert/song_restore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/song_rewrite.h"
#include "platform/fault_os.h"
#include "platform/os.h"
#include "tests/support/reason_dump.h"
#include "tests/support/test_fs.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// What the real rewrite makes of `bytes`.
std::string Converted(const std::string& bytes) {
  // A folder of its own keeps the backup copy that the conversion makes away from the caller's
  // files.
  testfs::TempDir dir;
  std::string song = dir / "S.KSQ";
  testfs::WriteBytes(song, bytes);
  Reason err;
  EXPECT_TRUE(ConvertSongFile(song.c_str(), &err)) << ReasonDump(err);
  return testfs::ReadBytes(song);
}

TEST(IsConversionOf, OnlyTheRewritesVeryBytesCount) {
  // The 70,000 x's outgrow the 65,536-byte buffer of the comparison, so it has to refill in the
  // middle of the text. The last declaration has no line end; the rewrite gives it one, so its
  // conversion grows by more than the one letter from XA to WAV.
  const std::string text =
      "#TITLE t\r\n#WAV01 a.XA\n#wav02 b.xa\r\n" + std::string(70000, 'x') + "\n#WAV03 c.XA";
  const std::string conversion = Converted(text);
  struct Case {
    const char* what;
    std::string backup, song;
    bool conversion, copy;
  };
  // The cases differ in where the difference shows: a changed byte in the memory comparison, a
  // missing last byte when the song file runs out while the rewrite still has bytes, and an added
  // line only after the rewrite's last byte, when the song file turns out to go on.
  const Case cases[] = {
      {"the conversion, longer than one buffer", text, conversion, true, false},
      {"an empty file and its conversion", "", "", true, true},
      {"a Ctrl-Z ends what is converted", "#WAV01 a.XA\n\x1a#WAV02 z.XA\n", "#WAV01 a.WAV\r\n",
       true, false},
      {"one byte changed at the end", text, conversion.substr(0, conversion.size() - 1) + "W",
       false, false},
      {"a line added", text, conversion + "#BPM 99\r\n", false, false},
      {"the last byte missing", text, conversion.substr(0, conversion.size() - 1), false, false},
      {"the backup copy itself", text, text, false, true},
      {"the backup copy but its last byte", text, text.substr(0, text.size() - 1), false, false},
      {"empty", text, "", false, false},
  };
  for (const Case& c : cases) {
    testfs::TempDir dir;
    std::string song = dir / "S.KSQ", backup = dir / "S.KS_";
    testfs::WriteBytes(song, c.song);
    testfs::WriteBytes(backup, c.backup);
    // Both answers start as the opposite of what is expected, so a check that never sets its
    // answer fails the test.
    bool is_conversion = !c.conversion, copy = !c.copy;
    std::string err;
    // True here means only that both files could be read; a difference is an answer and comes back
    // in the flag, not as a failure.
    EXPECT_TRUE(IsConversionOf(song.c_str(), backup.c_str(), &is_conversion, &err))
        << c.what << ": " << err;
    EXPECT_TRUE(IsCopyOf(song.c_str(), backup.c_str(), &copy, &err)) << c.what << ": " << err;
    EXPECT_EQ(c.conversion, is_conversion) << c.what;
    EXPECT_EQ(c.copy, copy) << c.what;
    // Still just the song file and the backup copy: neither check leaves a file of its own behind.
    EXPECT_EQ(2u, testfs::List(dir.path()).size()) << c.what;
  }
}

TEST(IsConversionOf, AFileThatCannotBeReadIsNoAnswer) {
  testfs::TempDir dir;
  std::string song = dir / "S.KSQ", backup = dir / "S.KS_";
  testfs::WriteBytes(backup, "#WAV01 a.XA\n");
  // Starts true, so the false expected below has to come from the call.
  bool same = true;
  std::string err;
  EXPECT_FALSE(IsConversionOf(song.c_str(), backup.c_str(), &same, &err));
  EXPECT_FALSE(same);
  EXPECT_NE(std::string::npos, err.find(song)) << err;

  testfs::WriteBytes(song, Converted("#WAV01 a.XA\n"));
  os::FaultOs faults(os::SystemOs());
  // A read that fails must not pass for a difference: the sink marks only differing bytes, so the
  // comparison returns the read's error and false.
  faults.FailNth(os::CallKind::kRead, 2);
  os::ScopedOs scoped(faults);
  err.clear();
  EXPECT_FALSE(IsConversionOf(song.c_str(), backup.c_str(), &same, &err));
  EXPECT_FALSE(err.empty());
  err.clear();
  // The first read here is of the backup copy, as the song file is opened first but read only once
  // the sink is given bytes.
  faults.FailNth(os::CallKind::kRead, 1);
  EXPECT_FALSE(IsCopyOf(song.c_str(), backup.c_str(), &same, &err));
  EXPECT_FALSE(same);
  EXPECT_FALSE(err.empty());
}

// The state a finished conversion leaves: the original under the backup path, its conversion under
// the song path. `dir_` must stay declared before the two paths, which are built from it.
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

// Asks the system itself, not the current one, so an injected failure can't hit the test's own
// look. Other attribute bits are masked out and can't upset a comparison.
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
  // Set on the backup copy alone: finding 0440 on the song path later shows that the file itself
  // was moved there, not just its bytes.
  chmod(backup_.c_str(), 0440);
#endif
  Reason err;
  ASSERT_TRUE(RestoreSongFile(song_.c_str(), backup_.c_str(), &err)) << ReasonDump(err);
  EXPECT_TRUE(err.empty() && err.system.empty()) << ReasonDump(err);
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
  // Ends at the first n beyond the calls the restore makes: nothing fails then, and that round is
  // the one that really restores.
  for (int n = 1;; ++n) {
    Reason err;
    bool failed_any = false;
    const bool ok = os::WithNthCallFailing(
        n, &failed_any, [&] { return RestoreSongFile(song_.c_str(), backup_.c_str(), &err); });
    if (!failed_any) {
      EXPECT_TRUE(ok) << ReasonDump(err);
      break;
    }
    ++failed;
    EXPECT_FALSE(ok) << "N=" << n;
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(converted, testfs::ReadBytes(song_)) << "N=" << n;
    // Where the attribute was lent for the rename, this holds only if a failed rename gives it
    // back.
    EXPECT_EQ(os::kAttrReadOnly, Attributes(song_)) << "N=" << n;
    EXPECT_EQ(original_, testfs::ReadBytes(backup_)) << "N=" << n;
  }
  // Keeps the loop from passing without having made anything fail.
  EXPECT_GE(failed, 2);
  EXPECT_EQ(original_, testfs::ReadBytes(song_));
}

}  // namespace

// What a conversion killed before the new content took the song file's place
// leaves: a second name of the song file, or an exact copy with its attributes.
TEST(RemoveSpareBackup, OnlyTheBackupCopyGoesAndTheSongFileKeepsItsAttributes) {
  for (bool linked : {true, false}) {
    testfs::TempDir dir;
    const std::string song = dir / "S.KSQ", backup = dir / "S.KS_", text = "#WAV01 a.XA\n";
    testfs::WriteBytes(song, text);
    if (linked) {
      testfs::MakeHardLink(song, backup);
    } else {
      testfs::WriteBytes(backup, text);
      testfs::SetReadOnly(backup, true);
    }
    // With a hard link this makes both names read-only, since they share one file; the separate
    // copy got its own attribute above.
    testfs::SetReadOnly(song, true);
    int failed = 0;
    for (int n = 1;; ++n) {
      Reason err;
      bool failed_any = false;
      const bool ok = os::WithNthCallFailing(
          n, &failed_any, [&] { return RemoveSpareBackup(song.c_str(), backup.c_str(), &err); });
      const std::string where =
          std::string(linked ? "linked" : "copied") + ", N=" + std::to_string(n);
      EXPECT_EQ(text, testfs::ReadBytes(song)) << where;
      if (!failed_any) {
        EXPECT_TRUE(ok) << where << ": " << ReasonDump(err);
        EXPECT_EQ(os::kAttrReadOnly, Attributes(song)) << where;
        break;
      }
      if (linked && !testfs::Exists(backup)) {
        // Windows: the second name gone, the attribute the two shared could
        // not be given back. The bytes are safe; the loss is reported.
        EXPECT_FALSE(ok) << where;
        EXPECT_EQ(Problem::kReadOnlyLost, err.problem) << where << ": " << ReasonDump(err);
        EXPECT_EQ(Outcome::kDone, err.after) << where << ": " << ReasonDump(err);
        // The backup copy is gone, so the starting state is built anew for the next n. The checks
        // below expect it to be there still and are skipped.
        testfs::SetReadOnly(song, true);
        testfs::MakeHardLink(song, backup);
        continue;
      }
      EXPECT_EQ(os::kAttrReadOnly, Attributes(song)) << where;
      ++failed;
      EXPECT_FALSE(ok) << where;
      EXPECT_FALSE(err.empty()) << where;
      EXPECT_EQ(text, testfs::ReadBytes(backup)) << where;
      EXPECT_EQ(os::kAttrReadOnly, Attributes(backup)) << where;
    }
    EXPECT_GE(failed, 2);
    EXPECT_FALSE(testfs::Exists(backup));
    testfs::SetReadOnly(song, false);
  }
}

// Windows lends the attribute for the removal and the rename: where the step
// fails and the attribute cannot be given back either, the reason says which
// file is left without it. (Elsewhere nothing is lent, and nothing is lost.)
TEST(RemoveSpareBackup, AFileLeftWithoutItsAttributeSaysSo) {
  for (bool restore : {false, true}) {
    testfs::TempDir dir;
    const std::string song = dir / "S.KSQ", backup = dir / "S.KS_", text = "#WAV01 a.XA\n";
    // The file that gives up its attribute for the step: the song file before it is replaced, the
    // backup copy before it is deleted.
    const std::string& lender = restore ? song : backup;
    bool seen = false;
    // The rename or deletion fails in every round, and m picks the attribute call that fails too.
    // Only when m hits the one giving the attribute back is the lender left without it; an earlier
    // hit stops the work before the loan.
    for (int m = 1;; ++m) {
      // Written afresh each round, as the one before may have cost the lender its attribute.
      testfs::WriteBytes(song, text);
      testfs::WriteBytes(backup, text);
      testfs::SetReadOnly(song, true);
      testfs::SetReadOnly(backup, true);
      os::FaultOs faults(os::SystemOs());
      faults.FailNth(restore ? os::CallKind::kRename : os::CallKind::kDelete, 1);
      faults.FailNth(os::CallKind::kAttributes, m);
      Reason err;
      const bool ok = os::Under(faults, [&] {
        return restore ? RestoreSongFile(song.c_str(), backup.c_str(), &err)
                       : RemoveSpareBackup(song.c_str(), backup.c_str(), &err);
      });
      const std::string where = std::string(restore ? "restore" : "removal") +
                                ", M=" + std::to_string(m) + ": " + ReasonDump(err);
      EXPECT_FALSE(ok) << where;
      EXPECT_EQ(text, testfs::ReadBytes(song)) << where;
      EXPECT_EQ(text, testfs::ReadBytes(backup)) << where;
      if (!(Attributes(lender) & os::kAttrReadOnly)) {
        seen = true;
        EXPECT_EQ(Problem::kReadOnlyLost, err.problem) << where;
        EXPECT_EQ(restore ? Subject::kSongFile : Subject::kBackup, err.subject) << where;
        EXPECT_EQ(lender, err.path) << where;
        // The step itself did not happen, unlike the removal that succeeds and then loses the
        // shared attribute, which reports `kDone`.
        EXPECT_EQ(Outcome::kFailed, err.after) << where;
        ASSERT_EQ(1u, err.causes.size()) << where;
        EXPECT_EQ(Problem::kCallFailed, err.causes[0].problem) << where;
        EXPECT_NE(std::string::npos, err.system.find("(injected)")) << where;
      }
      testfs::SetReadOnly(song, false);
      testfs::SetReadOnly(backup, false);
      // Fewer attribute calls than m means the m-th never came and all before it had their turn:
      // with three such calls, the round with m = 4 is the last.
      if (faults.calls(os::CallKind::kAttributes) < m) break;
    }
    // Where read-only files refuse replacement the loss must have turned up at least once, and
    // elsewhere never, so the checks inside the branch can't be skipped unnoticed.
    EXPECT_EQ(os::SystemOs().ReplaceRefusesReadOnly(), seen) << restore;
  }
}

// Windows: a copy that holds the read-only attribute the song file lacks is
// what a rewrite cut short while the song file had lent it leaves: the song
// file gets it back. Elsewhere nothing is lent, and the song file stays as
// it is.
TEST(RemoveSpareBackup, TheSongFileGetsBackTheAttributeItLent) {
  testfs::TempDir dir;
  const std::string song = dir / "S.KSQ", backup = dir / "S.KS_", text = "#WAV01 a.XA\n";
  testfs::WriteBytes(song, text);
  testfs::WriteBytes(backup, text);
  // Only the copy is read-only, and it is a separate file, so the song file must get the attribute
  // before the copy gives up its own and goes.
  testfs::SetReadOnly(backup, true);
  Reason err;
  ASSERT_TRUE(RemoveSpareBackup(song.c_str(), backup.c_str(), &err)) << ReasonDump(err);
  EXPECT_FALSE(testfs::Exists(backup));
  EXPECT_EQ(text, testfs::ReadBytes(song));
  EXPECT_EQ(os::SystemOs().ReplaceRefusesReadOnly() ? os::kAttrReadOnly : 0u, Attributes(song));
  testfs::SetReadOnly(song, false);
}
