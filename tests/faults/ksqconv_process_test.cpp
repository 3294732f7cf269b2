// The real ksqconv as a user starts it from a shell: its log going nowhere,
// and folders an ordinary user may list but not look into. POSIX only.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/wording_en.h"
#include "tests/faults/ksqconv_run.h"
#include "tests/support/test_fs.h"
#include "xa/testing/xa_encoder.h"

namespace {

using testfs::Join;

const char kSong[] = "#WAV01 a.XA\n";

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command; its exit status.
int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class KsqconvProcess : public ::testing::Test {
 protected:
  // A collection of `count` song folders, each with one song file and its XA file.
  std::string Collection(const std::string& name, int count) {
    std::string coll = dir_ / name;
    testfs::MakeFolder(coll);
    xa::testing::StreamOptions o;
    const std::string xa = xa::testing::WriteXaFile(
        xa::testing::FileKind::kRaw2352,
        xa::testing::EncodeStream(o, xa::testing::Tone(440, 0.02, o.channels, o.sample_rate, 0.5),
                                  nullptr));
    for (int i = 0; i < count; ++i) {
      std::string song = Join(coll, "s" + std::to_string(i));
      testfs::MakeFolder(song);
      testfs::WriteBytes(Join(song, "SONG.KSQ"), kSong);
      testfs::WriteBytes(Join(song, "a.XA"), xa);
    }
    return coll;
  }
  std::string Command(const std::vector<std::string>& folders, const std::string& options = "") {
    std::string c = Quoted(faults::KsqconvPath()) + " --delete-xa --decoder " +
                    Quoted(faults::DecoderPath()) + options;
    for (const std::string& f : folders) c += " " + Quoted(f);
    return c;
  }
  static void ExpectDone(const std::string& coll, int count) {
    for (int i = 0; i < count; ++i) {
      std::string song = Join(coll, "s" + std::to_string(i));
      EXPECT_EQ((std::vector<std::string>{"SONG.KSQ", "SONG.KS_", "a.WAV"}), testfs::List(song))
          << song;
    }
  }

  testfs::TempDir dir_;
};

// The job goes on to its end when nobody reads the log any more, and the
// exit status tells that the log was lost.
TEST_F(KsqconvProcess, FinishesTheJobWhenItsLogCannotBeWritten) {
  const int count = 6;
  struct Case {
    const char* name;
    std::string shell;    // %s: the command; ksqconv's status goes to the file "status"
    std::string options;  // of ksqconv
  };
  const std::string status = dir_ / "status", err = dir_ / "err";
  const Case cases[] = {
      // One folder after another: the reader leaves after the first line,
      // while the folders behind it are still to come.
      {"a pipe closed after its first line",
       "{ %s 2>" + Quoted(err) + "; echo $? >" + Quoted(status) + "; } | head -1 >/dev/null",
       " -j 1"},
      // Folders side by side, whose lines may all come at the end: the reader
      // is gone before the first.
      {"a pipe closed before its first line",
       "{ sleep 1; %s 2>" + Quoted(err) + "; echo $? >" + Quoted(status) + "; } | true", ""},
      {"a full disk", "%s >/dev/full 2>" + Quoted(err) + "; echo $? >" + Quoted(status), ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string coll = Collection("c" + std::to_string(n++), count);
    std::string shell = c.shell;
    shell.replace(shell.find("%s"), 2, Command({coll}, c.options));
    Shell(shell);
    EXPECT_EQ("1\n", testfs::ReadBytes(status)) << c.name;
    EXPECT_NE(std::string::npos,
              testfs::ReadBytes(err).find("ksqconv: the log could not be written to stdout"))
        << c.name << ": " << testfs::ReadBytes(err);
    ExpectDone(coll, count);
  }
  // The same job with its log read to the end succeeds.
  std::string coll = Collection("read", count);
  EXPECT_EQ(0, Shell(Command({coll}) + " >/dev/null 2>&1"));
  ExpectDone(coll, count);
}

// A folder that can be listed but whose entries cannot be looked at (no
// search permission) is reported entry by entry, fails the run and keeps its
// XA files; the folders beside it are converted.
TEST_F(KsqconvProcess, EntriesThatCannotBeQueriedAreReportedAndKeepTheirXaFiles) {
  // Root looks into any folder: the run goes to the ordinary user "nobody".
  std::string as_user;
  if (testfs::RunningAsRoot()) {
    if (Shell("command -v setpriv >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "running as root without setpriv: no ordinary user to run as";
    as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  std::string coll = Collection("coll", 2);
  std::string blind = Join(coll, "blind");
  testfs::MakeFolder(blind);
  testfs::WriteBytes(Join(blind, "SONG.KSQ"), kSong);
  testfs::WriteBytes(Join(blind, "a.XA"), "xa");
  // A second collection whose song folders cannot be looked at.
  std::string blind_coll = Collection("blindcoll", 1);
  if (testfs::RunningAsRoot()) {
    ASSERT_EQ(0, Shell("chown -R 65534:65534 " + Quoted(dir_.path())));
  }
  ASSERT_EQ(0, chmod(blind.c_str(), 0644));
  ASSERT_EQ(0, chmod(blind_coll.c_str(), 0644));
  if (!testfs::RunningAsRoot() && access(Join(blind, "SONG.KSQ").c_str(), F_OK) == 0)
    GTEST_SKIP() << "permission bits are not enforced here";

  const std::string err = dir_ / "err";
  int status = Shell(as_user + Command({coll, blind_coll}) + " >/dev/null 2>" + Quoted(err));
  chmod(blind.c_str(), 0755);
  chmod(blind_coll.c_str(), 0755);
  const std::string log = testfs::ReadBytes(err);
  EXPECT_EQ(1, status) << log;
  for (const std::string& entry : {Join(blind, "SONG.KSQ"), Join(blind_coll, "s0")}) {
    const WalkNote unqueried{NoteKind::kEntryUnqueried,
                             entry,
                             Reason::System("stat(" + entry + "): Permission denied"),
                             0,
                             {}};
    EXPECT_NE(std::string::npos, log.find(NoteText(unqueried))) << log;
  }
  EXPECT_EQ(kSong, testfs::ReadBytes(Join(blind, "SONG.KSQ")));
  EXPECT_EQ((std::vector<std::string>{"SONG.KSQ", "a.XA"}), testfs::List(blind));
  EXPECT_EQ((std::vector<std::string>{"SONG.KSQ", "a.XA"}), testfs::List(Join(blind_coll, "s0")));
  ExpectDone(coll, 2);
}

}  // namespace

#endif  // _WIN32
