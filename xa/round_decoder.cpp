#include "xa/round_decoder.h"

#include <algorithm>

#include "xa/watch.h"

namespace xa {
namespace {

// The fewest sectors a part of a round gets: its warm-up sector costs no
// more than an eighth, and the hand-over is small beside its work.
constexpr size_t kMinPartSectors = 8;

}  // namespace

RoundDecoder::RoundDecoder(const AudioFormat& format, int threads)
    : first_(format), threads_(std::max(threads, 1)) {}

RoundDecoder::~RoundDecoder() {
  for (const std::unique_ptr<Part>& part : parts_) {
    Set(part.get(), kStop);
    part->thread.join();
  }
}

void RoundDecoder::Set(Part* part, Step step) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    part->step.store(step, std::memory_order_release);
  }
  changed_.notify_all();
}

void RoundDecoder::WaitFor(Part* part, Step step) {
  auto reached = [&] {
    const int now = part->step.load(std::memory_order_acquire);
    return now == step || now == kStop;
  };
  WaitUntil(mutex_, changed_, reached);
}

void RoundDecoder::Run(Part* part) {
  for (;;) {
    WaitFor(part, kWork);
    if (part->step.load(std::memory_order_acquire) == kStop) return;
    DecodePart(part);
    Set(part, kDone);
  }
}

void RoundDecoder::DecodePart(Part* part) {
  const size_t per_sector = part->decoder.format().SamplesPerSector();
  part->decoder.set_state(AdpcmDecoder::State());
  part->warm_up.resize(per_sector);
  part->decoder.DecodeSector(audio_[part->from - 1], part->warm_up.data());
  part->guessed = part->decoder.state();
  part->after.clear();
  for (size_t k = part->from; k < part->to; ++k) {
    part->decoder.DecodeSector(audio_[k], out_ + k * per_sector);
    part->after.push_back(part->decoder.state());
  }
}

void RoundDecoder::Check(const Part& part, int16_t* out) {
  if (first_.state() == part.guessed) {
    first_.set_state(part.after.back());
    return;
  }
  // The guess was wrong: the part again from the true history, until the two
  // decodes meet; from there on the part is exact as it stands.
  ++repairs_;
  const size_t per_sector = first_.format().SamplesPerSector();
  for (size_t k = part.from; k < part.to; ++k) {
    first_.DecodeSector(audio_[k], out + k * per_sector);
    if (first_.state() == part.after[k - part.from]) {
      first_.set_state(part.after.back());
      return;
    }
  }
  // Decoded again to its end: first_ holds the true history.
}

size_t RoundDecoder::Decode(const uint8_t* const* audio, size_t count, int16_t* out) {
  const size_t per_sector = first_.format().SamplesPerSector();
  const size_t parts = std::min(static_cast<size_t>(threads_), count / kMinPartSectors);
  // A file of one round costs no thread: the split starts with the second.
  if (parts < 2 || rounds_++ == 0) {
    for (size_t i = 0; i < count; ++i) first_.DecodeSector(audio[i], out + i * per_sector);
    return count * per_sector;
  }
  while (parts_.size() < parts - 1) {
    parts_.emplace_back(new Part(first_.format()));
    Part* part = parts_.back().get();
    part->thread = StartThread([this, part] { Run(part); });
  }
  audio_ = audio;
  out_ = out;
  const size_t length = count / parts;  // the last part takes the rest
  for (size_t p = 1; p < parts; ++p) {
    Part* part = parts_[p - 1].get();
    part->from = p * length;
    part->to = p + 1 < parts ? (p + 1) * length : count;
    Set(part, kWork);
  }
  for (size_t i = 0; i < length; ++i) first_.DecodeSector(audio[i], out + i * per_sector);
  for (size_t p = 1; p < parts; ++p) {
    Part* part = parts_[p - 1].get();
    WaitFor(part, kDone);
    part->step.store(kIdle, std::memory_order_relaxed);
    Check(*part, out);
  }
  return count * per_sector;
}

}  // namespace xa
