#include "xa/round_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "xa/test_util.h"
#include "xa/testing/xa_encoder.h"

namespace {

using Audio = std::vector<uint8_t>;  // a sector's 2304 audio bytes

// Every unit of every sound group with the same parameter byte and data.
Audio Uniform(uint8_t parameter, uint8_t data) {
  Audio a(xa::kAudioBytes, data);
  for (size_t g = 0; g < xa::kGroupsPerSector; ++g)
    for (size_t i = 0; i < 16; ++i) a[g * xa::kSoundGroupSize + i] = parameter;
  return a;
}

Audio Random(std::mt19937& rng) {
  Audio a(xa::kAudioBytes);
  for (uint8_t& b : a) b = static_cast<uint8_t>(rng());
  return a;
}

// The samples of decoding `sectors` in rounds of `round` with `decoder`,
// after a one-thread decode of the same sectors, which they must equal.
struct Outcome {
  std::vector<int16_t> split, plain;
  int repairs = 0;
};

Outcome DecodeBoth(const xa::AudioFormat& format, const std::vector<Audio>& sectors, size_t round,
                   int threads) {
  Outcome o;
  xa::RoundDecoder two(format, threads), one(format, 1);
  const size_t per = format.SamplesPerSector();
  o.split.resize(sectors.size() * per);
  o.plain.resize(o.split.size());
  for (size_t at = 0; at < sectors.size(); at += round) {
    std::vector<const uint8_t*> audio;
    for (size_t k = at; k < std::min(sectors.size(), at + round); ++k)
      audio.push_back(sectors[k].data());
    EXPECT_EQ(audio.size() * per,
              two.Decode(audio.data(), audio.size(), o.split.data() + at * per));
    one.Decode(audio.data(), audio.size(), o.plain.data() + at * per);
  }
  o.repairs = two.repairs();
  return o;
}

xa::AudioFormat Format(int channels, int bits) {
  xa::testing::StreamOptions o;
  o.channels = channels;
  o.bits = bits;
  xa::AudioFormat format;
  std::string err;
  EXPECT_TRUE(xa::ParseCodingInfo(xa::testing::CodingInfo(o), &format, &err)) << err;
  return format;
}

// Audio of every kind, any format, rounds too short to split and long ones,
// split in two and in four, the threads sleeping or watching while they wait:
// the same samples as one thread, round after round.
TEST(RoundDecoder, SeveralThreadsGiveTheSamplesOfOne) {
  std::mt19937 rng(7);
  std::vector<Audio> sectors;
  for (int i = 0; i < 300; ++i) sectors.push_back(Random(rng));
  for (unsigned processors : xatest::kProcessorChoices) {
    xatest::ScopedProcessors budget(processors);
    for (int channels : {1, 2})
      for (int bits : {4, 8})
        for (size_t round : {size_t{15}, size_t{16}, size_t{33}, size_t{128}})
          for (int threads : {2, 4}) {
            const Outcome o = DecodeBoth(Format(channels, bits), sectors, round, threads);
            EXPECT_EQ(o.plain, o.split)
                << channels << " ch " << bits << "-bit, rounds of " << round << ", " << threads
                << " threads, " << processors << " processors";
          }
  }
}

// Silence with filter 1 keeps the last samples of whatever came before (it
// has fixed points from -7 to 8), so a part that starts from silence guesses
// wrong: it is decoded again, wholly while the silence lasts, up to where
// filter 0 forgets the past otherwise.
TEST(RoundDecoder, AWrongGuessIsDecodedAgain) {
  const Audio loud = Uniform(0x00, 0x77);     // filter 0, range 0: 28672 everywhere
  const Audio holding = Uniform(0x1C, 0x00);  // filter 1, range 12, no change
  const Audio forgetting = Uniform(0x0C, 0x11);
  // Three rounds: the first on one thread, as a file's first always is; the
  // third starts from what the second handed on.
  std::vector<Audio> held = {loud};
  held.resize(192, holding);
  std::vector<Audio> forgot = held;
  forgot[104] = forgetting;  // in the second round's second half
  // Split in two, one part a round guesses wrong; in four, three do.
  for (int channels : {1, 2}) {
    for (const std::vector<Audio>* sectors : {&held, &forgot}) {
      for (int threads : {2, 4}) {
        const Outcome o = DecodeBoth(Format(channels, 4), *sectors, 64, threads);
        EXPECT_EQ(o.plain, o.split) << channels << " ch, " << threads;
        EXPECT_EQ(2 * (threads - 1), o.repairs) << channels << " ch, " << threads;
        // What the silence holds is not silence: the guess was really wrong.
        EXPECT_NE(0, o.plain.back());
      }
    }
  }
}

}  // namespace
