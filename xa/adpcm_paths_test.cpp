// The wide path of the decoder against the plain one and the encoder's
// reference, on sectors that no encoder would write: random words, reserved
// ranges, set high filter bits and sums that keep hitting the clamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "xa/adpcm.h"
#include "xa/testing/xa_encoder.h"

namespace {

using xa::testing::Sector;
using xa::testing::StreamOptions;

// Parameter bytes: any byte, loud ranges with strong filters, or reserved ranges.
std::vector<Sector> RandomSectors(uint32_t seed, size_t count) {
  std::mt19937 rng(seed);
  std::vector<Sector> sectors(count);
  for (size_t n = 0; n < count; ++n) {
    uint8_t* audio = sectors[n].audio;
    for (int i = 0; i < 2304; ++i) audio[i] = static_cast<uint8_t>(rng());
    const int kind = static_cast<int>(n % 3);
    for (int g = 0; g < 18; ++g)
      for (int i = 0; i < 16; ++i) {
        uint8_t& p = audio[128 * g + i];
        if (kind == 1) p = static_cast<uint8_t>(rng() % 3 | (2 + rng() % 2) << 4);
        if (kind == 2) p = static_cast<uint8_t>((13 + rng() % 3) | (rng() & 0xF0));
      }
  }
  return sectors;
}

TEST(AdpcmPaths, WideAndPlainDecodeGiveTheReferenceSamples) {
  struct Mode {
    int channels, bits;
  };
  for (const Mode m : {Mode{2, 4}, Mode{1, 4}, Mode{2, 8}, Mode{1, 8}}) {
    StreamOptions o;
    o.channels = m.channels;
    o.bits = m.bits;
    xa::AudioFormat format;
    std::string err;
    ASSERT_TRUE(xa::ParseCodingInfo(xa::testing::CodingInfo(o), &format, &err)) << err;
    const std::vector<Sector> sectors = RandomSectors(1000u + m.channels * 10u + m.bits, 300);
    xa::AdpcmDecoder wide(format), plain(format);
    std::vector<int16_t> a(sectors.size() * format.SamplesPerSector()), b(a.size());
    size_t at = 0;
    for (const Sector& s : sectors) {
      const size_t n = wide.DecodeSector(s.audio, a.data() + at);
      ASSERT_EQ(n, plain.DecodeSectorPlain(s.audio, b.data() + at));
      at += n;
    }
    ASSERT_EQ(a.size(), at);
    EXPECT_EQ(b, a) << m.channels << " ch " << m.bits << "-bit";
    EXPECT_EQ(xa::testing::ReferenceDecode(o, sectors), a) << m.channels << " ch " << m.bits;
    // The clamp was reached, so the decode again from a pair's start ran.
    EXPECT_NE(std::count(a.begin(), a.end(), int16_t{32767}), 0);
  }
}

}  // namespace
