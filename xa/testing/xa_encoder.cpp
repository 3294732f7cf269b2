/*
 * Builds XA sectors and whole container files from PCM, along with the samples they must decode
 * to. EncodeStream cuts the input into units of 28 samples per channel, and EncodeUnit tries the
 * filters and ranges on each, running DecodeOne so that its predictions rest on decoded samples,
 * as a decoder's do. ReferenceDecode reads the same group layout back through the same formula.
 * WriteXaFile wraps each sector with RawSector and then keeps the part that the container stores.
 */
#include "xa/testing/xa_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace xa {
namespace testing {
namespace {

// The weights are in 64ths, the first table for the last sample and the second for the one before
// it: filter 2 predicts (115 * old - 52 * older) / 64.
const int kCoefficient0[4] = {0, 60, 115, 98};
const int kCoefficient1[4] = {0, 0, -52, -55};

// The last two decoded samples of one channel, after clamping. They carry over from unit to unit,
// across groups and sectors, so encoder and decoder must visit the units in the same order.
struct History {
  int old = 0, older = 0;
};

int Clamp16(long v) { return static_cast<int>(std::min(32767L, std::max(-32768L, v))); }

// One decoded sample by the formula: value * 2^(width - 4 - range) for a
// nibble (width 16) or byte, written out with the reserved ranges folded.
int DecodeOne(int value, int bits, int range, int filter, History& h) {
  if (range > 12) range = 9;
  const int top = bits == 4 ? 12 : 8;
  // Nibble 7 at range 0 gives 7 * 4096 = 28672. Ranges above top occur only with bytes and round
  // down: -3 at range 9 is -1.5 and becomes -2.
  long scaled = range <= top ? static_cast<long>(value) * (1L << (top - range))
                             : static_cast<long>(std::floor(value * std::ldexp(1.0, top - range)));
  // Adding 32 rounds to the nearest, and floor keeps that true below zero: with filter 1, old = -1
  // gives -28 / 64 and so -1, where integer division would give 0.
  long predicted = static_cast<long>(
      std::floor((h.old * kCoefficient0[filter] + h.older * kCoefficient1[filter] + 32) / 64.0));
  int s = Clamp16(scaled + predicted);
  h.older = h.old;
  h.old = s;
  return s;
}

// Encodes 28 samples with the best filter and range; returns the parameter
// byte, fills codes[] and advances the history.
uint8_t EncodeUnit(const int* x, int bits, History& h, int codes[28], int decoded[28]) {
  const int top = bits == 4 ? 12 : 8;
  const int lo = bits == 4 ? -8 : -128, hi = bits == 4 ? 7 : 127;
  const int max_range = bits == 4 ? 12 : 8;
  // A negative error means that no candidate has been kept yet, so the first one always runs
  // through all 28 samples.
  double best_error = -1;
  uint8_t best_param = 0;
  History best_history;
  for (int filter = 0; filter < 4; ++filter) {
    for (int range = 0; range <= max_range; ++range) {
      // Each candidate starts from a copy of the history; h itself moves on only once, with the
      // winner.
      History t = h;
      double error = 0;
      int c[28], d[28];
      const double step = std::ldexp(1.0, top - range);
      for (int j = 0; j < 28; ++j) {
        long predicted = static_cast<long>(std::floor(
            (t.old * kCoefficient0[filter] + t.older * kCoefficient1[filter] + 32) / 64.0));
        // The residual is taken against the prediction from decoded samples, so the rounding error
        // of one code is seen by the next instead of piling up.
        long q = std::lround((x[j] - predicted) / step);
        c[j] = static_cast<int>(std::min<long>(hi, std::max<long>(lo, q)));
        d[j] = DecodeOne(c[j], bits, range, filter, t);
        error += static_cast<double>(d[j] - x[j]) * (d[j] - x[j]);
        // Leaving early keeps c and d partly unset, which is harmless because the test below then
        // fails and they are not copied. On a tie the earlier candidate stays, so silence after
        // silence gives parameter 0.
        if (best_error >= 0 && error >= best_error) break;
      }
      if (best_error < 0 || error < best_error) {
        best_error = error;
        best_param = static_cast<uint8_t>(filter << 4 | range);
        best_history = t;
        std::memcpy(codes, c, sizeof c);
        std::memcpy(decoded, d, sizeof d);
      }
    }
  }
  h = best_history;
  return best_param;
}

// Where unit u's parameter byte and samples live in a sound group.
int UnitsPerGroup(int bits) { return bits == 4 ? 8 : 4; }

// A group is 16 parameter bytes and then 28 rows of 4 bytes, one row per sample index. In 4-bit
// mode two units share a byte, the odd one in the high nibble: unit 5, sample 2 goes to the high
// half of byte 16 + 8 + 2 = 26.
void PutSample(uint8_t* group, int bits, int unit, int j, int code) {
  if (bits == 8) {
    group[16 + 4 * j + unit] = static_cast<uint8_t>(code);
    return;
  }
  uint8_t& b = group[16 + 4 * j + unit / 2];
  // The neighbour's nibble is kept, so the units may be written in any order.
  if (unit & 1)
    b = static_cast<uint8_t>((b & 0x0F) | ((code & 15) << 4));
  else
    b = static_cast<uint8_t>((b & 0xF0) | (code & 15));
}

int GetSample(const uint8_t* group, int bits, int unit, int j) {
  if (bits == 8) return static_cast<int8_t>(group[16 + 4 * j + unit]);
  int nibble = (group[16 + 4 * j + unit / 2] >> (unit & 1 ? 4 : 0)) & 15;
  // Nibbles 8 to 15 stand for -8 to -1.
  return nibble >= 8 ? nibble - 16 : nibble;
}

// Parameters are stored repeatedly: bytes in four copies, nibbles in two, with units 0 to 3 at 4
// and 0, units 4 to 7 at 8 and 12. In both modes group[4 + unit] holds one of them, which
// ReferenceDecode relies on.
void PutParameter(uint8_t* group, int bits, int unit, uint8_t param) {
  if (bits == 8) {
    for (int copy = 0; copy < 16; copy += 4) group[copy + unit] = param;
    return;
  }
  group[4 + unit] = param;
  if (unit < 4)
    group[unit] = param;
  else
    group[8 + unit] = param;
}

// Channel of unit u: stereo alternates left and right.
int ChannelOf(int unit, int channels) { return channels == 2 ? unit & 1 : 0; }

// Index of unit u's first sample among its channel's samples of the group.
int UnitOffset(int unit, int channels) { return (channels == 2 ? unit / 2 : unit) * 28; }

// Counted over all channels: 18 groups of 8 units with 28 samples make 4032, and 4 units make
// 2016.
int SamplesPerSector(const StreamOptions& o) { return o.bits == 4 ? 4032 : 2016; }

// Takes 0 to 99 and writes a decimal digit per nibble, so 74 becomes 0x74.
void PutBcd(uint8_t* p, int value) { *p = static_cast<uint8_t>((value / 10) << 4 | value % 10); }

uint32_t Edc(const uint8_t* data, size_t size) {
  static uint32_t table[256];
  // Entry 1 is nonzero once the table is built, so it serves as the mark for that.
  if (!table[1]) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t v = i;
      for (int k = 0; k < 8; ++k) v = (v >> 1) ^ (v & 1 ? 0xD8018001u : 0);
      table[i] = v;
    }
  }
  uint32_t edc = 0;
  for (size_t i = 0; i < size; ++i) edc = (edc >> 8) ^ table[(edc ^ data[i]) & 0xFF];
  return edc;
}

std::string RawSector(const Sector& s, int index) {
  std::string out(2352, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(&out[0]);
  // Bytes 0 and 11 of the sync pattern stay zero from the fill above.
  std::memset(p + 1, 0xFF, 10);
  const int lba = index + 150;  // 00:02:00 is the disc's first sector
  PutBcd(p + 12, lba / 75 / 60);
  PutBcd(p + 13, lba / 75 % 60);
  PutBcd(p + 14, lba % 75);
  p[15] = 2;
  const uint8_t sub[4] = {s.file, s.channel, s.submode, s.coding};
  std::memcpy(p + 16, sub, 4);
  std::memcpy(p + 20, sub, 4);
  std::memcpy(p + 24, s.audio, 2304);
  // This must follow the subheader and audio copies, because the sum covers both, and the 20 zero
  // bytes behind the audio as well.
  const uint32_t edc = Edc(p + 16, 0x92C - 0x10);
  for (int i = 0; i < 4; ++i) p[0x92C + i] = static_cast<uint8_t>(edc >> (8 * i));
  return out;
}

// Writes the low byte first; the string must already reach at least four bytes past at.
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

}  // namespace

// Stereo, 18900 Hz and 8 bits give 1 + 4 + 0x10 = 0x15.
uint8_t CodingInfo(const StreamOptions& o) {
  return static_cast<uint8_t>((o.channels == 2 ? 1 : 0) | (o.sample_rate == 18900 ? 4 : 0) |
                              (o.bits == 8 ? 0x10 : 0) | (o.emphasis ? 0x40 : 0));
}

std::vector<Sector> EncodeStream(const StreamOptions& o, const std::vector<int16_t>& pcm,
                                 std::vector<int16_t>* decoded) {
  const int per_sector = SamplesPerSector(o);
  // Rounds up, and the last sector is padded with silence: 18900 samples need 5 sectors, and
  // decoded then receives all 20160 samples. Empty input still makes one sector.
  const size_t count = (pcm.size() + per_sector - 1) / per_sector;
  std::vector<Sector> sectors(std::max<size_t>(count, 1));
  History history[2];
  const int units = UnitsPerGroup(o.bits);
  const int per_group = per_sector / 18;           // over all channels
  const int per_channel = per_group / o.channels;  // of one channel
  size_t base = 0;
  for (size_t n = 0; n < sectors.size(); ++n) {
    Sector& s = sectors[n];
    s.file = static_cast<uint8_t>(o.file);
    s.channel = static_cast<uint8_t>(o.channel);
    // The last sector's submode has the bits 0x81 set in addition to those of the others.
    s.submode = n + 1 == sectors.size() ? 0xE5 : 0x64;
    s.coding = CodingInfo(o);
    for (int g = 0; g < 18; ++g, base += per_group) {
      uint8_t* group = s.audio + 128 * g;
      std::vector<int> out(per_group);
      for (int u = 0; u < units; ++u) {
        const int ch = ChannelOf(u, o.channels), first = UnitOffset(u, o.channels);
        int x[28], codes[28], d[28];
        for (int j = 0; j < 28; ++j) {
          // The input is interleaved. In stereo, unit 3 is the right channel's second unit, so its
          // first sample is at base + 28 * 2 + 1 = base + 57.
          const size_t i = base + static_cast<size_t>((first + j) * o.channels + ch);
          x[j] = i < pcm.size() ? pcm[i] : 0;
        }
        PutParameter(group, o.bits, u, EncodeUnit(x, o.bits, history[ch], codes, d));
        for (int j = 0; j < 28; ++j) {
          PutSample(group, o.bits, u, j, codes[j]);
          out[(first + j) * o.channels + ch] = d[j];
        }
      }
      (void)per_channel;
      if (decoded) decoded->insert(decoded->end(), out.begin(), out.end());
    }
  }
  return sectors;
}

// Decodes by the options alone and looks at no sector's subheader. The history runs on across a
// sector left out of the list, which gives the samples expected when a decoder skips a damaged
// one.
std::vector<int16_t> ReferenceDecode(const StreamOptions& o, const std::vector<Sector>& sectors) {
  std::vector<int16_t> out;
  History history[2];
  const int units = UnitsPerGroup(o.bits);
  const int per_group = SamplesPerSector(o) / 18;
  for (const Sector& s : sectors) {
    for (int g = 0; g < 18; ++g) {
      const uint8_t* group = s.audio + 128 * g;
      std::vector<int16_t> samples(per_group);
      for (int u = 0; u < units; ++u) {
        const uint8_t param = group[4 + u];
        const int ch = ChannelOf(u, o.channels), first = UnitOffset(u, o.channels);
        for (int j = 0; j < 28; ++j)
          samples[(first + j) * o.channels + ch] = static_cast<int16_t>(DecodeOne(
              GetSample(group, o.bits, u, j), o.bits, param & 15, (param >> 4) & 3, history[ch]));
      }
      out.insert(out.end(), samples.begin(), samples.end());
    }
  }
  return out;
}

Sector DataSector() {
  Sector s;
  s.submode = 0x08;
  for (int i = 0; i < 2304; ++i) s.audio[i] = static_cast<uint8_t>(i * 7);
  return s;
}

// Submode and coding equal those of an ordinary stereo 37800 Hz 4-bit sector from EncodeStream, so
// a reader has to look at channel 0xFF to tell them apart.
Sector FillerSector() {
  Sector s;
  s.channel = 0xFF;
  s.submode = 0x64;
  s.coding = 0x01;
  return s;
}

std::string WriteXaFile(FileKind kind, const std::vector<Sector>& sectors) {
  std::string out;
  if (kind == FileKind::kRiffCdxa) {
    out.assign(44, '\0');
    std::memcpy(&out[0], "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44 header bytes plus the
    // sectors.
    Put32(out, 4, static_cast<uint32_t>(36 + 2352 * sectors.size()));
    std::memcpy(&out[8], "CDXAfmt ", 8);
    Put32(out, 16, 16);
    // The directory record's XA part: ids, attributes 0x1555, "XA", file number.
    const uint8_t record[14] = {0, 0, 0, 0, 0x15, 0x55, 'X', 'A', 1, 0, 0, 0, 0, 0};
    // The record fills 14 of the 16 bytes announced for the chunk; the last two stay zero.
    std::memcpy(&out[20], record, sizeof record);
    std::memcpy(&out[36], "data", 4);
    Put32(out, 40, static_cast<uint32_t>(2352 * sectors.size()));
  }
  for (size_t i = 0; i < sectors.size(); ++i) {
    const std::string raw = RawSector(sectors[i], static_cast<int>(i));
    switch (kind) {
      case FileKind::kRaw2352:
      case FileKind::kRiffCdxa:
        out += raw;
        break;
      case FileKind::kMode2_2336:
        // Drops the sync and header, so the stored sector starts with its subheader. The two kinds
        // below drop the subheader too, and with it what names the stream and its format.
        out += raw.substr(16);
        break;
      case FileKind::kIso2048:
        out += raw.substr(24, 2048);
        break;
      case FileKind::kForm2_2324:
        out += raw.substr(24, 2324);
        break;
    }
  }
  return out;
}

std::vector<int16_t> Tone(double hz, double seconds, int channels, int sample_rate,
                          double amplitude) {
  const size_t frames = static_cast<size_t>(seconds * sample_rate);
  std::vector<int16_t> pcm(frames * channels);
  const double pi = 3.14159265358979323846;
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // The second channel sounds at one and a half times the pitch, so swapped channels would
      // change the samples.
      const double f = c ? hz * 1.5 : hz;
      // The amplitude must stay within 1 for the value to fit 16 bits; 0.5 peaks at 16384.
      pcm[i * channels + c] = static_cast<int16_t>(
          std::lround(32767.0 * amplitude * std::sin(2 * pi * f * i / sample_rate)));
    }
  }
  return pcm;
}

}  // namespace testing
}  // namespace xa
