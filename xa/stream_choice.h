// Which sectors of an XA file are the stream a decode writes: the first audio
// sector chooses it by its file and channel number; a later sector of that
// stream may change its emphasis flag but not its layout (channels, rate,
// bits); everything else is skipped. The decoder and anything that asks which
// stream a decode would write go through this one class.
#pragma once

#include <cstdint>
#include <string>

#include "xa/sector.h"

namespace xa {

class StreamChoice {
 public:
  enum class Verdict {
    kFirst,   // the stream's first sector, which chose it: decode it
    kDecode,  // another sector of the chosen stream
    kSkip,    // no audio of the chosen stream
    kRefuse,  // the stream cannot be decoded: *err tells why
  };

  // What becomes of the sector whose subheader's first copy is `s`, the
  // file's sector number `index`.
  Verdict Take(const Subheader& s, uint64_t index, std::string* err);

  bool chosen() const { return chosen_; }
  // The chosen stream's; meaningful once chosen().
  int file() const { return file_; }
  int channel() const { return channel_; }
  const AudioFormat& format() const { return format_; }
  // Whether a sector taken so far had its emphasis flag set.
  bool emphasis() const { return emphasis_; }

 private:
  bool chosen_ = false;
  int file_ = 0, channel_ = 0;
  AudioFormat format_;
  uint8_t coding_ = 0;
  bool emphasis_ = false;
};

}  // namespace xa
