// A round's sectors of one stream decoded by several threads at once. The
// ADPCM history carries from sector to sector, so a later part of a round
// cannot know the history it starts from; it starts from silence one sector
// early instead. Such a decoder forgets where it started within a few hundred
// samples (every filter damps, and a unit of filter 0 forgets at once), so
// after that sector it almost always holds exactly the history the part
// before ends with. That is checked, and where the two differ the part is
// decoded again from the true history until it meets the early decode at a
// sector's end: the samples are always exactly those of one decode from the
// start.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "xa/adpcm.h"
#include "xa/sector.h"

namespace xa {

class RoundDecoder {
 public:
  // Long rounds are split over `threads` threads (the caller's among them);
  // with 1, every sector is decoded on the caller's thread.
  RoundDecoder(const AudioFormat& format, int threads);
  ~RoundDecoder();
  RoundDecoder(const RoundDecoder&) = delete;
  RoundDecoder& operator=(const RoundDecoder&) = delete;

  // Decodes `count` sectors of the stream in order (audio[i] the audio bytes
  // of the ith) into `out`; returns how many samples it wrote.
  size_t Decode(const uint8_t* const* audio, size_t count, int16_t* out);

  // How many parts of rounds were decoded again (tests).
  int repairs() const { return repairs_; }

 private:
  enum Step { kIdle, kWork, kDone, kStop };

  // A later part of each round, decoded on a thread of its own.
  struct Part {
    explicit Part(const AudioFormat& format) : decoder(format) {}
    AdpcmDecoder decoder;  // from a guessed history
    // Its sectors [from, to) of the round; sector from - 1 only warms up.
    size_t from = 0, to = 0;
    AdpcmDecoder::State guessed;             // after the warm-up
    std::vector<AdpcmDecoder::State> after;  // after each of its sectors
    std::vector<int16_t> warm_up;
    std::atomic<int> step{kIdle};
    std::thread thread;
  };

  void Run(Part* part);
  void DecodePart(Part* part);
  // Waits until the part's step is `step` (or kStop), by the rule of watch.h.
  void WaitFor(Part* part, Step step);
  void Set(Part* part, Step step);
  // Takes part `part` of the round as decoded, or decodes it again from the
  // true history as far as needed; first_ then holds the history after it.
  void Check(const Part& part, int16_t* out);

  AdpcmDecoder first_;  // the stream's own decoder, with its true history
  const int threads_;
  std::vector<std::unique_ptr<Part>> parts_;
  int repairs_ = 0;
  int rounds_ = 0;

  // The round under way, for the parts' threads.
  const uint8_t* const* audio_ = nullptr;
  int16_t* out_ = nullptr;

  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace xa
