// ksqconv with the real decoder over song folders whose sounds the user
// changed after the conversion or had before it: a file that may be the only
// copy of a sound goes only when another file holds exactly that sound, and
// what stays says why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/testing/command_capture.h"
#include "platform/os.h"
#include "tests/faults/ksqconv_run.h"
#include "tests/support/promise.h"
#include "tests/support/test_fs.h"
#include "xa/decode_file.h"
#include "xa/testing/xa_encoder.h"

namespace {

using testfs::Join;

const char kSong[] = "#TITLE t\n#WAV01 drum.XA\n";

// An XA file of a tone; any two of the same length have the same size.
std::string Tone(int hz) {
  xa::testing::StreamOptions o;
  return xa::testing::WriteXaFile(
      xa::testing::FileKind::kRaw2352,
      xa::testing::EncodeStream(o, xa::testing::Tone(hz, 0.1, 2, 37800, 0.5), nullptr));
}

// What our decoder makes of an XA file of `xa_bytes`.
std::string Decoded(const std::string& xa_bytes) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "in.XA", xa_bytes);
  xa::StreamReport report;
  std::string err;
  EXPECT_TRUE(xa::DecodeFile((dir / "in.XA").c_str(), (dir / "in.WAV").c_str(), &report, &err));
  return testfs::ReadBytes(dir / "in.WAV");
}

CommandOutput Ksqconv(std::vector<std::string> args, bool with_decoder = true) {
  if (with_decoder) args.insert(args.begin(), {"--decoder", faults::DecoderPath()});
  return RunCommandCaptured(args);
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A collection "C" in `dir` with one song folder "s": SONG.KSQ naming
// drum.XA, and drum.XA of a 500 Hz tone.
struct Collection {
  std::string coll, folder;
};
Collection OneSongFolder(const testfs::TempDir& dir) {
  const Collection c = {dir / "C", Join(dir / "C", "s")};
  testfs::MakeFolder(c.coll);
  testfs::MakeFolder(c.folder);
  testfs::WriteBytes(Join(c.folder, "SONG.KSQ"), kSong);
  testfs::WriteBytes(Join(c.folder, "drum.XA"), Tone(500));
  return c;
}

// Converted and decoded, then changed by the user: the clean-up and the undo
// keep whatever is not the exact decode of what is there now.
TEST(SoundKept, ChangedAfterTheConversionTheXaFileAndTheWavFileStay) {
  struct Case {
    const char* name;
    // What the user does once the folder is converted; null: nothing.
    void (*change)(const std::string& folder);
    const char* xa_kept;   // the clean-up's note on drum.XA; null: deleted
    const char* wav_kept;  // the undo's note on drum.WAV
  };
  const Case cases[] = {
      {"untouched", nullptr, nullptr, nullptr},
      {"replaced", [](const std::string& f) { testfs::WriteBytes(Join(f, "drum.XA"), Tone(700)); },
       "drum.XA (drum.WAV holds other samples than the XA file decodes to, the first at sample ",
       "drum.WAV (not shown to be our decode of drum.XA: drum.WAV holds other samples"},
      {"edited",
       [](const std::string& f) {
         std::string wav = testfs::ReadBytes(Join(f, "drum.WAV"));
         wav[wav.size() / 2] ^= 0x01;
         testfs::WriteBytes(Join(f, "drum.WAV"), wav);
       },
       "drum.XA (drum.WAV holds other samples than the XA file decodes to, the first at sample ",
       "drum.WAV (not shown to be our decode of drum.XA: drum.WAV holds other samples"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testfs::TempDir dir(faults::ScratchBase());
    const auto [coll, folder] = OneSongFolder(dir);
    CommandOutput o = Ksqconv({coll});
    ASSERT_EQ(kExitOk, o.status) << o.err;
    ASSERT_EQ(Decoded(Tone(500)), testfs::ReadBytes(Join(folder, "drum.WAV")));
    if (c.change) c.change(folder);
    const std::string xa = testfs::ReadBytes(Join(folder, "drum.XA"));
    const std::string wav = testfs::ReadBytes(Join(folder, "drum.WAV"));

    o = Ksqconv({"--delete-xa", coll});
    EXPECT_EQ(c.xa_kept ? kExitFailed : kExitOk, o.status) << o.err;
    EXPECT_EQ(c.xa_kept != nullptr, testfs::Exists(Join(folder, "drum.XA")));
    if (!c.xa_kept) continue;
    EXPECT_TRUE(Has(o.err, "ksqconv: 1 XA file(s) kept in " + folder + ": " + c.xa_kept)) << o.err;
    EXPECT_EQ(xa, testfs::ReadBytes(Join(folder, "drum.XA")));

    o = Ksqconv({"--undo", coll}, false);
    EXPECT_EQ(kSong, testfs::ReadBytes(Join(folder, "SONG.KSQ")));  // put back
    EXPECT_EQ(wav, testfs::ReadBytes(Join(folder, "drum.WAV")));
    EXPECT_EQ(xa, testfs::ReadBytes(Join(folder, "drum.XA")));
    EXPECT_TRUE(Has(o.err, "ksqconv: 1 WAV file(s) kept in " + folder + ": " + c.wav_kept))
        << o.err;
  }
}

// A drum.WAV of the user's beside drum.XA before any conversion: the song file
// that names drum.XA stays as it is, and so does everything else, whether the
// run converts, only says what it would do, or undoes.
TEST(SoundKept, TheUsersOwnWavFileKeepsItsSongFileUnconverted) {
  testfs::TempDir dir(faults::ScratchBase());
  const auto [coll, folder] = OneSongFolder(dir);
  testfs::WriteBytes(Join(folder, "drum.WAV"), Decoded(Tone(600)));  // another take
  const promise::Tree before = promise::Snapshot(dir.path());
  const std::string refused =
      "ksqconv: not converted: " + Join(folder, "SONG.KSQ") +
      ": drum.WAV is there already and is not what the decoder makes of drum.XA (drum.WAV holds "
      "other samples than the XA file decodes to, the first at sample ";

  const CommandOutput dry = Ksqconv({"--dry-run", coll}, false);
  EXPECT_TRUE(Has(dry.err, refused)) << dry.err;
  EXPECT_TRUE(Has(dry.err, "): left as it is, and so is the song file\n")) << dry.err;
  EXPECT_EQ(kExitFailed, dry.status);

  const CommandOutput run = Ksqconv({"--delete-xa", coll});
  EXPECT_EQ(dry.err.substr(0, dry.err.find('\n')), run.err.substr(0, run.err.find('\n')));
  EXPECT_TRUE(Has(run.err, "1 XA file(s) kept in " + folder + ": drum.XA (")) << run.err;
  EXPECT_EQ(kExitFailed, run.status);

  const CommandOutput undo = Ksqconv({"--undo", coll}, false);
  EXPECT_TRUE(Has(undo.err, "ksqconv: 1 WAV file(s) kept in " + folder +
                                ": drum.WAV (not shown to be our decode of drum.XA: "))
      << undo.err;
  EXPECT_EQ(std::vector<std::string>{},
            promise::Differences(before, promise::Snapshot(dir.path())));
}

}  // namespace
