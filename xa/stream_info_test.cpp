/*
 * Checks ReadStreamInfo against DecodeStream on the same bytes, written to a temporary directory
 * for one and held in memory for the other. The first test expects equal sample counts, formats,
 * stream numbers and losses over many containers and damaged files. The second expects a refusal
 * that names the file.
 */
#include "xa/stream_info.h"

#include <gtest/gtest.h>

#include "tests/support/test_fs.h"
#include "xa/test_util.h"

namespace {

using xa::testing::FileKind;
using xa::testing::Sector;
using xa::testing::StreamOptions;

// The headers must tell what a full decode of the same bytes gives, its
// losses too.
TEST(ReadStreamInfo, TellsWhatTheDecoderWrites) {
  testfs::TempDir dir;
  StreamOptions stereo, mono_slow, eight_bit, other_file;
  mono_slow.channels = 1;
  mono_slow.sample_rate = 18900;
  eight_bit.bits = 8;
  other_file.file = 2;
  // Half a second of stereo at 37800 Hz is 37800 samples, which fill 10 sectors of 4032; the 0.3
  // seconds of the other stream need 6.
  const xatest::Fixture a = xatest::MakeFixture(stereo, 0.5);
  const xatest::Fixture b = xatest::MakeFixture(other_file, 0.3, 900);
  std::vector<Sector> interleaved = {xa::testing::DataSector()};
  for (size_t i = 0; i < a.sectors.size(); ++i) {
    interleaved.push_back(a.sectors[i]);
    // The second stream is shorter, so the later rounds hold only the first stream and a filler.
    if (i < b.sectors.size()) interleaved.push_back(b.sectors[i]);
    interleaved.push_back(xa::testing::FillerSector());
  }
  struct Case {
    const char* what;
    std::string bytes;
    int streams;
  };
  std::string partial = xa::testing::WriteXaFile(FileKind::kMode2_2336, a.sectors);
  // The tenth sector keeps 2236 of its 2336 bytes and must be dropped, which leaves 9 * 4032 =
  // 36288 samples.
  partial.resize(partial.size() - 100);
  const Case cases[] = {
      {"raw", xa::testing::WriteXaFile(FileKind::kRaw2352, a.sectors), 1},
      {"riff",
       xa::testing::WriteXaFile(FileKind::kRiffCdxa, xatest::MakeFixture(mono_slow).sectors), 1},
      {"2336 8-bit",
       xa::testing::WriteXaFile(FileKind::kMode2_2336, xatest::MakeFixture(eight_bit).sectors), 1},
      {"partial last sector", partial, 1},
      {"two streams", xa::testing::WriteXaFile(FileKind::kRaw2352, interleaved), 2},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Only the bytes and the stream count are taken over; the losses are compared with those of the
  // decode, not with the lines the case lists.
  for (const xatest::LossCase& c : xatest::LossCases())
    all.push_back(Case{c.what, c.bytes, c.streams});
  for (const Case& c : all) {
    SCOPED_TRACE(c.what);
    testfs::WriteBytes(dir / "A.XA", c.bytes);
    const xatest::Decoded d = xatest::DecodeBytes(c.bytes);
    ASSERT_TRUE(d.ok) << d.err;
    xa::StreamInfo info;
    std::string err;
    ASSERT_TRUE(xa::ReadStreamInfo((dir / "A.XA").c_str(), &info, &err)) << err;
    // Both sides count samples over all channels, so a stereo frame counts as two.
    EXPECT_EQ(d.pcm.size(), info.samples);
    EXPECT_TRUE(d.report.format.SameLayout(info.format));
    EXPECT_EQ(d.report.file, info.file);
    EXPECT_EQ(d.report.channel, info.channel);
    EXPECT_EQ(c.streams, info.streams);
    // The sizes must agree before the loop may index both lists.
    ASSERT_EQ(d.report.losses.size(), info.losses.size());
    for (size_t i = 0; i < info.losses.size(); ++i) {
      EXPECT_EQ(d.report.losses[i].sector, info.losses[i].sector);
      EXPECT_EQ(d.report.losses[i].count, info.losses[i].count);
      EXPECT_EQ(d.report.losses[i].what, info.losses[i].what);
    }
  }
}

TEST(ReadStreamInfo, RefusesWhatTheDecoderRefuses) {
  testfs::TempDir dir;
  StreamOptions stereo, mono;
  mono.channels = 1;
  std::vector<Sector> change = xatest::MakeFixture(stereo).sectors;
  // The stereo fixture fills sectors 0 to 4, so the mono sector is number 5, as the expected
  // message says.
  change.push_back(xatest::MakeFixture(mono).sectors[0]);
  const std::pair<std::string, const char*> cases[] = {
      {xa::testing::WriteXaFile(FileKind::kRaw2352, change), "format changes in sector 5"},
      {xa::testing::WriteXaFile(FileKind::kIso2048, xatest::MakeFixture(stereo).sectors), "2048"},
      {xa::testing::WriteXaFile(FileKind::kRaw2352, {xa::testing::DataSector()}),
       "no audio sectors"},
      {"not an XA file at all", ""},
  };
  for (const auto& c : cases) {
    testfs::WriteBytes(dir / "B.XA", c.first);
    xa::StreamInfo info;
    std::string err;
    EXPECT_FALSE(xa::ReadStreamInfo((dir / "B.XA").c_str(), &info, &err));
    EXPECT_NE(std::string::npos, err.find(c.second)) << err;
    // The reason alone is not enough: each refusal must also name the file it concerns.
    EXPECT_NE(std::string::npos, err.find("B.XA")) << err;
  }
  xa::StreamInfo info;
  std::string err;
  // This file was never written, so the call fails before any sector is scanned, and the path must
  // come from the file system's own message.
  EXPECT_FALSE(xa::ReadStreamInfo((dir / "none.XA").c_str(), &info, &err));
  EXPECT_NE(std::string::npos, err.find("none.XA")) << err;
}

}  // namespace
