// XA ADPCM decoding of one stream, sector by sector, by the PlayStation's
// rules: reserved ranges 13..15 act as 9, parameter bits 6..7 are ignored, the
// clamped sum becomes the history, and the history (0 at the start) carries
// over from unit to unit, group to group and sector to sector.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xa/sector.h"

namespace xa {

class AdpcmDecoder {
 public:
  explicit AdpcmDecoder(const AudioFormat& format) : format_(format) {}

  // Decodes the 2304 audio bytes of one sector into format.SamplesPerSector()
  // interleaved 16-bit samples (left first); returns how many were written.
  size_t DecodeSector(const uint8_t* audio, int16_t* out);
  // The same without the wide (SSE2) path, whatever the build; the tests hold
  // the one against the other.
  size_t DecodeSectorPlain(const uint8_t* audio, int16_t* out);

  const AudioFormat& format() const { return format_; }

  // The last two samples of each channel (left, right), which the next sector
  // starts from; all 0 at the start.
  struct History {
    int32_t old = 0;
    int32_t older = 0;
  };
  struct State {
    History channel[2];
    bool operator==(const State& o) const {
      return channel[0].old == o.channel[0].old && channel[0].older == o.channel[0].older &&
             channel[1].old == o.channel[1].old && channel[1].older == o.channel[1].older;
    }
  };
  State state() const { return State{{history_[0], history_[1]}}; }
  void set_state(const State& s) {
    history_[0] = s.channel[0];
    history_[1] = s.channel[1];
  }

 private:
  size_t Decode(const uint8_t* audio, int16_t* out, bool wide);

  AudioFormat format_;
  History history_[2];
};

}  // namespace xa
