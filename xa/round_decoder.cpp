#include "xa/round_decoder.h"

#include "xa/watch.h"

namespace xa {
namespace {

// Rounds shorter than this are decoded by one thread: handing half over
// would cost about as much as it saves.
constexpr size_t kMinSplitSectors = 16;

}  // namespace

RoundDecoder::RoundDecoder(const AudioFormat& format, bool two_threads)
    : first_(format), second_(format), two_threads_(two_threads) {}

RoundDecoder::~RoundDecoder() {
  if (!thread_.joinable()) return;
  Set(kStop);
  thread_.join();
}

void RoundDecoder::Set(Step step) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    step_.store(step, std::memory_order_release);
  }
  changed_.notify_all();
}

void RoundDecoder::WaitFor(Step step) {
  auto reached = [&] {
    const int now = step_.load(std::memory_order_acquire);
    return now == step || now == kStop;
  };
  WatchFor(reached);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, reached);
}

void RoundDecoder::Run() {
  for (;;) {
    WaitFor(kWork);
    if (step_.load(std::memory_order_acquire) == kStop) return;
    DecodeSecondHalf();
    Set(kDone);
  }
}

void RoundDecoder::DecodeSecondHalf() {
  const size_t per_sector = second_.format().SamplesPerSector();
  second_.set_state(AdpcmDecoder::State());
  warm_up_.resize(per_sector);
  second_.DecodeSector(audio_[from_ - 1], warm_up_.data());
  guessed_ = second_.state();
  after_.clear();
  for (size_t k = from_; k < count_; ++k) {
    second_.DecodeSector(audio_[k], out_ + k * per_sector);
    after_.push_back(second_.state());
  }
}

size_t RoundDecoder::Decode(const uint8_t* const* audio, size_t count, int16_t* out) {
  const size_t per_sector = first_.format().SamplesPerSector();
  // A file of one round costs no thread: the split starts with the second.
  if (!two_threads_ || count < kMinSplitSectors || rounds_++ == 0) {
    for (size_t i = 0; i < count; ++i) first_.DecodeSector(audio[i], out + i * per_sector);
    return count * per_sector;
  }
  if (!thread_.joinable()) {
    after_.reserve(count);
    thread_ = std::thread(&RoundDecoder::Run, this);
  }
  const size_t half = count / 2;
  audio_ = audio;
  from_ = half;
  count_ = count;
  out_ = out;
  Set(kWork);
  for (size_t i = 0; i < half; ++i) first_.DecodeSector(audio[i], out + i * per_sector);
  WaitFor(kDone);
  step_.store(kIdle, std::memory_order_relaxed);
  if (!(first_.state() == guessed_)) {
    // The guess was wrong: the second half again from the true history, until
    // the two decodes meet.
    ++repairs_;
    bool met = false;
    for (size_t k = half; k < count && !met; ++k) {
      first_.DecodeSector(audio[k], out + k * per_sector);
      met = first_.state() == after_[k - half];
    }
    if (!met) return count * per_sector;
  }
  first_.set_state(after_.back());
  return count * per_sector;
}

}  // namespace xa
