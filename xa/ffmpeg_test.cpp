// Cross-check against Debian's ffmpeg, run as a separate program: on ordinary
// 4-bit streams in the containers it reads, its samples must be ours exactly.
// Where our rules depart from it on purpose, the tests show both.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/test_fs.h"
#include "xa/test_util.h"

namespace {

using xa::testing::FileKind;
using xa::testing::StreamOptions;

#ifdef _WIN32
#define SKIP_WITHOUT_FFMPEG() GTEST_SKIP() << "the ffmpeg cross-check runs in the native build"
#else
#define SKIP_WITHOUT_FFMPEG()                                           \
  if (std::system("ffmpeg -hide_banner -version >/dev/null 2>&1") != 0) \
  GTEST_SKIP() << "ffmpeg not found: cross-check skipped (install Debian's ffmpeg)"
#endif

// ffmpeg's decode of `bytes` (raw or RIFF), as in xa-format.md's command
// lines; `probe` false forces its demuxer.
bool FfmpegDecode(const std::string& bytes, bool probe, std::vector<int16_t>* pcm) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "in.XA", bytes);
  const std::string command = std::string("ffmpeg -hide_banner -nostdin -loglevel error -y ") +
                              (probe ? "" : "-f psxstr ") + "-i '" + (dir / "in.XA") +
                              "' -c:a pcm_s16le -bitexact '" + (dir / "out.WAV") + "'";
  if (std::system(command.c_str()) != 0 || !testfs::Exists(dir / "out.WAV")) return false;
  *pcm = xatest::WavSamples(testfs::ReadBytes(dir / "out.WAV"));
  return true;
}

TEST(Ffmpeg, OrdinaryStreamsDecodeIdentically) {
  SKIP_WITHOUT_FFMPEG();
  struct Case {
    FileKind kind;
    int channels, rate;
    double amplitude, hz;
  };
  const Case cases[] = {
      {FileKind::kRaw2352, 2, 37800, 0.5, 440},
      {FileKind::kRaw2352, 1, 37800, 0.5, 1000},
      {FileKind::kRaw2352, 2, 18900, 0.3, 2500},
      {FileKind::kRaw2352, 1, 18900, 0.9, 150},
      {FileKind::kRiffCdxa, 2, 37800, 0.7, 700},
      {FileKind::kRiffCdxa, 1, 18900, 0.5, 3000},
      // Full scale: the clamp is hit, and the clamped sum is the history.
      {FileKind::kRaw2352, 2, 37800, 1.0, 3000},
  };
  for (const Case& c : cases) {
    StreamOptions o;
    o.channels = c.channels;
    o.sample_rate = c.rate;
    xatest::Fixture f;
    f.sectors = xa::testing::EncodeStream(
        o, xa::testing::Tone(c.hz, 1.0, c.channels, c.rate, c.amplitude), &f.expected);
    const std::string bytes = xa::testing::WriteXaFile(c.kind, f.sectors);
    const xatest::Decoded ours = xatest::DecodeBytes(bytes);
    ASSERT_TRUE(ours.ok) << ours.err;
    std::vector<int16_t> theirs;
    ASSERT_TRUE(FfmpegDecode(bytes, true, &theirs));
    EXPECT_EQ(theirs, ours.pcm) << int(c.kind) << " " << c.channels << " ch " << c.rate;
    EXPECT_EQ(f.expected, ours.pcm);
  }
}

// Reserved ranges 13..15 and set bits 6..7: a PlayStation plays such units
// like range 9 and filter bits 4..5 alone; ffmpeg does not.
TEST(Ffmpeg, ReservedParameterBitsDepartOnPurpose) {
  SKIP_WITHOUT_FFMPEG();
  StreamOptions o;
  std::vector<xa::testing::Sector> sectors = xatest::MakeFixture(o, 0.5).sectors;
  // Every unit at range 9: an ordinary stream, loud and odd but valid.
  auto set_parameters = [&](int pass) {
    int n = 0;
    for (xa::testing::Sector& s : sectors) {
      for (int g = 0; g < 18; ++g) {
        uint8_t* p = s.audio + 128 * g;
        for (int u = 0; u < 8; ++u, ++n) {
          uint8_t param = static_cast<uint8_t>((p[4 + u] & 0x30) | 9);
          if (pass == 1)
            param = static_cast<uint8_t>((param & 0x30) | (13 + n % 3) | 0x40 * (n % 4));
          p[4 + u] = (u < 4 ? p[u] : p[8 + u]) = param;
        }
      }
    }
  };
  set_parameters(0);
  const std::vector<int16_t> expected = xa::testing::ReferenceDecode(o, sectors);
  std::vector<int16_t> theirs_plain;
  ASSERT_TRUE(
      FfmpegDecode(xa::testing::WriteXaFile(FileKind::kRaw2352, sectors), false, &theirs_plain));
  ASSERT_EQ(expected, theirs_plain);
  set_parameters(1);
  const std::string odd = xa::testing::WriteXaFile(FileKind::kRaw2352, sectors);
  const xatest::Decoded ours = xatest::DecodeBytes(odd);
  ASSERT_TRUE(ours.ok) << ours.err;
  EXPECT_EQ(expected, ours.pcm);
  std::vector<int16_t> theirs;
  ASSERT_TRUE(FfmpegDecode(odd, false, &theirs));
  EXPECT_EQ(expected.size(), theirs.size());
  EXPECT_NE(expected, theirs);
}

// Streams that differ only in their file number: ffmpeg merges them, we keep
// the first (its PCM equals ffmpeg's on the file that holds that stream alone).
TEST(Ffmpeg, StreamsAreKeptApartByFileNumber) {
  SKIP_WITHOUT_FFMPEG();
  StreamOptions a, b;
  b.file = 2;
  const xatest::Fixture fa = xatest::MakeFixture(a, 0.5, 440);
  const xatest::Fixture fb = xatest::MakeFixture(b, 0.5, 880);
  std::vector<xa::testing::Sector> both;
  for (size_t i = 0; i < fa.sectors.size(); ++i) {
    both.push_back(fa.sectors[i]);
    both.push_back(fb.sectors[i]);
  }
  const xatest::Decoded ours =
      xatest::DecodeBytes(xa::testing::WriteXaFile(FileKind::kRaw2352, both));
  ASSERT_TRUE(ours.ok) << ours.err;
  std::vector<int16_t> alone, merged;
  ASSERT_TRUE(FfmpegDecode(xa::testing::WriteXaFile(FileKind::kRaw2352, fa.sectors), true, &alone));
  ASSERT_TRUE(FfmpegDecode(xa::testing::WriteXaFile(FileKind::kRaw2352, both), true, &merged));
  EXPECT_EQ(alone, ours.pcm);
  EXPECT_EQ(2 * alone.size(), merged.size());
}

}  // namespace
