// What becomes of the sectors a decode passes over: fillers hold no sound and
// are accounted for; everything else a decode skipped or dropped is a loss,
// told by kind with the first sector where it happens and how often.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xa/sector.h"

namespace xa {

// Something of the file that the decode did not turn into samples: a partial
// last sector, a sector it could not read as the stream's audio (a damaged
// subheader, another stream, video or data), bytes behind the last audio
// sector that are no known trailer (only filler sectors are). A WAV may
// replace an XA file only when its decode lost nothing.
struct Loss {
  uint64_t sector = 0;  // the file's sector number, from 0, where it begins
  uint64_t count = 1;   // sectors of this kind, from `sector` on
  std::string what;     // one line, naming the sector numbers
};

// A sector that is not the chosen stream's audio, by what its subheader says.
enum class SkippedSector {
  kFiller,            // no audio, video or data bit, or channel 0xFF: no sound
  kDamagedSubheader,  // the copies disagree, and one says there is something
  kOtherStream,       // audio of another file or channel number
  kVideo,
  kData,
  kNoKnownType,  // several of audio, video and data, or audio on channel 32..254
  kZeroBytes,    // nothing but zero bytes: a file not written to its end yet
};

// The kind of a sector that is not the chosen stream's audio, from its two
// subheader copies (8 bytes). kFiller for a sector whose 8 bytes are zero may
// still be kZeroBytes: the caller looks at the whole sector (SectorIsZero).
SkippedSector ClassifySkipped(const uint8_t* subheader);

// True when the subheader alone cannot tell a filler from unwritten bytes.
bool SubheaderIsZero(const uint8_t* subheader);
bool SectorIsZero(const uint8_t* sector, size_t size);

// The losses of one file, grouped by kind.
class LossTally {
 public:
  // Sector `index` was passed over as `kind` (fillers are no loss);
  // `first_copy` its subheader's first copy, which names the stream of
  // another stream's audio.
  void Skipped(SkippedSector kind, uint64_t index, const Subheader& first_copy);
  // The file ends `bytes` into sector `index`, of `sector_size` bytes.
  void Partial(uint64_t index, size_t bytes, size_t sector_size);
  // Audio streams seen other than the chosen one.
  int other_streams() const { return other_count_; }
  // One line per kind, in the order of their first sector.
  std::vector<Loss> Losses() const;

 private:
  struct Run {
    uint64_t first = 0, last = 0, count = 0;
  };
  static constexpr int kKinds = static_cast<int>(SkippedSector::kZeroBytes) + 1;
  Run runs_[kKinds];
  std::bitset<size_t{256} * 32> other_seen_;
  int other_count_ = 0;
  bool partial_ = false;
  uint64_t partial_index_ = 0;
  size_t partial_bytes_ = 0, sector_size_ = 0;
};

}  // namespace xa
