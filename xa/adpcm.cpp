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

// The sum without the clamp; `escaped` collects whether any left 16 bits.
inline int32_t Free(int32_t sample, const Unit& u, int32_t& old, int32_t& older,
                    uint32_t& escaped) {
  const int32_t s = sample + ((old * u.k0 + older * u.k1 + 32) >> 6);
  escaped |= static_cast<uint32_t>(s + 32768) >> 16;
  older = old;
  old = s;
  return s;
}

inline int32_t Clamped(int32_t sample, const Unit& u, int32_t& old, int32_t& older) {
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

inline int32_t Byte(uint8_t byte, int shift) { return static_cast<int16_t>(byte << 8) >> shift; }

// Decodes the 28 samples of one or two units (one per channel, `channels`
// apart in `out`). The clamp sits on the critical path of the recursion, and
// real audio almost never needs it, so a unit is first decoded without it;
// only when some sum left 16 bits (where clamped and unclamped differ) is
// the unit decoded again from the same history with the clamp.
template <int kChannels, typename SampleAt>
inline void DecodeUnits(const Unit* units, SampleAt sample_at, int32_t* old, int32_t* older,
                        int16_t* out) {
  int32_t o[kChannels], oo[kChannels];
  for (int c = 0; c < kChannels; ++c) {
    o[c] = old[c];
    oo[c] = older[c];
  }
  uint32_t escaped = 0;
  for (int j = 0; j < 28; ++j)
    for (int c = 0; c < kChannels; ++c)
      out[kChannels * j + c] =
          static_cast<int16_t>(Free(sample_at(j, c), units[c], o[c], oo[c], escaped));
  if (escaped) {
    for (int c = 0; c < kChannels; ++c) {
      o[c] = old[c];
      oo[c] = older[c];
    }
    for (int j = 0; j < 28; ++j)
      for (int c = 0; c < kChannels; ++c)
        out[kChannels * j + c] =
            static_cast<int16_t>(Clamped(sample_at(j, c), units[c], o[c], oo[c]));
  }
  for (int c = 0; c < kChannels; ++c) {
    old[c] = o[c];
    older[c] = oo[c];
  }
}

void Mono4(const uint8_t* group, int32_t* old, int32_t* older, int16_t* out) {
  const uint8_t* data = group + 16;
  for (int u = 0; u < 8; ++u, out += 28) {
    const Unit unit = kUnits.unit[group[4 + u]];
    const int high = u & 1, column = u >> 1;
    DecodeUnits<1>(
        &unit, [&](int j, int) { return Nibble(data[4 * j + column], high, unit.shift); }, old,
        older, out);
  }
}

// Even units are left, odd units right; a pair shares its bytes (left in the
// low nibble), so both channels advance in one loop.
void Stereo4(const uint8_t* group, int32_t* old, int32_t* older, int16_t* out) {
  const uint8_t* data = group + 16;
  for (int p = 0; p < 4; ++p, out += 56) {
    const Unit units[2] = {kUnits.unit[group[4 + 2 * p]], kUnits.unit[group[5 + 2 * p]]};
    DecodeUnits<2>(
        units, [&](int j, int c) { return Nibble(data[4 * j + p], c, units[c].shift); }, old, older,
        out);
  }
}

void Mono8(const uint8_t* group, int32_t* old, int32_t* older, int16_t* out) {
  const uint8_t* data = group + 16;
  for (int u = 0; u < 4; ++u, out += 28) {
    const Unit unit = kUnits.unit[group[4 + u]];
    DecodeUnits<1>(
        &unit, [&](int j, int) { return Byte(data[4 * j + u], unit.shift); }, old, older, out);
  }
}

// Units 0 and 2 are left, 1 and 3 right.
void Stereo8(const uint8_t* group, int32_t* old, int32_t* older, int16_t* out) {
  const uint8_t* data = group + 16;
  for (int p = 0; p < 2; ++p, out += 56) {
    const Unit units[2] = {kUnits.unit[group[4 + 2 * p]], kUnits.unit[group[5 + 2 * p]]};
    DecodeUnits<2>(
        units, [&](int j, int c) { return Byte(data[4 * j + 2 * p + c], units[c].shift); }, old,
        older, out);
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
      if (stereo)
        Stereo4(group, old, older, o);
      else
        Mono4(group, old, older, o);
    } else {
      if (stereo)
        Stereo8(group, old, older, o);
      else
        Mono8(group, old, older, o);
    }
  }
  for (int c = 0; c < 2; ++c) history_[c] = History{old[c], older[c]};
  return per_group * kGroupsPerSector;
}

}  // namespace xa
