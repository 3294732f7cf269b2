#include "convert/song_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/fault_os.h"
#include "platform/os.h"
#include "tests/support/test_fs.h"

namespace {

// The scan's answer alone.
bool UsesXaAt(const std::string& path, std::string* err) {
  SongNames names;
  return SongUsesXa(path.c_str(), err, &names);
}
bool UsesXaAt(const std::string& path) {
  std::string err;
  return UsesXaAt(path, &err);
}

bool UsesXa(const std::string& bytes) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "s.KSQ", bytes);
  return UsesXaAt(dir / "s.KSQ");
}

TEST(SongUsesXa, DeclarationLines) {
  struct Case {
    std::string line;
    bool xa;
  };
  const Case cases[] = {
      {"#WAV01 drum.XA\n", true},
      {"#wav01 drum.xa\n", true},
      {"#WaV01 DRUMXA\n", true},
      {"#WAV01 XA\n", true},  // 9 bytes, the shortest that passes
      {"#WAV1 XA\n", false},  // 8 bytes
      {"#WAV01 drum.XA \n", false},
      {"#WAV01 drum.XA\r\n", true},
      {"#WAV01 drum.X\rA\n", true},
      {"#WAV01 drum.XA", true},  // last line without a line feed
      {"#WAVE drum.XA\n", true},
      {" #WAV01 drum.XA\n", false},
      {"#WAV01 drum.WAV\n", false},
      {"#BMP01 drum.XA\n", false},
      {"#WA\n", false},
      {"#WAV01 \x83\x58"
       "A\n",
       true},  // a double-byte character with trail byte "X"
      {"#WAV01 \xd8"
       "A\n",
       false},                                       // 0xD8 is no "x" upper-cased
      {std::string("#WAV01 a\0b.XA\n", 15), false},  // a zero byte: no declaration
  };
  for (const Case& c : cases) EXPECT_EQ(c.xa, UsesXa("#TITLE x\n" + c.line)) << c.line;
}

// A name with a folder part names a file the song folder's decoder never
// writes: on Windows '\\' (unless a double-byte character's second half) and a
// drive's ':' mark one too, on POSIX only '/'.
TEST(NamesAnotherFolder, FolderPartsByThePlatformsRule) {
  struct Case {
    const char* name;
    bool posix, windows;
  };
  const Case cases[] = {
      {"kick.XA", false, false},
      {"snd/kick.XA", true, true},
      {"../common/hat.XA", true, true},
      {"..\\common\\hat.XA", false, true},
      {"C:kick.XA", false, true},
      {"\x83\x5C.XA", false, false},          // a double-byte character, trail byte 0x5C
      {"\x83\x5C\\kick.XA", false, true},     // the same character, then a folder
      {"\x83\x5C\x83\x5C.XA", false, false},  // two of them
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.posix, NamesAnotherFolder(c.name, std::strlen(c.name), '/')) << c.name;
    EXPECT_EQ(c.windows, NamesAnotherFolder(c.name, std::strlen(c.name), '\\')) << c.name;
  }
}

TEST(SongUsesXa, ADeclarationNamingAnotherFolderIsNoneAndIsCollectedApart) {
  const bool windows = os::kSeparator == '\\';
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "s.KSQ",
                     "#WAV01 snd/kick.XA\r\n#WAV02 ..\\common\\hat.XA\r\n#WAV03 \x83\x5C.XA\r\n");
  SongNames names;
  std::string err;
  EXPECT_TRUE(SongUsesXa((dir / "s.KSQ").c_str(), &err, &names));
  const std::vector<std::string> converted =
      windows ? std::vector<std::string>{"\x83\x5C.XA"}
              : std::vector<std::string>{"..\\common\\hat.XA", "\x83\x5C.XA"};
  EXPECT_EQ(converted, names.rewritten);
  const std::vector<std::string> elsewhere =
      windows ? std::vector<std::string>{"snd/kick.XA", "..\\common\\hat.XA"}
              : std::vector<std::string>{"snd/kick.XA"};
  EXPECT_EQ(elsewhere, names.elsewhere);
  // Only such lines: nothing to convert.
  EXPECT_FALSE(UsesXa("#TITLE x\n#WAV01 snd/kick.XA\n#WAV02 ../hat.XA\n"));
}

TEST(SongUsesXa, WholeFiles) {
  EXPECT_FALSE(UsesXa(""));
  EXPECT_FALSE(UsesXa("#TITLE x\n#WAV01 a.WAV\n"));
  EXPECT_FALSE(UsesXa("#TITLE x\n\x1a#WAV01 a.XA\n"));  // behind Ctrl-Z
  EXPECT_TRUE(UsesXa("#WAV01 a.XA\n#WAV02 b.WAV\n"));
  // Carriage returns alone: one long line, tested in pieces of 999 bytes.
  EXPECT_FALSE(UsesXa("#WAV01 a.XA\r#WAV02 b.WAV\r"));
  // The first 999-byte piece ends in "XA".
  EXPECT_TRUE(UsesXa("#WAV01 " + std::string(990, 'z') + "XA" + "tail\n"));
  // A long line whose second piece is a declaration.
  EXPECT_TRUE(UsesXa(std::string(999, 'q') + "#WAV01 a.XA\n"));
}

TEST(SongUsesXa, WhatCannotBeReadGivesFalse) {
  testfs::TempDir dir;
  testfs::MakeFolder(dir / "f.KSQ");
  EXPECT_FALSE(UsesXaAt(dir / "f.KSQ"));
  EXPECT_FALSE(UsesXaAt(dir / "missing.KSQ"));
}

// The walk must not take a song file it could not read for one without XA files.
TEST(SongUsesXa, SaysWhyItCouldNotRead) {
  testfs::TempDir dir;
  const std::string song = dir / "s.KSQ";
  testfs::WriteBytes(song, "#TITLE x\n" + std::string(70000, 'z') + "\n#WAV01 a.XA\n");
  std::string err;
  EXPECT_TRUE(UsesXaAt(song, &err));
  EXPECT_EQ("", err);
  EXPECT_FALSE(UsesXaAt(dir / "missing.KSQ", &err));
  EXPECT_NE("", err);
  for (os::CallKind kind : {os::CallKind::kOpen, os::CallKind::kRead}) {
    os::FaultOs faults(os::SystemOs());
    faults.FailNth(kind, kind == os::CallKind::kRead ? 2 : 1);  // behind the first buffer
    os::ScopedOs scoped(faults);
    err.clear();
    EXPECT_FALSE(UsesXaAt(song, &err)) << os::CallKindName(kind);
    EXPECT_NE(std::string::npos, err.find("(injected)")) << os::CallKindName(kind) << err;
  }
}

std::string NameOn(const std::string& line) {
  size_t begin = 0, length = 0;
  if (!SoundFileName(line.data(), line.size(), &begin, &length)) return "(none)";
  return line.substr(begin, length);
}

// Which file a line names, whatever the spacing and the identifier's length,
// and whether or not it is an XA declaration.
TEST(SoundFileName, TakesTheNameAfterTheIdentifierAndItsBlanks) {
  const std::pair<std::string, const char*> cases[] = {
      {"#WAV01 s.XA\n", "s.XA"},
      {"#wav01  s.xa", "s.xa"},
      {"#WAV1 s.XA\n", "s.XA"},
      {"#WAV001\t s.WAV\n", "s.WAV"},
      {"#WAV s.XA\n", "s.XA"},  // no identifier at all
      {"#WAVE drum.XA\n", "drum.XA"},
      {"#WAV01 a.XA \t\n", "a.XA"},  // trailing blanks are no part of the name
      {"#WAV01 my drum.XA\n", "my drum.XA"},
      {"#WAV01 XA\n", "XA"},
      {std::string("#WAV01 a.XA\0junk\n", 17), "a.XA"},
      {"#WAV01s.XA\n", "(none)"},  // no blank before a name
      {"#WAV01 \n", "(none)"},
      {"#WAV01\n", "(none)"},
      {" #WAV01 s.XA\n", "(none)"},
      {"#BMP01 s.XA\n", "(none)"},
      {"#WA", "(none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, NameOn(c.first)) << c.first;
}

// A line handed over in pieces names what the whole line names, wherever it
// is cut; the name is kept up to the limit asked for.
TEST(SoundDeclaration, PiecesNameWhatTheWholeLineNames) {
  const std::string lines[] = {"#WAV01 s.XA\n",
                               "#wav001\t s.WAV \t\n",
                               "#WAV s.XA",
                               "#WAV01 my drum.XA\n",
                               std::string("#WAV01 a.XA\0junk\n", 17),
                               std::string("#WAV01\0 a.XA\n", 13),
                               "#WAV01 \n",
                               "#WAV01s.XA\n",
                               " #WAV01 s.XA\n",
                               "#WA",
                               "#WAV01 \n x\n"};
  for (const std::string& line : lines) {
    const std::string whole = NameOn(line);
    for (size_t cut = 0; cut <= line.size(); ++cut) {
      SoundDeclaration pieces(64);
      pieces.Feed(line.data(), cut);
      pieces.Feed(line.data() + cut, line.size() - cut);
      std::string name;
      EXPECT_EQ(whole, pieces.Name(&name) ? name : "(none)") << line << " cut at " << cut;
    }
  }
  SoundDeclaration short_kept(3);
  short_kept.Feed("#WAV01 drum.XA\n", 15);
  uint64_t begin = 0, length = 0;
  std::string name;
  EXPECT_TRUE(short_kept.NameSpan(&begin, &length));
  EXPECT_EQ(7u, begin);
  EXPECT_EQ(7u, length);
  EXPECT_FALSE(short_kept.Name(&name));  // longer than what was kept
  short_kept.Reset();
  short_kept.Feed("#WAV1 a", 7);
  EXPECT_TRUE(short_kept.Name(&name));
  EXPECT_EQ("a", name);
}

TEST(SongUsesXa, CollectsTheNamesOfItsXaDeclarations) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "s.KSQ",
                     "#TITLE x\r\n#WAV01 a.XA\r\n#WAV02  b.XA \r\n#wav3 c.wav\r\n#WAV04 d.XA");
  SongNames names;
  std::string err;
  EXPECT_TRUE(SongUsesXa((dir / "s.KSQ").c_str(), &err, &names));
  EXPECT_EQ((std::vector<std::string>{"a.XA", "d.XA"}), names.rewritten);
}

// The line feed is no part of the declaration: with or without it a line
// answers alike.
TEST(IsXaDeclaration, ALineFeedChangesNothing) {
  const struct {
    std::string line;
    bool xa;
  } cases[] = {
      {"#WAV01 a.XA", true},
      {"#wav01 a.xa", true},
      {"#WAV01 a.XA ", false},
      {"#WAV01 a.WAV", false},
      {"#WAV", false},
      {"#WAV01 snd/a.XA", false},
      {std::string("#WAV01 a\0.XA", 12), false},
  };
  for (const auto& c : cases) {
    const std::string fed = c.line + "\n";
    EXPECT_EQ(c.xa, IsXaDeclaration(c.line.c_str(), c.line.size())) << c.line;
    EXPECT_EQ(c.xa, IsXaDeclaration(fed.c_str(), fed.size())) << c.line;
  }
}

TEST(StartsWithNoCase, ComparesAsciiLettersWithoutCaseUpToThePrefix) {
  EXPECT_TRUE(StartsWithNoCase("wAv01", "WAV"));
  EXPECT_TRUE(StartsWithNoCase("x", ""));
  EXPECT_FALSE(StartsWithNoCase("WA", "WAV"));  // stops at the terminating zero
  EXPECT_FALSE(
      StartsWithNoCase("\xd7"
                       "AV",
                       "wAV"));
}

}  // namespace
