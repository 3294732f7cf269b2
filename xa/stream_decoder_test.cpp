#include "xa/stream_decoder.h"

#include <gtest/gtest.h>

#include "xa/test_util.h"

namespace {

using xa::testing::FileKind;
using xa::testing::Sector;
using xa::testing::StreamOptions;
using xatest::DecodeBytes;

TEST(DecodeStream, EveryContainerAndModeGivesTheExpectedPcm) {
  struct Mode {
    int channels, rate, bits;
  };
  const Mode modes[] = {{1, 37800, 4}, {2, 37800, 4}, {1, 18900, 4},
                        {2, 18900, 4}, {1, 18900, 8}, {2, 37800, 8}};
  for (FileKind kind : {FileKind::kRaw2352, FileKind::kRiffCdxa, FileKind::kMode2_2336}) {
    for (const Mode& m : modes) {
      StreamOptions o;
      o.channels = m.channels;
      o.sample_rate = m.rate;
      o.bits = m.bits;
      const xatest::Fixture f = xatest::MakeFixture(o);
      const xatest::Decoded d = DecodeBytes(xa::testing::WriteXaFile(kind, f.sectors));
      ASSERT_TRUE(d.ok) << d.err;
      EXPECT_EQ(f.expected, d.pcm) << int(kind) << " " << m.channels << " " << m.bits;
      EXPECT_EQ(m.channels, d.report.format.channels);
      EXPECT_EQ(m.rate, d.report.format.sample_rate);
      EXPECT_TRUE(d.report.warnings.empty());
    }
  }
}

// The length of a round and the threads that decode it decide only how the
// samples are handed on: every container (whose header moves the sectors
// against the rounds) and a cut last sector give the same samples and
// losses with short and long rounds, on one thread and on several.
TEST(DecodeStream, TheRoundsChangeNoSample) {
  StreamOptions o;
  const xatest::Fixture f = xatest::MakeFixture(o, 5.0, 700);
  for (FileKind kind : {FileKind::kRaw2352, FileKind::kRiffCdxa, FileKind::kMode2_2336}) {
    const std::string bytes = xa::testing::WriteXaFile(kind, f.sectors) + std::string(100, '\0');
    for (size_t round : {xa::kMinRoundSectors, size_t{13}, size_t{40}, xa::kMaxRoundSectors}) {
      for (int threads : {1, 2, 4}) {
        // The threads sleeping or watching while they wait by turns.
        const unsigned processors = xatest::kProcessorChoices[(round + threads) % 2];
        xatest::ScopedProcessors budget(processors);
        const std::string label = std::to_string(int(kind)) + ", rounds of " +
                                  std::to_string(round) + ", " + std::to_string(threads) +
                                  " threads, " + std::to_string(processors) + " processors";
        xa::MemorySource source(bytes.data(), bytes.size());
        xatest::MemorySink sink;
        xa::StreamReport report;
        std::string err;
        xa::DecodeSettings settings;
        settings.round_sectors = round;
        settings.decode_threads = threads;
        ASSERT_TRUE(xa::DecodeStream(source, sink, &report, &err, settings)) << err;
        EXPECT_EQ(f.expected, sink.pcm) << label;
        EXPECT_EQ(std::vector<std::string>{"sector " + std::to_string(report.sectors) +
                                           ": incomplete (100 of " +
                                           std::to_string(report.layout.sector_size) +
                                           " bytes), dropped"},
                  xatest::LossLines(report.losses))
            << label;
        EXPECT_TRUE(report.warnings.empty()) << label;
      }
    }
  }
}

// Real discs interleave streams: the first audio sector picks file and
// channel; other streams, data, video and fillers are passed over, and all
// but the fillers are told as losses.
TEST(DecodeStream, FirstAudioSectorChoosesTheStreamByFileAndChannel) {
  StreamOptions a, same_channel_other_file, other_channel;
  same_channel_other_file.file = 2;
  other_channel.channel = 3;
  const xatest::Fixture fa = xatest::MakeFixture(a, 0.5, 440);
  const xatest::Fixture fb = xatest::MakeFixture(same_channel_other_file, 0.5, 900);
  const xatest::Fixture fc = xatest::MakeFixture(other_channel, 0.5, 1300);
  Sector video = xa::testing::DataSector();
  video.submode = 0x02;
  std::vector<Sector> disc = {xa::testing::DataSector(), xa::testing::FillerSector()};
  for (size_t i = 0; i < fa.sectors.size(); ++i) {
    disc.push_back(fa.sectors[i]);
    disc.push_back(fb.sectors[i]);
    disc.push_back(video);
    disc.push_back(fc.sectors[i]);
    disc.push_back(xa::testing::FillerSector());
  }
  const xatest::Decoded d = DecodeBytes(xa::testing::WriteXaFile(FileKind::kRaw2352, disc));
  ASSERT_TRUE(d.ok) << d.err;
  EXPECT_EQ(fa.expected, d.pcm);
  EXPECT_EQ(1, d.report.file);
  EXPECT_EQ(0, d.report.channel);
  EXPECT_TRUE(d.report.warnings.empty());
  EXPECT_EQ((std::vector<std::string>{
                "sector 0: a data sector, skipped",
                "sectors 3 to 50: 20 sectors of other audio streams (file 1 channel 3, file 2 "
                "channel 0), skipped",
                "sectors 4 to 49: 10 video sectors, skipped"}),
            xatest::LossLines(d.report.losses));
}

// Every byte of the file is decoded or a filler, or the report tells where
// it was lost, grouped by kind: a partial last sector, a damaged subheader,
// other streams, video and data, bytes behind the stream. The samples are
// written all the same.
TEST(DecodeStream, EveryLossIsToldWithItsSector) {
  for (const xatest::LossCase& c : xatest::LossCases()) {
    SCOPED_TRACE(c.what);
    const xatest::Decoded d = DecodeBytes(c.bytes);
    ASSERT_TRUE(d.ok) << d.err;
    EXPECT_EQ(c.pcm, d.pcm);
    EXPECT_EQ(c.losses, xatest::LossLines(d.report.losses));
    for (const xa::Loss& l : d.report.losses) {
      const std::string first = std::to_string(l.sector);
      EXPECT_EQ(0u,
                l.what.find(l.count == 1 ? "sector " + first + ":" : "sectors " + first + " to "))
          << l.what;
      if (l.count > 1) {
        EXPECT_NE(std::string::npos, l.what.find(": " + std::to_string(l.count) + " ")) << l.what;
      }
    }
    EXPECT_TRUE(d.report.warnings.empty());
  }
}

TEST(DecodeStream, EmphasisIsDecodedAsIsWithAWarning) {
  StreamOptions o, flagged;
  flagged.emphasis = true;
  const xatest::Decoded plain =
      DecodeBytes(xa::testing::WriteXaFile(FileKind::kRaw2352, xatest::MakeFixture(o).sectors));
  const xatest::Decoded d = DecodeBytes(
      xa::testing::WriteXaFile(FileKind::kRaw2352, xatest::MakeFixture(flagged).sectors));
  ASSERT_TRUE(d.ok) << d.err;
  EXPECT_EQ(plain.pcm, d.pcm);
  ASSERT_EQ(1u, d.report.warnings.size());
  EXPECT_NE(std::string::npos, d.report.warnings[0].find("de-emphasis"));
}

// What real rips carry: damaged subheader copies, damaged later syncs,
// a zero EDC. The first subheader copy is trusted.
TEST(DecodeStream, ToleratesDamageThatChangesNoAudio) {
  StreamOptions o;
  const xatest::Fixture f = xatest::MakeFixture(o);
  std::string bytes = xa::testing::WriteXaFile(FileKind::kRaw2352, f.sectors);
  bytes[2352 + 0x14 + 2] = '\x08';  // copy says data
  bytes[2 * 2352 + 5] = '\x00';     // sync damaged
  bytes.replace(2 * 2352 + 0x92C, 4, 4, '\0');
  const xatest::Decoded d = DecodeBytes(bytes);
  ASSERT_TRUE(d.ok) << d.err;
  EXPECT_EQ(f.expected, d.pcm);
  EXPECT_TRUE(d.report.losses.empty());
}

TEST(DecodeStream, RefusesStreamsItCannotDecodeFaithfully) {
  StreamOptions stereo, mono;
  mono.channels = 1;
  std::vector<Sector> change = xatest::MakeFixture(stereo).sectors;
  change.push_back(xatest::MakeFixture(mono).sectors[0]);
  std::vector<Sector> reserved = xatest::MakeFixture(stereo).sectors;
  reserved[0].coding = 0x02;
  std::vector<Sector> reserved_later = xatest::MakeFixture(stereo).sectors;
  reserved_later[2].coding = 0x08;
  struct Case {
    std::vector<Sector> sectors;
    const char* says;
  };
  const Case cases[] = {
      {change, "changes in sector 5 from stereo 37800 Hz 4-bit to mono 37800 Hz 4-bit"},
      {reserved, "reserved channel count"},
      {reserved_later, "reserved sample rate in the coding info byte 0x08 in sector 2"},
      {{xa::testing::DataSector(), xa::testing::FillerSector()}, "no audio sectors among its 2"},
  };
  for (const Case& c : cases) {
    const xatest::Decoded d = DecodeBytes(xa::testing::WriteXaFile(FileKind::kRaw2352, c.sectors));
    EXPECT_FALSE(d.ok);
    EXPECT_NE(std::string::npos, d.err.find(c.says)) << d.err;
  }
  std::string short_file = xa::testing::WriteXaFile(FileKind::kRaw2352, change).substr(0, 2000);
  const xatest::Decoded d = DecodeBytes(short_file);
  EXPECT_FALSE(d.ok);
  EXPECT_NE(std::string::npos, d.err.find("no complete sector")) << d.err;
}

}  // namespace
