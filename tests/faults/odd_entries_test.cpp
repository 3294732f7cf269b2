// Entries that are no plain files, in a song folder, through the whole job:
// pipes and devices are never opened (the run ends, and at once), links are
// never written through, and nothing outside the dropped folder changes.
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/song_wavs.h"
#include "app/wording_en.h"
#include "cli/command.h"
#include "cli/testing/command_capture.h"
#include "platform/fault_os.h"
#include "tests/faults/collection.h"
#include "tests/faults/exfat_volume.h"
#include "tests/faults/ksqconv_run.h"
#include "tests/support/promise.h"
#include "tests/support/test_fs.h"

namespace {

using testfs::Join;

class OddEntries : public ::testing::Test {
 protected:
  OddEntries() {
    testfs::MakeFolder(outside_);
    testfs::MakeFolder(Join(dir_.path(), "C"));
  }
  // Fresh song folders S and T.
  void Fresh() {
    for (const std::string& f : {folder_, other_}) {
      if (testfs::Exists(f)) testfs::RemoveTree(f);
      testfs::MakeFolder(f);
    }
  }
  std::string In(const std::string& name) const { return Join(folder_, name); }
  std::string InT(const std::string& name) const { return Join(other_, name); }
  void Fifo(const std::string& path) { ASSERT_EQ(0, mkfifo(path.c_str(), 0644)) << path; }

  // The job over the dropped folder C, on a volume with or without hard links;
  // the promise must hold.
  CommandOutput Run(bool refuse_links) {
    const promise::Tree before = promise::Snapshot(dir_.path());
    os::FaultOs volume(os::SystemOs());
    volume.RefuseHardLinks(refuse_links);
    CommandOutput out;
    {
      os::ScopedOs scoped(volume);
      out = RunCommandCaptured(
          {"--delete-xa", "--decoder", faults::DecoderPath(), Join(dir_.path(), "C")});
    }
    promise::Rules rules;
    rules.dropped = {"C"};
    EXPECT_EQ(std::vector<std::string>{},
              promise::Check(before, promise::Snapshot(dir_.path()), rules))
        << out.err;
    return out;
  }

  testfs::TempDir dir_{faults::ScratchBase()};
  const std::string outside_ = dir_ / "outside";
  const std::string folder_ = Join(dir_ / "C", "S");
  const std::string other_ = Join(dir_ / "C", "T");
};

TEST_F(OddEntries, PipesAndDevicesAreNeverOpened) {
  for (bool refuse_links : {false, true}) {
    Fresh();
    Fifo(In("P.KSQ"));
    testfs::MakeLink("/dev/zero", In("Z.KSQ"));
    testfs::WriteBytes(In("SONG.KSQ"), "#WAV01 a.XA\n");
    testfs::WriteBytes(In("a.XA"), faults::XaFileBytes(1));
    testfs::WriteBytes(InT("SONG.KSQ"), "#WAV01 b.XA\n#WAV02 q.XA\n");
    testfs::WriteBytes(InT("b.XA"), faults::XaFileBytes(2));
    Fifo(InT("q.XA"));
    CommandOutput out = Run(refuse_links);
    EXPECT_EQ(kExitFailed, out.status);
    EXPECT_NE(std::string::npos, out.err.find("P.KSQ): a pipe, not a regular file")) << out.err;
    const Reason link = Reason::NotPlain(Subject::kSongFile, EntryType::kLink, In("Z.KSQ"));
    EXPECT_NE(std::string::npos, out.err.find(ReasonText(link))) << out.err;
    // The song files beside them are converted and their XA files decoded; the
    // XA files stay where a song file was passed over or the decoder failed.
    EXPECT_EQ("#WAV01 a.WAV\r\n", testfs::ReadBytes(In("SONG.KSQ")));
    EXPECT_EQ("#WAV01 b.WAV\r\n#WAV02 q.WAV\r\n", testfs::ReadBytes(InT("SONG.KSQ")));
    EXPECT_TRUE(testfs::Exists(In("a.WAV")) && testfs::Exists(In("a.XA")));
    EXPECT_TRUE(testfs::Exists(InT("b.WAV")) && testfs::Exists(InT("b.XA")));
    EXPECT_FALSE(testfs::Exists(InT("q.WAV")));
    const WalkNote failed{NoteKind::kDecoderFailed, other_, Reason(), 0, {}};
    EXPECT_NE(std::string::npos, out.err.find(NoteText(failed))) << out.err;
  }
}

TEST_F(OddEntries, LinksAreNeverWrittenThrough) {
  testfs::WriteBytes(Join(outside_, "O.KSQ"), "#WAV01 o.XA\n");
  testfs::WriteBytes(Join(outside_, "o.XA"), faults::XaFileBytes(2));
  for (bool refuse_links : {false, true}) {
    Fresh();
    // Song files that are links: outside, dangling, a loop.
    testfs::MakeLink("../../outside/O.KSQ", In("OUT.KSQ"));
    testfs::MakeLink("missing.KSQ", In("DANGLING.KSQ"));
    testfs::MakeLink("LOOP.KSQ", In("LOOP.KSQ"));
    // Backup paths that are links: to the song file itself, outside, dangling.
    const char* with_linked_backup[][2] = {
        {"SELF", "SELF.KSQ"}, {"BOUT", "../../outside/O.KSQ"}, {"BDANGLING", "gone.KS_"}};
    for (const auto& s : with_linked_backup) {
      testfs::WriteBytes(In(std::string(s[0]) + ".KSQ"), "#WAV01 s.XA\n");
      testfs::MakeLink(s[1], In(std::string(s[0]) + ".KS_"));
    }
    // An XA file that is a link outside: read and decoded, never deleted.
    testfs::MakeLink("../../outside/o.XA", InT("o.XA"));
    testfs::WriteBytes(InT("t.XA"), faults::XaFileBytes(3));
    testfs::WriteBytes(InT("T.KSQ"), "#WAV01 t.XA\n#WAV02 o.XA\n");
    CommandOutput out = Run(refuse_links);
    EXPECT_EQ(kExitFailed, out.status);
    for (const char* name : {"OUT.KSQ is a link", "DANGLING.KSQ is a link", "LOOP.KSQ is a link",
                             "SELF.KS_ exists already (a link)", "BOUT.KS_ exists already (a link)",
                             "BDANGLING.KS_ exists already (a link)", "o.XA (a link)"})
      EXPECT_NE(std::string::npos, out.err.find(name)) << name << "\n" << out.err;
    EXPECT_EQ("#WAV01 s.XA\n", testfs::ReadBytes(In("SELF.KSQ")));
    EXPECT_EQ("#WAV01 t.WAV\r\n#WAV02 o.WAV\r\n", testfs::ReadBytes(InT("T.KSQ")));
    EXPECT_FALSE(testfs::Exists(InT("t.XA")));  // decoded, then deleted
    EXPECT_TRUE(testfs::Exists(InT("o.WAV")));
  }
}

// Names compare as the volume compares them: a run asks the folder itself.
// Here the scratch folder tells letter cases apart, and exFAT does not.
TEST(NameCase, TheFolderSaysWhetherLetterCaseCounts) {
  faults::ExfatVolume exfat;
  struct Case {
    std::string base;
    bool ignores;
  };
  std::vector<Case> cases = {{faults::ScratchBase(), false}};
  if (exfat.mounted()) cases.push_back({exfat.path(), true});
  for (const Case& c : cases) {
    testfs::TempDir dir(c.base);
    testfs::WriteBytes(dir / "drum.XA", "xa");
    EXPECT_EQ(c.ignores, FolderIgnoresCase(dir.path().c_str(), {"drum.XA"})) << c.base;
    // Where a twin is listed, another letter is changed.
    if (!c.ignores) {
      testfs::WriteBytes(dir / "Drum.XA", "twin");
      EXPECT_FALSE(FolderIgnoresCase(dir.path().c_str(), {"drum.XA", "Drum.XA"}));
    }
  }
  if (!exfat.mounted()) GTEST_SKIP() << "no exFAT volume here: " << exfat.why_not();
}

}  // namespace

#endif  // _WIN32
