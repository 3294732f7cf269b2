// libFuzzer target: container detection, sector parsing, stream selection and
// ADPCM decoding over arbitrary bytes, read in chunks of varying size.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xa/stream_decoder.h"

namespace {

// Hands out at most `step` bytes per read, so that sectors straddle reads.
class ChunkedSource final : public xa::ByteSource {
 public:
  ChunkedSource(const uint8_t* data, size_t size, size_t step)
      : data_(data), size_(size), step_(step) {}
  bool Read(void* buffer, size_t size, size_t* got, std::string*) override {
    *got = std::min(std::min(size, step_), size_ - at_);
    for (size_t i = 0; i < *got; ++i) static_cast<uint8_t*>(buffer)[i] = data_[at_ + i];
    at_ += *got;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_, step_, at_ = 0;
};

// Checks what a decoder must always keep to: one Begin before any samples,
// whole frames, and every sample read (so that sanitizers see each one).
class CheckingSink final : public xa::PcmSink {
 public:
  bool Begin(const xa::AudioFormat& format, std::string*) override {
    if (begun_) std::abort();
    begun_ = true;
    channels_ = format.channels;
    return true;
  }
  bool Write(const int16_t* samples, size_t count, std::string*) override {
    if (!begun_ || count % static_cast<size_t>(channels_)) std::abort();
    for (size_t i = 0; i < count; ++i) sum_ += samples[i];
    total_ += count;
    return true;
  }
  uint64_t total() const { return total_; }

 private:
  bool begun_ = false;
  int channels_ = 0;
  uint64_t total_ = 0;
  int64_t sum_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t step = size ? 1 + static_cast<size_t>(data[size - 1]) * 61 : 1;
  for (size_t s : {static_cast<size_t>(1) << 20, step}) {
    ChunkedSource source(data, size, s);
    CheckingSink sink;
    xa::StreamReport report;
    std::string err;
    const bool ok = xa::DecodeStream(source, sink, &report, &err);
    if (ok && sink.total() != report.stream_sectors * report.format.SamplesPerSector())
      std::abort();
    if (!ok && err.empty()) std::abort();
  }
  return 0;
}
