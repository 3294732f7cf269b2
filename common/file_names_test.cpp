#include "common/file_names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os.h"

namespace {

// Names compare as the file systems compare ASCII letters; other bytes,
// Shift-JIS lead bytes among them, stay as they are.
TEST(NameKey, UpperCasesAsciiLettersOnly) {
  EXPECT_EQ("DRUM_1.XA", NameKey("drum_1.xa"));
  EXPECT_EQ("\x89\xb9 A~.WAV", NameKey("\x89\xb9 a~.Wav"));
  EXPECT_EQ(NameKey("Kick.XA"), NameKey("kICK.xa"));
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

// Only the decoder's own temporary files are taken for leftovers.
TEST(DecoderTemporaryName, KnownByTheirNameAlone) {
  for (const char* name : {"drum.WAV~0.tmp", "a b.wav~17.tmp", "\x89\xb9.WAV~3.tmp"})
    EXPECT_TRUE(IsDecoderTemporaryName(name)) << name;
  for (const char* name : {"drum.WAV", "drum.WAV~.tmp", "drum.WAV~1a.tmp", "drum.XA~0.tmp",
                           "~kqv0a1f.tmp", "drum.WAV~0.tmp.KSQ", "WAV~0.tmp"})
    EXPECT_FALSE(IsDecoderTemporaryName(name)) << name;
}

// What the decoder makes, the leftover removal's search and test both find,
// whatever the number (the decoder's derives from its process id).
TEST(DecoderTemporaryName, EveryNameMadeIsFoundAgain) {
  EXPECT_EQ("d/drum.WAV~4200.tmp", DecoderTemporaryPath("d/drum.WAV", 4200));
  for (uint64_t number : {uint64_t{0}, uint64_t{17}, uint64_t{0xFFFFFFFF} * 100 + 99}) {
    for (const char* wav : {"drum.WAV", "b.wav"}) {
      const std::string name = DecoderTemporaryPath(wav, number);
      EXPECT_TRUE(IsDecoderTemporaryName(name)) << name;
      EXPECT_TRUE(os::WildcardMatch(kDecoderTemporaryPattern, name.c_str())) << name;
      EXPECT_FALSE(os::WildcardMatch("*.XA", name.c_str())) << name;
      EXPECT_FALSE(os::WildcardMatch("*.KSQ", name.c_str())) << name;
    }
  }
}

TEST(RewriteTemporaryName, MatchesNoSongOrSoundPattern) {
  EXPECT_TRUE(IsRewriteTemporaryName("~kqv0a1f.tmp"));
  EXPECT_FALSE(IsRewriteTemporaryName("~kqv0a1f.tmp.KSQ"));
  EXPECT_FALSE(IsRewriteTemporaryName("~kqv0A1F.tmp"));
  EXPECT_FALSE(IsRewriteTemporaryName("kqv0a1f.tmp"));
  EXPECT_FALSE(os::WildcardMatch(kSongFilePattern, "~kqv0a1f.tmp"));
  EXPECT_FALSE(os::WildcardMatch("*.XA", "~kqv0a1f.tmp"));
}

TEST(RewriteTemporaryName, EveryNameMadeIsFoundAgain) {
  EXPECT_EQ("~kqv0a1f.tmp", RewriteTemporaryName(0x10a1f));  // the low 16 bits
  for (unsigned number : {0u, 0xFFFFu, 40503u * 7, 0xFFFFFFFFu}) {
    const std::string name = RewriteTemporaryName(number);
    EXPECT_TRUE(IsRewriteTemporaryName(name.c_str())) << name;
    EXPECT_TRUE(os::WildcardMatch(kRewriteTemporaryPattern, name.c_str())) << name;
    EXPECT_FALSE(IsDecoderTemporaryName(name)) << name;
  }
}

// What a song file search finds is a song file unless it is a folder or our
// rewrite's temporary file (whose short name may still match).
TEST(SongFileEntry, LeavesOutFoldersAndRewriteTemporaries) {
  struct Case {
    uint32_t attributes;
    const char* name;
    bool song_file;
  };
  for (const Case& c : {Case{os::kAttrArchive, "SONG.KSQ", true},
                        Case{os::kAttrReadOnly | os::kAttrHidden, "song.ksq", true},
                        Case{0, "SONG.KSQ", true},  // attributes unread
                        Case{os::kAttrDirectory, "SONG.KSQ", false},
                        Case{os::kAttrDirectory | os::kAttrReparsePoint, "SONG.KSQ", false},
                        Case{os::kAttrArchive, "~kqv0a1f.tmp", false}}) {
    EXPECT_EQ(c.song_file, IsSongFileEntry(c.attributes, c.name)) << c.name << " " << c.attributes;
  }
  EXPECT_TRUE(os::WildcardMatch(kSongFilePattern, "song.ksq"));
}

}  // namespace
