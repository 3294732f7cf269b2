#include "xa/adpcm.h"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xa {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "samples are stored in host order and WAV wants little-endian");

// Predictor coefficients in 1/64 for filters 0..3.
constexpr int32_t kK0[4] = {0, 60, 115, 98};
constexpr int32_t kK1[4] = {0, 0, -52, -55};

// Samples per unit, of the type of the offsets it is multiplied into.
constexpr ptrdiff_t kUnitSamples = 28;

// A parameter byte split once: the range that counts (13..15 act as 9) and the
// filter's coefficients (bits 6..7 are not looked at).
struct Unit {
  int32_t range;
  int32_t k0;
  int32_t k1;
};

constexpr Unit MakeUnit(uint8_t parameter) {
  const int range = parameter & 15;
  const int filter = (parameter >> 4) & 3;
  return Unit{range > 12 ? 9 : range, kK0[filter], kK1[filter]};
}

struct UnitTable {
  Unit unit[256];
  constexpr UnitTable() : unit() {
    for (int i = 0; i < 256; ++i) unit[i] = MakeUnit(static_cast<uint8_t>(i));
  }
};
constexpr UnitTable kUnits;

// The part of a sum that does not depend on the history, for every sample of
// a unit: the sample placed at its weight times 64, plus the 32 that rounds.
// With it, s = (old*k0 + older*k1 + term) >> 6, which equals
// sample + ((old*k0 + older*k1 + 32) >> 6) since adding a multiple of 64
// commutes with the floor; the recursion's critical path is then one
// multiply, one add and one shift. These loops hold no recursion, so the
// compiler may widen them.
//
// 4-bit: the nibble goes to the top of a 32-bit word, t * 2^28, and the
// arithmetic shift by 10 + range gives t * 2^(12 - range) * 64 exactly.
void NibbleTerms(const uint8_t* data, int column, int high, int32_t range, int32_t* term) {
  const int up = high ? 24 : 28;
  const int down = 10 + range;
  for (int j = 0; j < kUnitSamples; ++j) {
    const uint32_t top = (static_cast<uint32_t>(data[4 * j + column]) << up) & 0xF0000000u;
    term[j] = (static_cast<int32_t>(top) >> down) + 32;
  }
}

// 8-bit: b * 2^(8 - range) with the low bits dropped for ranges above 8 (an
// arithmetic shift of b * 2^8 by the range), then times 64.
void ByteTerms(const uint8_t* data, int column, int32_t range, int32_t* term) {
  const int down = 16 + range;
  for (int j = 0; j < kUnitSamples; ++j) {
    const int32_t top = static_cast<int32_t>(static_cast<uint32_t>(data[4 * j + column]) << 24);
    term[j] = static_cast<int32_t>(static_cast<uint32_t>(top >> down) << 6) + 32;
  }
}

struct Channel {
  int32_t old;
  int32_t older;
};

// One step without the clamp, in unsigned arithmetic (a sum that runs away
// before the unit is decoded again must not be undefined behaviour).
inline int32_t Step(const Unit& u, int32_t term, Channel& c) {
  // The part without `old` first, so that only one multiply and one add lie
  // between one sample and the next.
  uint32_t rest =
      static_cast<uint32_t>(c.older) * static_cast<uint32_t>(u.k1) + static_cast<uint32_t>(term);
  // The compiler would reassociate the sum and put both adds on the path;
  // an empty asm makes `rest` opaque to it.
#if defined(__GNUC__)
  asm("" : "+r"(rest));
#endif
  const uint32_t sum = static_cast<uint32_t>(c.old) * static_cast<uint32_t>(u.k0) + rest;
  const int32_t s = static_cast<int32_t>(sum) >> 6;
  c.older = c.old;
  c.old = s;
  return s;
}

inline int32_t ClampedStep(const Unit& u, int32_t term, Channel& c) {
  int32_t s = (c.old * u.k0 + c.older * u.k1 + term) >> 6;
  s = std::min<int32_t>(std::max<int32_t>(s, -32768), 32767);
  c.older = c.old;
  c.old = s;
  return s;
}

// Any bit above the 16 of s + 32768 marks a sum outside int16.
inline uint32_t Outside(int32_t s) { return static_cast<uint32_t>(s) + 32768u; }

// The 28 samples of one unit per channel (kChannels side by side, interleaved
// in `out`). The clamp sits on the critical path of the recursion, and real
// audio almost never needs it, so the units are first decoded without it;
// only when some sum left 16 bits (where clamped and unclamped differ) are
// they decoded again from the same history with the clamp.
template <int kChannels>
inline void DecodeUnits(const Unit* units, const int32_t (*terms)[kUnitSamples], Channel* history,
                        int16_t* out) {
  Channel c[kChannels];
  for (int k = 0; k < kChannels; ++k) c[k] = history[k];
  uint32_t outside = 0;
  for (int j = 0; j < kUnitSamples; ++j) {
    for (int k = 0; k < kChannels; ++k) {
      const int32_t s = Step(units[k], terms[k][j], c[k]);
      outside |= Outside(s);
      out[kChannels * j + k] = static_cast<int16_t>(s);
    }
  }
  if (outside >> 16) {
    for (int k = 0; k < kChannels; ++k) c[k] = history[k];
    for (int j = 0; j < kUnitSamples; ++j)
      for (int k = 0; k < kChannels; ++k)
        out[kChannels * j + k] = static_cast<int16_t>(ClampedStep(units[k], terms[k][j], c[k]));
  }
  for (int k = 0; k < kChannels; ++k) history[k] = c[k];
}

// A sound group of 4-bit samples has 8 units, of 8-bit samples 4.
// 4-bit: unit u's sample j is in byte 4j + u/2, the low nibble for even u.
// Mono plays the units in order; stereo has even units left, odd units right,
// and a left and right unit share their bytes, so they advance side by side.
// 8-bit: unit u's sample j is byte 4j + u; stereo has units 0 and 2 left.
template <int kBits, int kChannels>
void Group(const uint8_t* group, Channel* history, int16_t* out) {
  constexpr int kUnitCount = kBits == 4 ? 8 : 4;
  const uint8_t* data = group + 16;
  Unit units[kUnitCount];
  int32_t terms[kUnitCount][kUnitSamples];
  for (int u = 0; u < kUnitCount; ++u) {
    units[u] = kUnits.unit[group[4 + u]];
    if constexpr (kBits == 4)
      NibbleTerms(data, u >> 1, u & 1, units[u].range, terms[u]);
    else
      ByteTerms(data, u, units[u].range, terms[u]);
  }
  for (int u = 0; u < kUnitCount; u += kChannels, out += kChannels * kUnitSamples)
    DecodeUnits<kChannels>(units + u, terms + u, history, out);
}

template <void (*kGroup)(const uint8_t*, Channel*, int16_t*), size_t kPerGroup>
size_t Sector(const uint8_t* audio, Channel* history, int16_t* out) {
  for (size_t g = 0; g < kGroupsPerSector; ++g)
    kGroup(audio + g * kSoundGroupSize, history, out + g * kPerGroup);
  return kPerGroup * kGroupsPerSector;
}

#if defined(__SSE2__)
// Stereo 4-bit with both channels in one register: left in 32-bit lane 0,
// right in lane 2, where the unsigned 32 x 32 -> 64 multiply of SSE2 reads
// them; the low half of its product is the same as the scalar product
// modulo 2^32, so every sum is bit for bit the one of Step(). The critical
// path stays one multiply, one add and one shift, but both channels take it
// together and the work beside it is four lanes wide.
class WideStereo4 {
 public:
  explicit WideStereo4(const Channel* history)
      : old_(_mm_set_epi32(0, history[1].old, 0, history[0].old)),
        older_(_mm_set_epi32(0, history[1].older, 0, history[0].older)) {}

  void Save(Channel* history) const {
    history[0] = Channel{_mm_cvtsi128_si32(old_), _mm_cvtsi128_si32(older_)};
    history[1] = Channel{_mm_cvtsi128_si32(_mm_srli_si128(old_, 8)),
                         _mm_cvtsi128_si32(_mm_srli_si128(older_, 8))};
  }

  void Group(const uint8_t* group, int16_t* out) {
    const uint8_t* data = group + 16;
    for (int p = 0; p < 4; ++p, out += 2 * kUnitSamples) {
      const Unit left = kUnits.unit[group[4 + 2 * p]];
      const Unit right = kUnits.unit[group[5 + 2 * p]];
      if (!Pair(data, p, left, right, out)) {
        // Some sum left 16 bits: this pair again, from its start, with the clamp.
        Channel history[2];
        Save(history);
        const Unit units[2] = {left, right};
        int32_t terms[2][kUnitSamples];
        NibbleTerms(data, p, 0, left.range, terms[0]);
        NibbleTerms(data, p, 1, right.range, terms[1]);
        DecodeUnits<2>(units, terms, history, out);
        *this = WideStereo4(history);
        continue;
      }
      old_ = next_old_;
      older_ = next_older_;
    }
  }

 private:
  // One left and one right unit (column p of the group's words) into `out`;
  // false, with the history untouched, when some sum left 16 bits.
  bool Pair(const uint8_t* data, int p, const Unit& left, const Unit& right, int16_t* out) {
    const __m128i k0 = _mm_set_epi32(0, right.k0, 0, left.k0);
    const __m128i k1 = _mm_set_epi32(0, right.k1, 0, left.k1);
    // Column p's byte to the top of each 32-bit lane: its low nibble for the
    // left channel, its high nibble for the right.
    const __m128i up_left = _mm_cvtsi32_si128(28 - 8 * p);
    const __m128i up_right = _mm_cvtsi32_si128(24 - 8 * p);
    const __m128i down_left = _mm_cvtsi32_si128(10 + left.range);
    const __m128i down_right = _mm_cvtsi32_si128(10 + right.range);
    const __m128i top = _mm_set1_epi32(static_cast<int32_t>(0xF0000000u));
    const __m128i round = _mm_set1_epi32(32);
    const __m128i bias = _mm_set1_epi32(32768);
    __m128i old = old_, older = older_, outside = _mm_setzero_si128();
    for (ptrdiff_t j = 0; j < kUnitSamples; j += 4) {
      // Four words, four samples per channel.
      const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 4 * j));
      const __m128i l = _mm_add_epi32(
          _mm_sra_epi32(_mm_and_si128(_mm_sll_epi32(words, up_left), top), down_left), round);
      const __m128i r = _mm_add_epi32(
          _mm_sra_epi32(_mm_and_si128(_mm_sll_epi32(words, up_right), top), down_right), round);
      const __m128i ll = _mm_unpacklo_epi32(l, l), lh = _mm_unpackhi_epi32(l, l);
      const __m128i rl = _mm_unpacklo_epi32(r, r), rh = _mm_unpackhi_epi32(r, r);
      const __m128i terms[4] = {_mm_unpacklo_epi64(ll, rl), _mm_unpackhi_epi64(ll, rl),
                                _mm_unpacklo_epi64(lh, rh), _mm_unpackhi_epi64(lh, rh)};
      __m128i s[4];
      for (int i = 0; i < 4; ++i) {
        const __m128i rest = _mm_add_epi32(_mm_mul_epu32(older, k1), terms[i]);
        s[i] = _mm_srai_epi32(_mm_add_epi32(_mm_mul_epu32(old, k0), rest), 6);
        older = old;
        old = s[i];
      }
      // Lanes 0 and 2 of each, as left and right side by side.
      const __m128i first =
          _mm_unpacklo_epi64(_mm_shuffle_epi32(s[0], 0x08), _mm_shuffle_epi32(s[1], 0x08));
      const __m128i second =
          _mm_unpacklo_epi64(_mm_shuffle_epi32(s[2], 0x08), _mm_shuffle_epi32(s[3], 0x08));
      outside = _mm_or_si128(outside,
                             _mm_or_si128(_mm_add_epi32(first, bias), _mm_add_epi32(second, bias)));
      // Saturation changes nothing when no sum left 16 bits, and otherwise
      // the pair is decoded again.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j), _mm_packs_epi32(first, second));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(outside, 16), _mm_setzero_si128())) !=
        0xFFFF)
      return false;
    next_old_ = old;
    next_older_ = older;
    return true;
  }

  __m128i old_, older_;
  __m128i next_old_, next_older_;
};

size_t WideStereo4Sector(const uint8_t* audio, Channel* history, int16_t* out) {
  WideStereo4 decoder(history);
  for (size_t g = 0; g < kGroupsPerSector; ++g)
    decoder.Group(audio + g * kSoundGroupSize, out + g * 224);
  decoder.Save(history);
  return 224 * kGroupsPerSector;
}
#endif

}  // namespace

size_t AdpcmDecoder::DecodeSector(const uint8_t* audio, int16_t* out) {
  return Decode(audio, out, true);
}

size_t AdpcmDecoder::DecodeSectorPlain(const uint8_t* audio, int16_t* out) {
  return Decode(audio, out, false);
}

size_t AdpcmDecoder::Decode(const uint8_t* audio, int16_t* out, bool wide) {
  // The history lives in locals for the sector so that the compiler keeps it
  // in registers.
  Channel history[2] = {{history_[0].old, history_[0].older}, {history_[1].old, history_[1].older}};
  size_t count;
  if (format_.bits == 4 && format_.channels == 2) {
#if defined(__SSE2__)
    if (wide)
      count = WideStereo4Sector(audio, history, out);
    else
#else
    (void)wide;
#endif
      count = Sector<Group<4, 2>, 224>(audio, history, out);
  } else if (format_.bits == 4) {
    count = Sector<Group<4, 1>, 224>(audio, history, out);
  } else {
    count = format_.channels == 2 ? Sector<Group<8, 2>, 112>(audio, history, out)
                                  : Sector<Group<8, 1>, 112>(audio, history, out);
  }
  for (int c = 0; c < 2; ++c) history_[c] = History{history[c].old, history[c].older};
  return count;
}

}  // namespace xa
