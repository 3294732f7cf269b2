/*
 * Runs WavIsExactDecode and WavIsAbsentOrOurs over one table of XA and WAV pairs, and checks both
 * answers and the reason given for each false one. The XA bytes come from the test encoder and the
 * matching WAV bytes from the fake decoder. Each case gets its files in a temporary folder of its
 * own, so no a.WAV is left over for the next.
 */
#include "decode/wav_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_decoder.h"
#include "tests/support/reason_dump.h"
#include "tests/support/test_fs.h"
#include "xa/testing/xa_encoder.h"

namespace {

using xa::testing::FileKind;
using xa::testing::Sector;
using xa::testing::StreamOptions;

std::vector<Sector> Sectors(const StreamOptions& o, double seconds) {
  return xa::testing::EncodeStream(
      o, xa::testing::Tone(500, seconds, o.channels, o.sample_rate, 0.5), nullptr);
}

// Two interleaved streams: what our decoder writes holds the first alone.
std::string TwoStreams() {
  StreamOptions second;
  second.channel = 1;
  std::vector<Sector> both, first = Sectors({}, 0.1), other = Sectors(second, 0.1);
  // Sector i of the first stream goes right before sector i of the second. Indexing `other` by the
  // length of `first` relies on equal sector counts: the two differ in channel alone.
  for (size_t i = 0; i < first.size(); ++i) both.insert(both.end(), {first[i], other[i]});
  return xa::testing::WriteXaFile(FileKind::kRaw2352, both);
}

// The exact decode lets an XA file go; absent-or-ours only lets the decoder
// write: a WAV file it wrote already, even of a decode that loses a stream,
// is no one else's.
TEST(WavCheck, TellsTheExactDecodeFromWhatMayBeWrittenOver) {
  const std::string xa = xa::testing::WriteXaFile(FileKind::kRaw2352, Sectors({}, 0.1));
  const std::string wav = fakedecoder::DecodedWav(xa), two = TwoStreams();
  std::string edited = wav;
  // One flipped bit, seven bytes from the end: the size and the header stay as they were, so only
  // comparing samples can tell.
  edited[edited.size() - 7] ^= 0x10;
  enum class Wav { kNone, kFolder, kBytes };
  struct Case {
    const char* what;
    std::string xa;
    Wav kind;
    std::string wav;
    bool exact, absent_or_ours;
    Problem why;  // the reason's, about a.WAV, where the answer is false
  } cases[] = {
      {"decoded", xa, Wav::kBytes, wav, true, true, Problem::kNone},
      {"absent", xa, Wav::kNone, "", false, true, Problem::kNotThere},
      {"two streams", two, Wav::kBytes, fakedecoder::DecodedWav(two), false, true,
       Problem::kManyStreams},
      {"edited", xa, Wav::kBytes, edited, false, false, Problem::kSamplesDiffer},
      {"empty", xa, Wav::kBytes, "", false, false, Problem::kEmpty},
      {"folder", xa, Wav::kFolder, "", false, false, Problem::kNotPlainFile},
  };
  for (const Case& c : cases) {
    testfs::TempDir dir;
    testfs::WriteBytes(dir / "a.XA", c.xa);
    if (c.kind == Wav::kBytes) testfs::WriteBytes(dir / "a.WAV", c.wav);
    if (c.kind == Wav::kFolder) testfs::MakeFolder(dir / "a.WAV");
    const std::string xa_path = dir / "a.XA", wav_path = dir / "a.WAV";
    Reason exact_why, ours_why;
    EXPECT_EQ(c.exact, WavIsExactDecode(xa_path.c_str(), wav_path.c_str(), &exact_why)) << c.what;
    EXPECT_EQ(c.absent_or_ours, WavIsAbsentOrOurs(xa_path.c_str(), wav_path.c_str(), &ours_why))
        << c.what;
    // A true answer puts nullptr here and its reason goes unchecked: "two streams" compares
    // exact_why alone, "edited" compares both with the same problem.
    for (const Reason* why :
         {c.exact ? nullptr : &exact_why, c.absent_or_ours ? nullptr : &ours_why}) {
      if (!why) continue;
      EXPECT_EQ(c.why, why->problem) << c.what << ": " << ReasonDump(*why);
      EXPECT_EQ(Subject::kWav, why->subject) << c.what << ": " << ReasonDump(*why);
      EXPECT_EQ("a.WAV", why->path) << c.what;
    }
  }
}

}  // namespace
