// A round's sectors of one stream decoded by two threads at once. The ADPCM
// history carries from sector to sector, so the second half cannot know the
// history it starts from; it starts from silence one sector early instead.
// Such a decoder forgets where it started within a few hundred samples (every
// filter damps, and a unit of filter 0 forgets at once), so after that sector
// it almost always holds exactly the history the first half ends with. That
// is checked, and where the two differ the second half is decoded again from
// the true history until it meets the early decode at a sector's end: the
// samples are always exactly those of one decode from the start.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "xa/adpcm.h"
#include "xa/sector.h"

namespace xa {

class RoundDecoder {
 public:
  // With `two_threads`, long rounds are split over a second thread; else
  // every sector is decoded on the caller's thread.
  RoundDecoder(const AudioFormat& format, bool two_threads);
  ~RoundDecoder();
  RoundDecoder(const RoundDecoder&) = delete;
  RoundDecoder& operator=(const RoundDecoder&) = delete;

  // Decodes `count` sectors of the stream in order (audio[i] the audio bytes
  // of the ith) into `out`; returns how many samples it wrote.
  size_t Decode(const uint8_t* const* audio, size_t count, int16_t* out);

  // How many rounds needed the second half decoded again (tests).
  int repairs() const { return repairs_; }

 private:
  enum Step { kIdle, kWork, kDone, kStop };
  void Run();
  void DecodeSecondHalf();
  // Waits until step_ is `step`: watches for a moment, then sleeps.
  void WaitFor(Step step);
  void Set(Step step);

  AdpcmDecoder first_;   // the stream's own decoder, with its true history
  AdpcmDecoder second_;  // the second half's, from a guessed history
  const bool two_threads_;
  int repairs_ = 0;
  int rounds_ = 0;

  // The second half's work: sectors [from_ - 1, count_) of audio_, the first
  // of them only to warm up.
  const uint8_t* const* audio_ = nullptr;
  size_t from_ = 0, count_ = 0;
  int16_t* out_ = nullptr;
  AdpcmDecoder::State guessed_;                // after the warm-up
  std::vector<AdpcmDecoder::State> after_;     // after each sector of the half
  std::vector<int16_t> warm_up_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<int> step_{kIdle};
  std::thread thread_;
};

}  // namespace xa
