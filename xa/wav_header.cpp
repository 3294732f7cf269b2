#include "xa/wav_header.h"

#include <cstring>

namespace xa {
namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

}  // namespace

void MakeWavHeader(int channels, int sample_rate, uint32_t data_bytes,
                   uint8_t header[kWavHeaderSize]) {
  const uint32_t block_align = 2 * static_cast<uint32_t>(channels);
  std::memcpy(header, "RIFF", 4);
  Put32(header + 4, 36 + data_bytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  Put32(header + 16, 16);
  Put16(header + 20, 1);  // PCM
  Put16(header + 22, static_cast<uint32_t>(channels));
  Put32(header + 24, static_cast<uint32_t>(sample_rate));
  Put32(header + 28, static_cast<uint32_t>(sample_rate) * block_align);
  Put16(header + 32, block_align);
  Put16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  Put32(header + 40, data_bytes);
}

}  // namespace xa
