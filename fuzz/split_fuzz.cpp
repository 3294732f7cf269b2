// libFuzzer target: a stream's sectors decoded in rounds by two to four
// threads, the later parts of each from a guessed history (round_decoder.h),
// against one decoder sector by sector, the threads watching or sleeping while
// they wait (the core budget, by the input's length). The input's bytes become
// the sectors' audio.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "xa/adpcm.h"
#include "xa/round_decoder.h"
#include "xa/watch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Two rounds long enough to split: a file's first round is never split.
  constexpr size_t kRound = 32, kSectors = 2 * kRound;
  xa::AudioFormat format;
  format.channels = data[0] & 1 ? 2 : 1;
  format.bits = data[0] & 2 ? 8 : 4;
  format.sample_rate = 37800;
  // Each sector a little different from the one before.
  std::vector<uint8_t> audio(kSectors * xa::kAudioBytes);
  for (size_t i = 0; i < audio.size(); ++i)
    audio[i] = static_cast<uint8_t>(data[1 + i % (size - 1)] ^ (i / xa::kAudioBytes));
  const size_t per = format.SamplesPerSector();
  std::vector<int16_t> split(kSectors * per), plain(split.size());
  xa::SetProcessors(size % 2 ? 16 : 1);
  xa::RoundDecoder two(format, 2 + (data[0] >> 2) % 3);
  xa::AdpcmDecoder one(format);
  for (size_t at = 0; at < kSectors; at += kRound) {
    const uint8_t* round[kRound];
    for (size_t k = 0; k < kRound; ++k) round[k] = audio.data() + (at + k) * xa::kAudioBytes;
    two.Decode(round, kRound, split.data() + at * per);
  }
  for (size_t k = 0; k < kSectors; ++k)
    one.DecodeSector(audio.data() + k * xa::kAudioBytes, plain.data() + k * per);
  if (split != plain) std::abort();
  return 0;
}
