// libFuzzer target: container detection, sector parsing, stream selection and
// ADPCM decoding over arbitrary bytes, read in chunks of varying size and
// decoded in rounds of varying length, on one thread and on several; both
// must give the same samples, the same verdict and the same losses.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/chunked_source.h"
#include "xa/stream_decoder.h"
#include "xa/watch.h"

namespace {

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
    for (size_t i = 0; i < count; ++i)
      hash_ = (hash_ ^ static_cast<uint16_t>(samples[i])) * 1099511628211ull;
    total_ += count;
    return true;
  }
  uint64_t total() const { return total_; }
  uint64_t hash() const { return hash_; }

 private:
  bool begun_ = false;
  int channels_ = 0;
  uint64_t total_ = 0;
  uint64_t hash_ = 14695981039346656037ull;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t step = size ? 1 + static_cast<size_t>(data[size - 1]) * 61 : 1;
  bool first_ok = false;
  std::string first_err;
  uint64_t first_total = 0, first_hash = 0;
  std::vector<std::string> first_told;
  for (int pass = 0; pass < 2; ++pass) {
    ChunkedSource source(data, size, pass == 0 ? static_cast<size_t>(1) << 20 : step);
    CheckingSink sink;
    xa::StreamReport report;
    std::string err;
    xa::DecodeSettings settings;
    if (pass == 1) {
      settings.round_sectors = xa::kMinRoundSectors + (size ? data[0] : 0) % 121;
      settings.decode_threads = 2 + (size ? data[0] : 0) % 3;
      // The threads watching or sleeping while they wait, by the length.
      xa::SetProcessors(size % 2 ? 16 : 1);
    }
    const bool ok = xa::DecodeStream(source, sink, &report, &err, settings);
    if (ok && sink.total() != report.stream_sectors * report.format.SamplesPerSector())
      std::abort();
    if (!ok && err.empty()) std::abort();
    // Each sector is decoded, a filler or in one loss; a partial one is the last.
    std::vector<std::string> told = report.warnings;
    uint64_t lost = 0;
    for (const xa::Loss& l : report.losses) {
      if (l.count == 0 || l.what.empty() || l.sector > report.sectors) std::abort();
      if (l.sector < report.sectors) lost += l.count;
      told.push_back(std::to_string(l.sector) + " " + std::to_string(l.count) + " " + l.what);
    }
    if (ok && report.stream_sectors + lost > report.sectors) std::abort();
    if (pass == 0) {
      first_ok = ok;
      first_err = err;
      first_total = sink.total();
      first_hash = sink.hash();
      first_told = told;
    } else if (ok != first_ok || err != first_err ||
               (ok &&
                (sink.total() != first_total || sink.hash() != first_hash || told != first_told))) {
      std::abort();
    }
  }
  return 0;
}
