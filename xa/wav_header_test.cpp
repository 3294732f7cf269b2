#include "xa/wav_header.h"

#include <gtest/gtest.h>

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

}  // namespace
