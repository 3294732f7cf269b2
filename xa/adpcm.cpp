#include "xa/adpcm.h"

#include <algorithm>

namespace xa {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "samples are stored in host order and WAV wants little-endian");

// Predictor coefficients in 1/64 for filters 0..3.
constexpr int32_t kK0[4] = {0, 60, 115, 98};
constexpr int32_t kK1[4] = {0, 0, -52, -55};

// A parameter byte split once: the right shift applied to a sample placed in
// the top bits of a 16-bit word, and the filter's coefficients.
struct Unit {
  int shift;
  int32_t k0;
  int32_t k1;
};

constexpr Unit MakeUnit(uint8_t parameter) {
  int range = parameter & 15;
  int filter = (parameter >> 4) & 3;  // bits 6..7 are not looked at
  return Unit{range > 12 ? 9 : range, kK0[filter], kK1[filter]};
}

struct UnitTable {
  Unit unit[256];
  constexpr UnitTable() : unit() {
    for (int i = 0; i < 256; ++i) unit[i] = MakeUnit(static_cast<uint8_t>(i));
  }
};
constexpr UnitTable kUnits;

inline int32_t Step(int32_t sample, const Unit& u, int32_t& old, int32_t& older) {
  int32_t s = sample + ((old * u.k0 + older * u.k1 + 32) >> 6);
  s = std::min<int32_t>(std::max<int32_t>(s, -32768), 32767);
  older = old;
  old = s;
  return s;
}

// The samples of a unit are taken from the top bits of a 16-bit word and
// shifted right arithmetically: t * 2^(12 - range) for a nibble,
// b * 2^(8 - range) for a byte, low bits dropped for ranges above the width.
inline int32_t Nibble(uint8_t byte, int high, int shift) {
  return static_cast<int16_t>(((byte >> (high * 4)) & 15) << 12) >> shift;
}

inline int32_t Byte(uint8_t byte, int shift) {
  return static_cast<int16_t>(byte << 8) >> shift;
}

void Mono4(const uint8_t* group, int32_t& old, int32_t& older, int16_t* out) {
  const uint8_t* data = group + 16;
  for (int u = 0; u < 8; ++u) {
    const Unit unit = kUnits.unit[group[4 + u]];
    const int high = u & 1, column = u >> 1;
    for (int j = 0; j < 28; ++j)
      *out++ = static_cast<int16_t>(Step(Nibble(data[4 * j + column], high, unit.shift), unit,
                                         old, older));
  }
}

// Even units are left, odd units right; a pair shares its bytes (left in the
// low nibble), so both channels advance in one loop.
void Stereo4(const uint8_t* group, int32_t* old, int32_t* older, int16_t* out) {
  const uint8_t* data = group + 16;
  for (int p = 0; p < 4; ++p) {
    const Unit left = kUnits.unit[group[4 + 2 * p]];
    const Unit right = kUnits.unit[group[5 + 2 * p]];
    for (int j = 0; j < 28; ++j) {
      const uint8_t b = data[4 * j + p];
      out[0] = static_cast<int16_t>(Step(Nibble(b, 0, left.shift), left, old[0], older[0]));
      out[1] = static_cast<int16_t>(Step(Nibble(b, 1, right.shift), right, old[1], older[1]));
      out += 2;
    }
  }
}

void Mono8(const uint8_t* group, int32_t& old, int32_t& older, int16_t* out) {
  const uint8_t* data = group + 16;
  for (int u = 0; u < 4; ++u) {
    const Unit unit = kUnits.unit[group[4 + u]];
    for (int j = 0; j < 28; ++j)
      *out++ = static_cast<int16_t>(Step(Byte(data[4 * j + u], unit.shift), unit, old, older));
  }
}

// Units 0 and 2 are left, 1 and 3 right.
void Stereo8(const uint8_t* group, int32_t* old, int32_t* older, int16_t* out) {
  const uint8_t* data = group + 16;
  for (int p = 0; p < 2; ++p) {
    const Unit left = kUnits.unit[group[4 + 2 * p]];
    const Unit right = kUnits.unit[group[5 + 2 * p]];
    for (int j = 0; j < 28; ++j) {
      out[0] = static_cast<int16_t>(
          Step(Byte(data[4 * j + 2 * p], left.shift), left, old[0], older[0]));
      out[1] = static_cast<int16_t>(
          Step(Byte(data[4 * j + 2 * p + 1], right.shift), right, old[1], older[1]));
      out += 2;
    }
  }
}

}  // namespace

size_t AdpcmDecoder::DecodeSector(const uint8_t* audio, int16_t* out) {
  // The history lives in locals for the sector so that the compiler keeps it
  // in registers.
  int32_t old[2] = {history_[0].old, history_[1].old};
  int32_t older[2] = {history_[0].older, history_[1].older};
  const bool stereo = format_.channels == 2;
  const size_t per_group = format_.bits == 4 ? 224 : 112;
  for (size_t g = 0; g < kGroupsPerSector; ++g) {
    const uint8_t* group = audio + g * kSoundGroupSize;
    int16_t* o = out + g * per_group;
    if (format_.bits == 4) {
      if (stereo) Stereo4(group, old, older, o);
      else Mono4(group, old[0], older[0], o);
    } else {
      if (stereo) Stereo8(group, old, older, o);
      else Mono8(group, old[0], older[0], o);
    }
  }
  for (int c = 0; c < 2; ++c) history_[c] = History{old[c], older[c]};
  return per_group * kGroupsPerSector;
}

}  // namespace xa
