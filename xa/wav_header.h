// The 44-byte header of a RIFF/WAVE file of 16-bit little-endian PCM: the
// one place that knows its layout, for the writer and for the readers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xa {

constexpr size_t kWavHeaderSize = 44;
// The most PCM bytes a WAV can hold: the RIFF size field (data + 36) is 32 bits.
constexpr uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 36;

void MakeWavHeader(int channels, int sample_rate, uint32_t data_bytes,
                   uint8_t header[kWavHeaderSize]);

// What the fields of a header of this layout say, however they came to be.
struct WavFields {
  int channels = 0;
  int sample_rate = 0;
  uint64_t riff_end = 0;  // the file's length by the RIFF size
  uint64_t data_end = 0;  // the file's length by the data chunk's size
};
WavFields ReadWavHeader(const uint8_t header[kWavHeaderSize]);

// Whether the first `size` bytes of a file open as a RIFF/WAVE file does:
// "RIFF", a size, "WAVE".
bool IsRiffWave(const uint8_t* head, size_t size);

// Whether two headers agree in everything but the two size fields.
bool SameButSizes(const uint8_t a[kWavHeaderSize], const uint8_t b[kWavHeaderSize]);

}  // namespace xa
