// The 44-byte header of a RIFF/WAVE file of 16-bit little-endian PCM.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xa {

constexpr size_t kWavHeaderSize = 44;
// The most PCM bytes a WAV can hold: the RIFF size field (data + 36) is 32 bits.
constexpr uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 36;

void MakeWavHeader(int channels, int sample_rate, uint32_t data_bytes,
                   uint8_t header[kWavHeaderSize]);

}  // namespace xa
