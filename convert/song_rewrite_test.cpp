#include "convert/song_rewrite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "common/file_names.h"
#include "platform/fault_os.h"
#include "tests/support/promise.h"
#include "tests/support/reason_dump.h"
#include "tests/support/song_model.h"
#include "tests/support/test_fs.h"

namespace {

using Snapshot = std::map<std::string, std::string>;

// Names and bytes; with `links`, a link as where it points, never followed.
Snapshot Take(const std::string& folder, bool links = false) {
  Snapshot s;
  for (const std::string& name : testfs::List(folder)) {
    std::string path = testfs::Join(folder, name);
    if (links && testfs::KindOf(path) == testfs::Kind::kLink)
      s[name] = "-> " + testfs::LinkTarget(path);
    else
      s[name] = testfs::IsFolder(path) ? "<folder>" : testfs::ReadBytes(path);
  }
  return s;
}

std::string Convert(const std::string& bytes) {
  testfs::TempDir dir;
  std::string song = dir / "SONG.KSQ";
  testfs::WriteBytes(song, bytes);
  Reason err;
  EXPECT_TRUE(ConvertSongFile(song.c_str(), &err)) << ReasonDump(err);
  // A reason is written only on failure: nothing of the calls that succeeded.
  EXPECT_TRUE(err.empty() && err.system.empty()) << ReasonDump(err);
  EXPECT_EQ(bytes, testfs::ReadBytes(dir / "SONG.KS_"));
  EXPECT_EQ(2u, testfs::List(dir.path()).size()) << "a temporary file was left";
  return testfs::ReadBytes(song);
}

TEST(ConvertSongFile, RewritesLinesAndKeepsTheExactBackup) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"#WAV01 drum.XA\n", "#WAV01 drum.WAV\r\n"},
      {"#wav01 drum.xa\n", "#wav01 drum.WAV\r\n"},
      {"#WAV01 DRUMXA\n", "#WAV01 DRUMWAV\r\n"},
      {"#WAV01 drum.XA", "#WAV01 drum.WAV\r\n"},  // converted last line gets an end
      {"#TITLE x", "#TITLE x"},                   // unchanged last line stays without
      {"#WAV01 drum.XA \n", "#WAV01 drum.XA \r\n"},
      {"#WAV01 drum.WAV\n", "#WAV01 drum.WAV\r\n"},
      {"\n", "\r\n"},
      {"a\r\nb\rc\n", "a\r\nbc\r\n"},  // no carriage return survives alone
      {"#WAV01 a.XA\n\x1a"
       "#WAV02 b.XA\n",
       "#WAV01 a.WAV\r\n"},  // ends before Ctrl-Z
      {"%d %s \\ \x95\\ \x82\xa0\n", "%d %s \\ \x95\\ \x82\xa0\r\n"},
      {std::string("#WAV01 a\0b.XA\n", 15), std::string("#WAV01 a\0b.XA\r\n", 16)},
      {"#TITLE x\n", "#TITLE x\r\n"},  // no declaration: still rewritten
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, Convert(c.in)) << c.in;
}

TEST(ConvertSongFile, LongLinesComeBackWhole) {
  std::string line(2500, 'k');
  EXPECT_EQ(line + "\r\n", Convert(line + "\n"));
  // 999 bytes ending in "XA" and a line feed: the converted 1,000 bytes, then
  // the line feed read on its own as an empty line.
  std::string decl = "#WAV01 " + std::string(990, 'd') + "XA";
  ASSERT_EQ(999u, decl.size());
  EXPECT_EQ("#WAV01 " + std::string(990, 'd') + "WAV\r\n\r\n", Convert(decl + "\n"));
}

// On POSIX the new song file keeps the permission bits; on Windows it has
// ordinary attributes.
#ifdef _WIN32
constexpr bool kNewFileKeepsPermissions = false;
#else
constexpr bool kNewFileKeepsPermissions = true;
#endif
constexpr uint32_t kKeptAttributes = os::kAttrReadOnly | os::kAttrHidden | os::kAttrSystem;

// Where the volume has hard links, and where it refuses them.
struct Volume {
  const char* name;
  bool refuses_links;
};
constexpr Volume kVolumes[] = {{"hard links", false}, {"no hard links", true}};

TEST(ConvertSongFile, BackupKeepsAttributesNewFileIsOrdinary) {
  for (const Volume& v : kVolumes) {
    testfs::TempDir dir;
    std::string song = dir / "SONG.KSQ";
    testfs::WriteBytes(song, "#WAV01 a.XA\n");
    testfs::SetHidden(song);
    testfs::SetReadOnly(song, true);
    long long time = testfs::ModifiedTime(song);
    uint32_t before = 0;
    ASSERT_TRUE(os::CurrentOs().GetAttributes(song.c_str(), &before, nullptr));
    os::FaultOs volume(os::SystemOs());
    volume.RefuseHardLinks(v.refuses_links);
    Reason err;
    {
      os::ScopedOs scope(volume);
      ASSERT_TRUE(ConvertSongFile(song.c_str(), &err)) << v.name << ": " << ReasonDump(err);
    }
    uint32_t backup = 0, fresh = 0;
    ASSERT_TRUE(os::CurrentOs().GetAttributes((dir / "SONG.KS_").c_str(), &backup, nullptr));
    ASSERT_TRUE(os::CurrentOs().GetAttributes(song.c_str(), &fresh, nullptr));
    EXPECT_EQ(before, backup) << v.name;
    EXPECT_EQ(kNewFileKeepsPermissions ? before & os::kAttrReadOnly : 0u, fresh & kKeptAttributes)
        << v.name;
    // A copy is a new file; the backup that is the song file itself keeps its
    // time. (Windows copies a read-only song file: see the test below.)
    if (!v.refuses_links && !os::SystemOs().ReplaceRefusesReadOnly()) {
      EXPECT_EQ(time, testfs::ModifiedTime(dir / "SONG.KS_"));
    }
    EXPECT_EQ("#WAV01 a.WAV\r\n", testfs::ReadBytes(song)) << v.name;
    testfs::SetReadOnly(dir / "SONG.KS_", false);
  }
}

#ifndef _WIN32
// The new song file gets the former permission bits, and owner and group
// where the run may give them (root may).
TEST(ConvertSongFile, NewFileKeepsPermissionsAndOwner) {
  const unsigned modes[] = {0600, 0444, 0640, 0755};
  for (const Volume& v : kVolumes) {
    for (unsigned mode : modes) {
      testfs::TempDir dir;
      std::string song = dir / "SONG.KSQ";
      testfs::WriteBytes(song, "#WAV01 a.XA\n");
      ASSERT_EQ(0, chmod(song.c_str(), mode));
      const bool root = testfs::RunningAsRoot();
      if (root) {
        ASSERT_EQ(0, chown(song.c_str(), 65534, 65534));
      }
      os::FaultOs volume(os::SystemOs());
      volume.RefuseHardLinks(v.refuses_links);
      Reason err;
      {
        os::ScopedOs scope(volume);
        ASSERT_TRUE(ConvertSongFile(song.c_str(), &err)) << v.name << ": " << ReasonDump(err);
      }
      struct stat fresh, backup;
      ASSERT_EQ(0, stat(song.c_str(), &fresh));
      ASSERT_EQ(0, stat((dir / "SONG.KS_").c_str(), &backup));
      EXPECT_EQ(mode, fresh.st_mode & 07777) << v.name << " " << std::oct << mode;
      EXPECT_EQ(mode, backup.st_mode & 07777) << v.name << " " << std::oct << mode;
      if (root) {
        EXPECT_EQ(65534u, fresh.st_uid) << v.name;
        EXPECT_EQ(65534u, fresh.st_gid) << v.name;
        EXPECT_EQ(65534u, backup.st_uid) << v.name;
      }
      EXPECT_EQ("#WAV01 a.WAV\r\n", testfs::ReadBytes(song));
    }
  }
}

// A song file or backup path that is a link is never written through: the
// song file is left as it is, and so is whatever the link names.
TEST(ConvertSongFile, LinksAreNeverWrittenThrough) {
  testfs::TempDir dir;
  testfs::MakeFolder(dir / "in");
  testfs::MakeFolder(dir / "out");
  const std::string outside = dir / "out/O.KSQ", in = dir / "in";
  struct Case {
    const char* song;         // a link when `song_target` is set, else a song file
    const char* song_target;  // relative to "in"
    const char* backup_target;
  };
  const Case cases[] = {
      {"OUT.KSQ", "../out/O.KSQ", nullptr},  // song file links outside
      {"DANGLING.KSQ", "missing.KSQ", nullptr}, {"LOOP.KSQ", "LOOP.KSQ", nullptr},
      {"SELF.KSQ", nullptr, "SELF.KSQ"},  // backup path links to its song file
      {"BOUT.KSQ", nullptr, "../out/O.KSQ"},    {"BDANGLING.KSQ", nullptr, "missing.KS_"},
  };
  for (const Volume& v : kVolumes) {
    testfs::WriteBytes(outside, "#WAV01 o.XA\n");
    for (const Case& c : cases) {
      const std::string song = testfs::Join(in, c.song);
      if (c.song_target)
        testfs::MakeLink(c.song_target, song);
      else
        testfs::WriteBytes(song, "#WAV01 s.XA\n");
      if (c.backup_target) {
        std::string backup = song;
        backup.back() = '_';
        testfs::MakeLink(c.backup_target, backup);
      }
    }
    const Snapshot before_in = Take(in, true), before_out = Take(dir / "out");
    os::FaultOs volume(os::SystemOs());
    volume.RefuseHardLinks(v.refuses_links);
    os::ScopedOs scope(volume);
    for (const Case& c : cases) {
      Reason err;
      EXPECT_FALSE(ConvertSongFile(testfs::Join(in, c.song).c_str(), &err)) << c.song;
      // The song file or its backup copy is a link, or the link is in the backup copy's way.
      const bool link =
          (err.problem == Problem::kNotPlainFile || err.problem == Problem::kExists) &&
          err.entry == EntryType::kLink;
      EXPECT_TRUE(link) << c.song << ": " << ReasonDump(err);
    }
    EXPECT_EQ(before_in, Take(in, true)) << v.name;
    EXPECT_EQ(before_out, Take(dir / "out")) << v.name;
    testfs::RemoveTree(in);
    testfs::MakeFolder(in);
  }
}
#endif

// Without hard links the backup copy is an exact copy, in place before the new
// content is; a run that finds it (same bytes as the song file) carries on.
TEST(ConvertSongFile, FinishesARewriteInterruptedAfterTheBackupCopy) {
  testfs::TempDir dir;
  std::string song = dir / "SONG.KSQ";
  testfs::WriteBytes(song, "#WAV01 a.XA\n");
  testfs::WriteBytes(dir / "SONG.KS_", "#WAV01 a.XA\n");
  Reason err;
  ASSERT_TRUE(ConvertSongFile(song.c_str(), &err)) << ReasonDump(err);
  EXPECT_EQ("#WAV01 a.WAV\r\n", testfs::ReadBytes(song));
  EXPECT_EQ("#WAV01 a.XA\n", testfs::ReadBytes(dir / "SONG.KS_"));
  // Other bytes, even one more: an older backup copy, which stays.
  testfs::WriteBytes(dir / "B.KSQ", "#WAV01 b.XA\n");
  testfs::WriteBytes(dir / "B.KS_", "#WAV01 b.XA\n\n");
  EXPECT_FALSE(ConvertSongFile((dir / "B.KSQ").c_str(), &err));
  EXPECT_EQ("#WAV01 b.XA\n", testfs::ReadBytes(dir / "B.KSQ"));
}

TEST(ConvertSongFile, RefusalsLeaveEverythingAsItWas) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "A.KSQ", "#WAV01 a.XA\n");
  testfs::WriteBytes(dir / "A.KS_", "older backup\n");
  testfs::WriteBytes(dir / "B.KS_", "#WAV01 b.XA\n");  // its backup copy would be itself
  testfs::MakeFolder(dir / "C.KSQ");
  Snapshot before = Take(dir.path());
  const struct {
    const char* name;
    Problem problem;
    Subject subject;
  } cases[] = {{"A.KSQ", Problem::kExists, Subject::kBackup},
               {"B.KS_", Problem::kNoBackupName, Subject::kSongFile},
               {"C.KSQ", Problem::kNotPlainFile, Subject::kSongFile},
               {"MISSING.KSQ", Problem::kCallFailed, Subject::kIt}};
  for (const auto& c : cases) {
    Reason err;
    EXPECT_FALSE(ConvertSongFile((dir / c.name).c_str(), &err)) << c.name;
    EXPECT_EQ(c.problem, err.problem) << c.name << ": " << ReasonDump(err);
    EXPECT_EQ(c.subject, err.subject) << c.name << ": " << ReasonDump(err);
  }
  EXPECT_EQ(before, Take(dir.path()));
}

// A backup copy of the song file's size that cannot be read to its end may
// be the copy an interrupted rewrite left: that is not known, and the reason
// is the failed read, not that another backup copy is in the way.
TEST(ConvertSongFile, ABackupCopyThatCannotBeReadIsNoOtherBackupCopy) {
  testfs::TempDir dir;
  const std::string song = dir / "SONG.KSQ", text = "#WAV01 a.XA\n";
  testfs::WriteBytes(song, text);
  testfs::WriteBytes(dir / "SONG.KS_", text);
  const Snapshot before = Take(dir.path());
  for (os::CallKind kind : {os::CallKind::kOpen, os::CallKind::kRead}) {
    os::FaultOs faults(os::SystemOs());
    faults.FailNth(kind, 1);
    Reason err;
    {
      os::ScopedOs scope(faults);
      EXPECT_FALSE(ConvertSongFile(song.c_str(), &err)) << os::CallKindName(kind);
    }
    EXPECT_EQ(Problem::kCallFailed, err.problem) << ReasonDump(err);
    EXPECT_NE(std::string::npos, err.system.find("(injected)")) << ReasonDump(err);
    EXPECT_EQ(before, Take(dir.path())) << os::CallKindName(kind);
  }
  // Read to its end, it is what the interrupted rewrite left: the rewrite carries on.
  Reason err;
  EXPECT_TRUE(ConvertSongFile(song.c_str(), &err)) << ReasonDump(err);
  EXPECT_EQ(text, testfs::ReadBytes(dir / "SONG.KS_"));
}

// Without hard links the backup copy gets the song file's attributes once in
// place; where that fails and the copy cannot be removed either, the reason
// says that it stays without them, and the next run gives them.
TEST(ConvertSongFile, ABackupCopyLeftWithoutItsAttributesSaysSo) {
  testfs::TempDir dir;
  const std::string song = dir / "RO.KSQ", backup = dir / "RO.KS_", text = "#WAV01 a.XA\n";
  const auto read_only = [](const std::string& path) {
    uint32_t attributes = 0;
    return os::SystemOs().GetAttributes(path.c_str(), &attributes, nullptr) &&
           (attributes & os::kAttrReadOnly);
  };
  bool seen = false;
  for (int m = 1;; ++m) {
    testfs::WriteBytes(song, text);
    testfs::SetReadOnly(song, true);
    os::FaultOs faults(os::SystemOs());
    faults.RefuseHardLinks(true);
    faults.FailNth(os::CallKind::kDelete, 1);
    faults.FailNth(os::CallKind::kAttributes, m);
    Reason err;
    const bool ok = os::Under(faults, [&] { return ConvertSongFile(song.c_str(), &err); });
    const std::string where = "M=" + std::to_string(m) + ": " + ReasonDump(err);
    const bool reached = faults.calls(os::CallKind::kAttributes) >= m;
    if (!ok) {
      EXPECT_EQ(text, testfs::ReadBytes(song)) << where;
    }
    // A copy left without its attributes is named so; on POSIX the copy has
    // the song file's permissions already, so only the attributes call failed.
    if (!ok && testfs::Exists(backup) && !read_only(backup)) {
      EXPECT_EQ(Problem::kReadOnlyLost, err.problem) << where;
    }
    if (err.problem == Problem::kReadOnlyLost) {
      seen = true;
      EXPECT_EQ(Subject::kBackup, err.subject) << where;
      EXPECT_EQ(backup, err.path) << where;
      EXPECT_EQ(Outcome::kFailed, err.after) << where;
      EXPECT_EQ(text, testfs::ReadBytes(backup)) << where;
      // The next run finds the copy, gives it the attribute and converts.
      Reason next;
      EXPECT_TRUE(ConvertSongFile(song.c_str(), &next)) << where << ", then " << ReasonDump(next);
      EXPECT_TRUE(read_only(backup)) << where;
    }
    testfs::SetReadOnly(song, false);
    if (testfs::Exists(backup)) {
      testfs::SetReadOnly(backup, false);
      ASSERT_TRUE(os::SystemOs().RemoveFile(backup.c_str(), nullptr));
    }
    if (!reached) break;
  }
  EXPECT_TRUE(seen);
}

TEST(ConvertSongFile, FinishesARewriteInterruptedAfterTheBackupLink) {
  testfs::TempDir dir;
  std::vector<FileReason> stuck;
  std::string song = dir / "SONG.KSQ";
  testfs::WriteBytes(song, "#WAV01 a.XA\n");
  bool unsupported;
  ASSERT_TRUE(
      os::CurrentOs().HardLink(song.c_str(), (dir / "SONG.KS_").c_str(), &unsupported, nullptr));
  testfs::WriteBytes(dir / "~kqv00ff.tmp", "partial");
  EXPECT_EQ(1, RemoveRewriteLeftovers(dir.path().c_str(), &stuck));
  Reason err;
  ASSERT_TRUE(ConvertSongFile(song.c_str(), &err)) << ReasonDump(err);
  EXPECT_EQ("#WAV01 a.WAV\r\n", testfs::ReadBytes(song));
  EXPECT_EQ("#WAV01 a.XA\n", testfs::ReadBytes(dir / "SONG.KS_"));
  EXPECT_EQ(0, RemoveRewriteLeftovers(dir.path().c_str(), &stuck));
}

TEST(ConvertSongFile, ATemporaryFileLeftByAFailedCleanUpIsFoundLater) {
  testfs::TempDir dir;
  std::vector<FileReason> stuck;
  // 0x95 0x5C: a name whose trail byte is a backslash on Windows.
  std::string song = dir / "\x95\x5c.KSQ";
  testfs::WriteBytes(song, "#WAV01 a.XA\n");
  os::FaultOs faults(os::SystemOs());
  faults.FailNth(os::CallKind::kRename, 1);
  faults.FailNth(os::CallKind::kDelete, 1);
  Reason err;
  {
    os::ScopedOs scope(faults);
    EXPECT_FALSE(ConvertSongFile(song.c_str(), &err));
  }
  std::vector<std::string> names = testfs::List(dir.path());
  ASSERT_EQ(2u, names.size());
  EXPECT_TRUE(IsRewriteTemporaryName(names[0].c_str())) << names[0];  // '~' sorts first
  EXPECT_EQ(1, RemoveRewriteLeftovers(dir.path().c_str(), &stuck));
  EXPECT_EQ("#WAV01 a.XA\n", testfs::ReadBytes(song));
  EXPECT_TRUE(stuck.empty());
}

// Where the folder lets us create but not delete, the leftover is named.
TEST(ConvertSongFile, ALeftoverThatCannotBeRemovedIsNamedWithWhy) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "~kqv00ff.tmp", "partial");
  testfs::WriteBytes(dir / "~kqv0100.tmp", "partial");
  os::FaultOs faults(os::SystemOs());
  faults.FailNth(os::CallKind::kDelete, 1);
  std::vector<FileReason> stuck;
  {
    os::ScopedOs scope(faults);
    EXPECT_EQ(1, RemoveRewriteLeftovers(dir.path().c_str(), &stuck));
  }
  ASSERT_EQ(1u, stuck.size());
  EXPECT_TRUE(testfs::Exists(dir / stuck[0].name)) << stuck[0].name;
  EXPECT_EQ(Problem::kCallFailed, stuck[0].why.problem);
  EXPECT_NE(std::string::npos, stuck[0].why.system.find("(injected)")) << stuck[0].why.system;
  EXPECT_EQ(std::vector<std::string>{stuck[0].name}, testfs::List(dir.path()));
}

// One sweep of every call: each run before the last must have had its failure,
// so that a sweep whose injections never fire cannot pass.
class Sweep {
 public:
  explicit Sweep(const char* what) : what_(what) {}
  // After run `n`; false once a run made fewer than n calls (the sweep's end).
  bool Ran(const os::FaultOs& faults, int n) {
    if (faults.failures() == 0) {
      calls_ = n - 1;
      return false;
    }
    EXPECT_EQ(1, faults.failures()) << "call " << n;
    kinds_.insert(faults.last_failed());
    return true;
  }
  // The kinds every sweep of the rewrite must have failed.
  void ExpectFailed(std::initializer_list<os::CallKind> kinds) const {
    for (os::CallKind kind : kinds)
      EXPECT_TRUE(kinds_.count(kind)) << "no " << os::CallKindName(kind) << " call failed";
    std::string names;
    for (os::CallKind kind : kinds_) names += std::string(" ") + os::CallKindName(kind);
    std::printf("%s: %d calls failed in turn (%s )\n", what_.c_str(), calls_, names.c_str());
  }

 private:
  std::string what_;
  int calls_ = 0;
  std::set<os::CallKind> kinds_;
};

constexpr std::initializer_list<os::CallKind> kRewriteCalls = {
    os::CallKind::kOpen,  os::CallKind::kCreate, os::CallKind::kRead,   os::CallKind::kWrite,
    os::CallKind::kFlush, os::CallKind::kClose,  os::CallKind::kRename, os::CallKind::kAttributes};

// Every call the rewrite makes is failed once, in turn: each run either
// converts completely or leaves the folder exactly as it was.
// A search for leftovers that stops says so: what it did not list may be there still.
TEST(ConvertSongFile, ALeftoverSearchThatStopsIsNamedWithWhy) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "~kqv00ff.tmp", "partial");
  testfs::WriteBytes(dir / "~kqv0100.tmp", "partial");
  os::FaultOs faults(os::SystemOs());
  std::vector<FileReason> stuck;
  // The first search call lists the first entry, the second fails.
  faults.FailNth(os::CallKind::kSearch, 2);
  const int removed =
      os::Under(faults, [&] { return RemoveRewriteLeftovers(dir.path().c_str(), &stuck); });
  EXPECT_EQ(1, removed);
  ASSERT_EQ(1u, stuck.size());
  EXPECT_EQ(kRewriteTemporaryPattern, stuck[0].name);
  EXPECT_EQ(Problem::kCallFailed, stuck[0].why.problem) << ReasonDump(stuck[0].why);
  EXPECT_NE(std::string::npos, stuck[0].why.system.find("(injected)")) << ReasonDump(stuck[0].why);
  EXPECT_EQ(1u, testfs::List(dir.path()).size());
}

TEST(ConvertSongFile, AnyFailedCallLeavesTheFolderAsItWas) {
  std::string original;
  for (int i = 0; i < 9000; ++i)
    original += "#WAV" + std::to_string(i % 100) + " s" + std::to_string(i) + ".XA\n";
  ASSERT_GT(original.size(), 2u * 65536);  // several reads and writes
  for (const Volume& v : kVolumes) {
    SCOPED_TRACE(v.name);
    Sweep sweep((std::string("rewrite sweep, ") + v.name).c_str());
    int failed_runs = 0;
    for (int n = 1;; ++n) {
      testfs::TempDir dir;
      std::string song = dir / "SONG.KSQ";
      testfs::WriteBytes(song, original);
      testfs::WriteBytes(dir / "OTHER.KS_", "older backup");
      Snapshot before = Take(dir.path());
      os::FaultOs faults(os::SystemOs());
      faults.RefuseHardLinks(v.refuses_links);
      faults.FailNthOfAny(n);
      Reason err;
      const bool converted = os::Under(faults, [&] { return ConvertSongFile(song.c_str(), &err); });
      if (!sweep.Ran(faults, n)) {
        EXPECT_TRUE(converted) << ReasonDump(err);
        // The temporary file, and without links the backup copy's.
        EXPECT_EQ(v.refuses_links ? 2 : 1, faults.calls(os::CallKind::kCreate));
        break;
      }
      Snapshot after = Take(dir.path());
      if (converted) {
        // Only a failure the rewrite may pass over (after the new content is in place).
        EXPECT_EQ(original, after["SONG.KS_"]) << "call " << n;
        EXPECT_EQ(3u, after.size()) << "call " << n;
      } else {
        ++failed_runs;
        EXPECT_FALSE(err.empty());
        EXPECT_EQ(before, after) << "call " << n << ": " << ReasonDump(err);
      }
    }
    EXPECT_GT(failed_runs, 5);
    sweep.ExpectFailed(kRewriteCalls);
  }
}

// Windows lends the read-only attribute for the replacing step: whichever call
// fails, the song file keeps it (not converted) or the backup copy has it.
TEST(ConvertSongFile, AnyFailedCallKeepsTheReadOnlyAttribute) {
  const std::string original = "#WAV01 a.XA\n";
  auto read_only = [](const std::string& path) {
    uint32_t attributes = 0;
    return os::SystemOs().GetAttributes(path.c_str(), &attributes, nullptr) &&
           (attributes & os::kAttrReadOnly);
  };
  for (const Volume& v : kVolumes) {
    SCOPED_TRACE(v.name);
    Sweep sweep((std::string("read-only rewrite sweep, ") + v.name).c_str());
    for (int n = 1;; ++n) {
      testfs::TempDir dir;
      std::string song = dir / "RO.KSQ", backup = dir / "RO.KS_";
      testfs::WriteBytes(song, original);
      testfs::SetReadOnly(song, true);
      os::FaultOs faults(os::SystemOs());
      faults.RefuseHardLinks(v.refuses_links);
      faults.FailNthOfAny(n);
      Reason err;
      const bool converted = os::Under(faults, [&] { return ConvertSongFile(song.c_str(), &err); });
      std::vector<std::string> names = testfs::List(dir.path());
      if (converted) {
        EXPECT_EQ((std::vector<std::string>{"RO.KSQ", "RO.KS_"}), names) << "call " << n;
        EXPECT_EQ(original, testfs::ReadBytes(backup)) << "call " << n;
        EXPECT_TRUE(read_only(backup)) << "call " << n;
        EXPECT_EQ(kNewFileKeepsPermissions, read_only(song)) << "call " << n;
      } else {
        EXPECT_EQ((std::vector<std::string>{"RO.KSQ"}), names)
            << "call " << n << ": " << ReasonDump(err);
        EXPECT_EQ(original, testfs::ReadBytes(song)) << "call " << n;
        EXPECT_TRUE(read_only(song)) << "call " << n << ": " << ReasonDump(err);
      }
      testfs::SetReadOnly(song, false);
      if (testfs::Exists(backup)) testfs::SetReadOnly(backup, false);
      if (!sweep.Ran(faults, n)) break;
    }
    sweep.ExpectFailed(kRewriteCalls);
  }
}

// Windows lends a read-only song file's attribute for the replacing step. A
// volume that stops taking attribute calls from the kth on, over a read-only
// song file as it is and with the backup link a killed run left: success only
// with the song file converted and its exact backup copy holding the
// attribute; on failure the song file holds its bytes and its attribute, or
// the reason says that it lost the attribute.
TEST(ConvertSongFile, FailingAttributeCallsNeverPassForAConversion) {
  const std::string original = "#WAV01 drum.XA\n";
  for (bool linked : {false, true}) {
    for (int k = 1;; ++k) {
      const std::string where =
          std::string(linked ? "linked" : "alone") + ", k=" + std::to_string(k);
      testfs::TempDir dir;
      const std::string song = dir / "RO.KSQ";
      testfs::WriteBytes(song, original);
      testfs::SetReadOnly(song, true);
      promise::Tree before = promise::Snapshot(dir.path());
      bool unsupported = false;
      if (linked) {
        ASSERT_TRUE(
            os::SystemOs().HardLink(song.c_str(), (dir / "RO.KS_").c_str(), &unsupported, nullptr));
      }
      os::FaultOs faults(os::SystemOs());
      faults.FailFrom(os::CallKind::kAttributes, k);
      Reason err;
      const bool converted = os::Under(faults, [&] { return ConvertSongFile(song.c_str(), &err); });
      const promise::Tree after = promise::Snapshot(dir.path());
      if (converted) {
        EXPECT_EQ(std::vector<std::string>{}, promise::Check(before, after)) << where;
        EXPECT_EQ(model::Rewrite(original, nullptr), after.at("RO.KSQ").bytes) << where;
      } else {
        EXPECT_EQ(original, after.at("RO.KSQ").bytes) << where << ": " << ReasonDump(err);
        if (!(after.at("RO.KSQ").attributes & os::kAttrReadOnly)) {
          EXPECT_EQ(Problem::kReadOnlyLost, err.problem) << where << ": " << ReasonDump(err);
          EXPECT_EQ(Subject::kSongFile, err.subject) << where << ": " << ReasonDump(err);
        }
      }
      if (faults.failures() == 0) break;
    }
  }
}

TEST(ConvertSongFile, AFullDiskInTheMiddleLeavesTheFolderAsItWas) {
  testfs::TempDir dir;
  std::string song = dir / "SONG.KSQ";
  std::string original(300000, 'a');
  original += "\n#WAV01 a.XA\n";
  testfs::WriteBytes(song, original);
  os::FaultOs faults(os::SystemOs());
  faults.FailFrom(os::CallKind::kWrite, 3);
  Reason err;
  {
    os::ScopedOs scope(faults);
    EXPECT_FALSE(ConvertSongFile(song.c_str(), &err));
  }
  EXPECT_NE(std::string::npos, err.system.find("(injected)")) << ReasonDump(err);
  EXPECT_EQ(Snapshot({{"SONG.KSQ", original}}), Take(dir.path()));
}

}  // namespace
