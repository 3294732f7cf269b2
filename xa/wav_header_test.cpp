#include "xa/wav_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(WavHeader, PlainPcmHeaderWithSizes) {
  uint8_t h[xa::kWavHeaderSize];
  xa::MakeWavHeader(2, 37800, 8064, h);
  const std::string expected(
      "RIFF\xA4\x1F\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00"
      "\xA8\x93\x00\x00\xA0\x4E\x02\x00\x04\x00\x10\x00"
      "data\x80\x1F\x00\x00",
      44);
  EXPECT_EQ(expected, std::string(reinterpret_cast<char*>(h), sizeof h));
  xa::MakeWavHeader(1, 18900, 0xFFFFFFFFu - 36, h);
  EXPECT_EQ(0xFF, h[4]);  // RIFF size 0xFFFFFFFF, the largest there is
  EXPECT_EQ(0xFF, h[7]);
  EXPECT_EQ(1, h[22]);
  EXPECT_EQ(2, h[32]);
}

// The reader gives back what the writer put, also at the format's limits, and
// two headers of one format differ only in their sizes.
TEST(WavHeader, ReadsBackWhatItWrote) {
  struct Case {
    int channels, rate;
    uint32_t data_bytes;
  };
  const Case cases[] = {{2, 37800, 8064}, {1, 18900, 0}, {2, 18900, 0xFFFFFFFFu - 36}};
  for (const Case& c : cases) {
    uint8_t h[xa::kWavHeaderSize], empty[xa::kWavHeaderSize], other[xa::kWavHeaderSize];
    xa::MakeWavHeader(c.channels, c.rate, c.data_bytes, h);
    const xa::WavFields f = xa::ReadWavHeader(h);
    EXPECT_EQ(c.channels, f.channels) << c.data_bytes;
    EXPECT_EQ(c.rate, f.sample_rate) << c.data_bytes;
    EXPECT_EQ(xa::kWavHeaderSize + uint64_t{c.data_bytes}, f.riff_end) << c.data_bytes;
    EXPECT_EQ(f.riff_end, f.data_end) << c.data_bytes;
    xa::MakeWavHeader(c.channels, c.rate, 0, empty);
    EXPECT_TRUE(xa::SameButSizes(h, empty)) << c.data_bytes;
    xa::MakeWavHeader(3 - c.channels, c.rate, c.data_bytes, other);
    EXPECT_FALSE(xa::SameButSizes(h, other)) << c.data_bytes;
  }
}

// What the writer makes opens as RIFF/WAVE; what lacks either tag, or is
// cut before the second, does not.
TEST(WavHeader, KnowsARiffWaveFileByItsOpening) {
  uint8_t h[xa::kWavHeaderSize];
  xa::MakeWavHeader(2, 37800, 8064, h);
  EXPECT_TRUE(xa::IsRiffWave(h, sizeof h));
  EXPECT_TRUE(xa::IsRiffWave(h, 12));
  EXPECT_FALSE(xa::IsRiffWave(h, 11));
  uint8_t other[xa::kWavHeaderSize];
  std::memcpy(other, h, sizeof h);
  other[0] = 'r';
  EXPECT_FALSE(xa::IsRiffWave(other, sizeof other));
  std::memcpy(other, h, sizeof h);
  other[11] = 'X';
  EXPECT_FALSE(xa::IsRiffWave(other, sizeof other));
}

}  // namespace
