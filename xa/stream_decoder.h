// One XA file decoded from start to end in constant memory: the container is
// detected, the stream is chosen by the first audio sector (its file and
// channel number), the stream's sectors are decoded and handed on in chunks,
// and everything else is skipped: fillers silently, the rest told as losses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xa/container.h"
#include "xa/sector.h"
#include "xa/sector_losses.h"

namespace xa {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // *got == 0 at the end.
  virtual bool Read(void* buffer, size_t size, size_t* got, std::string* err) = 0;
};

class PcmSink {
 public:
  virtual ~PcmSink() = default;
  // Called once, before the first samples.
  virtual bool Begin(const AudioFormat& format, std::string* err) = 0;
  // Interleaved 16-bit samples in host order. The sink may go on reading
  // `samples` until its next Write returns (so that writing can overlap the
  // decoding of the next chunk, which goes into another buffer).
  virtual bool Write(const int16_t* samples, size_t count, std::string* err) = 0;
  // Whether the sink may read a Write's samples after it returned; a sink that
  // never does lets the decode use one buffer for every round.
  virtual bool ReadsBehind() const { return true; }
  // Returns once the sink reads no samples any more; false when a write
  // failed. DecodeStream calls it before it returns, whatever the outcome.
  virtual bool Wait(std::string* /*err*/) { return true; }
};

struct StreamReport {
  Layout layout;
  AudioFormat format;
  int file = 0;  // the chosen stream
  int channel = 0;
  uint64_t sectors = 0;         // sectors of the file, complete ones
  uint64_t stream_sectors = 0;  // of which decoded
  uint64_t samples = 0;         // over all channels
  int streams = 0;              // audio streams of the file by file and channel number
  std::vector<std::string> warnings;
  // Empty when every byte is accounted for: each sector decoded or a filler,
  // and no bytes behind the last whole sector.
  std::vector<Loss> losses;
};

// Sectors read and decoded per round, handed to the sink at once: at most
// (the fewest hand-overs, 1 MB of samples), at least (the first round, which
// tells the container, must fit).
constexpr size_t kMaxRoundSectors = 128;
constexpr size_t kMinRoundSectors = 8;

// Room for a decode's sectors and samples, kept by a thread from file to file
// so that a run over many files allocates its large blocks once, not per file
// (each freed block the system maps anew costs every processor a flush of its
// address cache).
class StreamBuffers {
 public:
  // At least `bytes` of sectors and `count` samples; the contents are not kept.
  uint8_t* Sectors(size_t bytes);
  int16_t* Samples(size_t count);

 private:
  std::unique_ptr<uint8_t[]> sectors_;
  size_t sector_bytes_ = 0;
  std::unique_ptr<int16_t[]> samples_;
  size_t sample_count_ = 0;
};

// How one decode runs among others.
struct DecodeSettings {
  // Within the bounds above.
  size_t round_sectors = kMaxRoundSectors;
  // Threads that decode the parts of a long round (round_decoder.h): more
  // than one for a decode that has cores to spare.
  int decode_threads = 1;
  // For a file: written on a thread of its own while the next round decodes;
  // else the decoding thread writes each round itself.
  bool write_behind = true;
  // The buffers to decode in, which no other decode uses meanwhile; null: the
  // decode's own.
  StreamBuffers* buffers = nullptr;
};

// Decodes `in` into `out`. False with a one-line reason when the file cannot
// be decoded or a read or write failed; `out` may then hold a part.
bool DecodeStream(ByteSource& in, PcmSink& out, StreamReport* report, std::string* err,
                  const DecodeSettings& settings = DecodeSettings());

// A ByteSource over bytes in memory (tests, fuzzing).
class MemorySource final : public ByteSource {
 public:
  MemorySource(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  bool Read(void* buffer, size_t size, size_t* got, std::string* err) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace xa
