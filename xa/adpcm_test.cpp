/*
 * Tests the decoder in two ways: against hand-built sectors whose samples follow from the formula,
 * and against encoded tones compared with the encoder's expected samples and a reference decoder.
 * The tests go through Decode, which runs one decoder over a list of sectors, so history flows
 * from each sector to the next and starts at 0 with each call. HandSector supplies the exact
 * parameters and nibbles, and Snr adds a check that needs neither reference.
 */
#include "xa/adpcm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "xa/testing/xa_encoder.h"

namespace {

using xa::testing::Sector;
using xa::testing::StreamOptions;

std::vector<int16_t> Decode(const StreamOptions& o, const std::vector<Sector>& sectors) {
  xa::AudioFormat format;
  std::string err;
  EXPECT_TRUE(xa::ParseCodingInfo(xa::testing::CodingInfo(o), &format, &err)) << err;
  xa::AdpcmDecoder decoder(format);
  std::vector<int16_t> out(sectors.size() * format.SamplesPerSector());
  size_t at = 0;
  // Each call returns its sample count, which places the next sector; the total must fill the
  // buffer exactly.
  for (const Sector& s : sectors) at += decoder.DecodeSector(s.audio, out.data() + at);
  EXPECT_EQ(out.size(), at);
  return out;
}

// Signal-to-noise ratio of one channel of the decode against the source, in dB.
double Snr(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded, int channels,
           int channel) {
  double signal = 0, noise = 0;
  // Samples are interleaved, so a channel starts at its own index and steps by the channel count.
  for (size_t i = channel; i < source.size(); i += channels) {
    signal += double(source[i]) * source[i];
    noise += double(source[i] - decoded[i]) * (source[i] - decoded[i]);
  }
  // The floor of 1 avoids a division by zero when the decode matches the source exactly.
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

// A mono 4-bit sector whose first unit is given by hand, the rest silent.
Sector HandSector(uint8_t parameter, const std::vector<int>& nibbles) {
  Sector s;
  // 0x0C is filter 0 with range 12: no prediction, and each nibble counts as itself.
  for (int g = 0; g < 18; ++g)
    for (int i = 0; i < 16; ++i) s.audio[128 * g + i] = 0x0C;
  // The decoder reads the first unit's parameter from byte 4 of the group.
  s.audio[0] = s.audio[4] = parameter;
  // Unit 0 takes the low nibble of every fourth byte after the 16 parameter bytes; the mask turns
  // -8 into 8 and -1 into 15.
  for (size_t j = 0; j < nibbles.size(); ++j)
    s.audio[16 + 4 * j] = static_cast<uint8_t>(nibbles[j] & 15);
  return s;
}

TEST(AdpcmDecoder, FollowsTheFormulaWithClampedHistory) {
  // Filter 1 (60/64), range 0: 7 * 4096 = 28672; then 28672 + 26880 clamps to
  // 32767, and the clamped value is the history: 32767 * 60 / 64 -> 30719
  // (an unclamped history of 55552 would give 32767 again).
  StreamOptions mono;
  mono.channels = 1;
  std::vector<int16_t> out = Decode(mono, {HandSector(0x10, {7, 7, 0, -8, 0})});
  EXPECT_EQ(28672, out[0]);
  EXPECT_EQ(32767, out[1]);
  EXPECT_EQ((32767 * 60 + 32) >> 6, out[2]);
  // Nibble -8 weighs -32768, and the history adds (30719 * 60 + 32) >> 6 = 28799, giving -3969.
  EXPECT_EQ(std::max(-32768, -32768 + ((30719 * 60 + 32) >> 6)), out[3]);
  // Filter 2 (115, -52) carries both history values.
  out = Decode(mono, {HandSector(0x2C, {1, 2, -1})});
  // Range 12 gives nibbles weight 1, so the samples are 1, then 2 + 2 = 4, then -1 + 6 = 5.
  EXPECT_EQ(1, out[0]);
  EXPECT_EQ(2 + ((1 * 115 + 32) >> 6), out[1]);
  EXPECT_EQ(-1 + ((out[1] * 115 - 1 * 52 + 32) >> 6), out[2]);
}

TEST(AdpcmDecoder, ReservedRangesActAsNineAndHighFilterBitsAreIgnored) {
  StreamOptions o;
  o.channels = 1;
  std::vector<int> nibbles;
  // Runs from -8 to 7 and then from -8 to 3, so every nibble value occurs.
  for (int j = 0; j < 28; ++j) nibbles.push_back(j % 16 - 8);
  const std::vector<int16_t> plain = Decode(o, {HandSector(0x39, nibbles)});
  // The first three have reserved ranges, the next three set high bits over 0x39, and 0xFF does
  // both.
  for (uint8_t p : {0x3D, 0x3E, 0x3F, 0x79, 0xB9, 0xF9, 0xFF})
    EXPECT_EQ(plain, Decode(o, {HandSector(p, nibbles)})) << "parameter " << int(p);
  // A valid range other than 9 must change the samples, or the equalities above would prove
  // nothing.
  EXPECT_NE(plain, Decode(o, {HandSector(0x3C, nibbles)}));
}

TEST(AdpcmDecoder, EveryModeGivesTheReferenceSamples) {
  struct Mode {
    int channels, rate, bits;
    double min_snr;
  };
  const Mode modes[] = {{1, 37800, 4, 20}, {2, 37800, 4, 20}, {1, 18900, 4, 20},
                        {2, 18900, 4, 20}, {1, 37800, 8, 40}, {2, 37800, 8, 40}};
  for (const Mode& m : modes) {
    StreamOptions o;
    o.channels = m.channels;
    o.sample_rate = m.rate;
    o.bits = m.bits;
    const std::vector<int16_t> pcm = xa::testing::Tone(700, 0.7, m.channels, m.rate, 0.6);
    std::vector<int16_t> expected;
    const std::vector<Sector> sectors = xa::testing::EncodeStream(o, pcm, &expected);
    ASSERT_GE(sectors.size(), 3u);  // history has to cross sector boundaries
    const std::vector<int16_t> got = Decode(o, sectors);
    EXPECT_EQ(expected, got) << m.channels << " ch " << m.bits << "-bit";
    EXPECT_EQ(xa::testing::ReferenceDecode(o, sectors), got);
    // Independent of both decoders: each channel sounds like its source.
    std::vector<int16_t> source = pcm;
    // The decode fills whole sectors, so the source is brought to the same length before Snr
    // indexes both.
    source.resize(got.size());
    for (int c = 0; c < m.channels; ++c)
      EXPECT_GT(Snr(source, got, m.channels, c), m.min_snr) << "channel " << c;
  }
}

TEST(AdpcmDecoder, HistoryCarriesOverFromSectorToSector) {
  StreamOptions o;
  const std::vector<Sector> sectors =
      xa::testing::EncodeStream(o, xa::testing::Tone(300, 0.2, 2, 37800, 0.8), nullptr);
  const std::vector<int16_t> whole = Decode(o, sectors);
  // A fresh decoder starts this sector from zero history instead of the first sector's last
  // samples.
  const std::vector<int16_t> second_alone = Decode(o, {sectors[1]});
  // 4032 is one stereo 4-bit sector, 18 groups of 224 samples, so the comparison starts at the
  // second sector of the whole decode.
  EXPECT_FALSE(std::equal(second_alone.begin(), second_alone.end(), whole.begin() + 4032));
}

}  // namespace
