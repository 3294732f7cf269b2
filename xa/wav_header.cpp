/*
 * Writes the header field by field at fixed offsets and reads the same offsets back, so writer and
 * reader must change together. The reader checks no tags: IsRiffWave looks only at the opening,
 * and SameButSizes compares two whole headers.
 */
#include "xa/wav_header.h"

#include <algorithm>
#include <cstring>

#include "xa/little_endian.h"

namespace xa {
namespace {

// Where the fields are.
constexpr size_t kRiffSizeAt = 4;
constexpr size_t kChannelsAt = 22;
constexpr size_t kSampleRateAt = 24;
constexpr size_t kDataSizeAt = 40;

// The header's four-letter names, without the string's terminating zero.
void PutTag(uint8_t* at, const char* tag, size_t length) { std::copy(tag, tag + length, at); }

}  // namespace

void MakeWavHeader(int channels, int sample_rate, uint32_t data_bytes,
                   uint8_t header[kWavHeaderSize]) {
  const uint32_t block_align = 2 * static_cast<uint32_t>(channels);
  PutTag(header, "RIFF", 4);
  // Counts what follows this field: 44 - 8 = 36 header bytes plus the data, so 8064 gives 8100.
  // Data beyond kMaxWavDataBytes would wrap the sum.
  PutLe32(header + kRiffSizeAt, 36 + data_bytes);
  PutTag(header + 8, "WAVEfmt ", 8);
  PutLe32(header + 16, 16);
  PutLe16(header + 20, 1);  // PCM
  PutLe16(header + kChannelsAt, static_cast<uint32_t>(channels));
  PutLe32(header + kSampleRateAt, static_cast<uint32_t>(sample_rate));
  PutLe32(header + 28, static_cast<uint32_t>(sample_rate) * block_align);
  PutLe16(header + 32, block_align);
  PutLe16(header + 34, 16);
  PutTag(header + 36, "data", 4);
  PutLe32(header + kDataSizeAt, data_bytes);
}

WavFields ReadWavHeader(const uint8_t header[kWavHeaderSize]) {
  WavFields f;
  f.channels = Le16(header + kChannelsAt);
  f.sample_rate = static_cast<int>(Le32(header + kSampleRateAt));
  // The 64-bit operand widens the sum: a size of 0xFFFFFFFF gives 4294967303 instead of wrapping
  // to 7.
  f.riff_end = Le32(header + kRiffSizeAt) + uint64_t{8};
  f.data_end = Le32(header + kDataSizeAt) + uint64_t{kWavHeaderSize};
  return f;
}

bool IsRiffWave(const uint8_t* head, size_t size) {
  return size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

// Compares bytes 0 to 3 and 8 to 39; the data size fills the last four.
bool SameButSizes(const uint8_t a[kWavHeaderSize], const uint8_t b[kWavHeaderSize]) {
  return std::memcmp(a, b, kRiffSizeAt) == 0 &&
         std::memcmp(a + kRiffSizeAt + 4, b + kRiffSizeAt + 4, kDataSizeAt - kRiffSizeAt - 4) == 0;
}

}  // namespace xa
