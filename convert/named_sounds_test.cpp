#include "convert/named_sounds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/fault_os.h"
#include "platform/os.h"
#include "tests/support/test_fs.h"

namespace {

using Keys = std::set<std::string>;

// The keys one song file holding `bytes` yields.
Keys KeysOf(const std::string& bytes) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "s.KSQ", bytes);
  NamedSounds named;
  std::string err;
  EXPECT_TRUE(ReadNamedSounds(dir.path().c_str(), &named, &err)) << err;
  return named.keys;
}

TEST(ReadNamedSounds, EverySoundDeclarationAsThePlayerMayReadIt) {
  const std::string blanks(4990, ' ');
  struct Case {
    const char* what;
    std::string bytes;
    Keys keys;
  };
  const Case cases[] = {
      {"declarations in any letter case, XA or not",
       "#TITLE x\r\n#wav01 Drum.xa\r\n#WaV02 kick.Wav",
       {"DRUM.XA", "KICK.WAV"}},
      {"behind a byte-order mark",
       "\xEF\xBB\xBF#WAV01 drum.XA\r\n#WAV02 b.XA\r\n",
       {"DRUM.XA", "B.XA"}},
      {"no whole mark: no declaration", "\xEF\xBB#WAV01 drum.XA\n#WAV02 b.XA\n", {"B.XA"}},
      {"a mark further on is no mark", "#WAV02 b.XA\n\xEF\xBB\xBF#WAV01 drum.XA\n", {"B.XA"}},
      {"a 5,000-byte line of blanks", "#WAV01" + blanks + "drum.XA\r\n", {"DRUM.XA"}},
      {"a 5,000-byte identifier", "#WAV" + std::string(4990, '1') + " drum.XA\n", {"DRUM.XA"}},
      {"5,000 trailing blanks", "#WAV01 drum.XA" + blanks + "\t\n", {"DRUM.XA"}},
      {"a name with blanks", "#WAV01 my  drum.XA \n", {"MY  DRUM.XA"}},
      // Dropped by the reading rules, a line end to another reader: both count.
      {"carriage returns alone", "#WAV01 a.XA\r#WAV02 b.XA\r", {"A.XA", "B.XA", "A.XA#WAV02 B.XA"}},
      {"a carriage return in a name", "#WAV01 dr\rum.XA\r\n", {"DRUM.XA", "DR"}},
      // The reading rules end the text at a Ctrl-Z; a player may read on.
      {"behind a Ctrl-Z", "#WAV01 a.XA\x1a#WAV02 b.XA\n\x1a", {"A.XA", "B.XA"}},
      {"a zero byte ends the line",
       std::string("#WAV01 a.XA\0 junk\n#WAV02 b.XA", 29),
       {"A.XA", "B.XA"}},
      {"Shift-JIS bytes as they are",
       "#WAV01 \x83\x89\x83\x5c\x83\x80.xa\n",
       {"\x83\x89\x83\x5c\x83\x80.XA"}},
      {"no declarations", " #WAV01 a.XA\n#BMP01 b.bmp\n#WAV01\n#WAV01 \n#WAV01s.XA\n", {}},
      {"a name longer than any file's", "#WAV01 " + std::string(5000, 'n') + ".XA\n", {}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.keys, KeysOf(c.bytes)) << c.what;
}

// A file read in many pieces: a line that crosses a piece's end still yields
// its name, wherever the crossing falls, and one far longer than a piece too.
TEST(ReadNamedSounds, LinesAcrossReadsAndHugeFiles) {
  for (size_t pad = 65500; pad < 65560; pad += 3) {
    const std::string bytes = "#TITLE " + std::string(pad, 't') + "\r\n#WAV01  drum.XA\r\n";
    EXPECT_EQ(Keys{"DRUM.XA"}, KeysOf(bytes)) << pad;
  }
  // Eight megabytes on one line, the name at its end, and many lines behind.
  std::string huge = "#WAV" + std::string(8 << 20, '1') + " \t" + std::string(70000, ' ') +
                     "drum.XA" + std::string(70000, ' ') + "\n";
  for (int i = 0; i < 100000; ++i) huge += "#00" + std::to_string(i) + ":0101\r\n";
  huge += "#WAV02 last.XA";
  EXPECT_EQ((Keys{"DRUM.XA", "LAST.XA"}), KeysOf(huge));
}

TEST(ReadNamedSounds, EverySongFileOfTheFolderButFoldersAndTemporaryFiles) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "A.KSQ", "#WAV01 drum.WAV\n");     // converted
  testfs::WriteBytes(dir / "b.ksq", "#WAV01 kick.XA\n");      // not converted
  testfs::WriteBytes(dir / "A.KS_", "#WAV01 backup.XA\n");    // a backup copy is no song file
  testfs::WriteBytes(dir / "~kqv0001.tmp", "#WAV01 t.XA\n");  // nor our temporary file
  testfs::MakeFolder(dir / "f.KSQ");
  testfs::WriteBytes(testfs::Join(dir / "f.KSQ", "in.KSQ"), "#WAV01 inner.XA\n");
  NamedSounds named;
  std::string err;
  EXPECT_TRUE(ReadNamedSounds(dir.path().c_str(), &named, &err)) << err;
  EXPECT_EQ((Keys{"DRUM.WAV", "KICK.XA"}), named.keys);

  // Read in a song file's place.
  named = NamedSounds();
  EXPECT_TRUE(
      ReadNamedSounds(dir.path().c_str(), ReadInstead{{"A.KSQ", dir / "A.KS_"}}, &named, &err));
  EXPECT_EQ((Keys{"BACKUP.XA", "KICK.XA"}), named.keys);
}

// What could not be read says so; every other song file is read all the same.
TEST(ReadNamedSounds, FailsWithTheSongFileItCouldNotRead) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "a.KSQ", "#WAV01 a.XA\n" + std::string(200000, 'z') + "\n");
  testfs::WriteBytes(dir / "b.KSQ", "#WAV01 b.XA\n" + std::string(200000, 'z') + "\n");
  struct Case {
    os::CallKind kind;
    int nth;
    bool search;
  };
  const Case cases[] = {
      {os::CallKind::kOpen, 1, false},
      {os::CallKind::kRead, 2, false},  // behind the first piece
      {os::CallKind::kSearch, 2, true},
      {os::CallKind::kSearch, 1, true},
  };
  for (const Case& c : cases) {
    os::FaultOs faults(os::SystemOs());
    faults.FailNth(c.kind, c.nth);
    os::ScopedOs scoped(faults);
    NamedSounds named;
    std::string err;
    const std::string what = std::string(os::CallKindName(c.kind)) + " " + std::to_string(c.nth);
    EXPECT_FALSE(ReadNamedSounds(dir.path().c_str(), &named, &err)) << what;
    EXPECT_NE(std::string::npos, err.find("(injected)")) << what << ": " << err;
    EXPECT_EQ(c.search, named.search_stopped) << what;
    if (c.search) {
      EXPECT_EQ(dir.path(), named.unread) << what;
    } else {
      // The other one was read.
      const bool a_unread = named.unread == dir / "a.KSQ";
      EXPECT_TRUE(a_unread || named.unread == dir / "b.KSQ") << what << ": " << named.unread;
      EXPECT_EQ(1u, named.keys.count(a_unread ? "B.XA" : "A.XA")) << what;
    }
  }
  // Gone or no file at all: the name in its place cannot be read.
  NamedSounds named;
  std::string err;
  EXPECT_FALSE(ReadNamedSounds(dir.path().c_str(), ReadInstead{{"a.KSQ", dir / "missing.KS_"}},
                               &named, &err));
  EXPECT_EQ(dir / "missing.KS_", named.unread);
  EXPECT_EQ(Keys{"B.XA"}, named.keys);
}

}  // namespace
