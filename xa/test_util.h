// Helpers shared by the decoder's tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "xa/stream_decoder.h"
#include "xa/testing/xa_encoder.h"

namespace xatest {

// Collects what a decode hands on.
class MemorySink final : public xa::PcmSink {
 public:
  bool Begin(const xa::AudioFormat& format, std::string*) override {
    ++begins;
    format_ = format;
    return true;
  }
  bool Write(const int16_t* samples, size_t count, std::string*) override {
    pcm.insert(pcm.end(), samples, samples + count);
    return true;
  }
  std::vector<int16_t> pcm;
  xa::AudioFormat format_;
  int begins = 0;
};

struct Decoded {
  bool ok = false;
  std::string err;
  xa::StreamReport report;
  std::vector<int16_t> pcm;
};

inline Decoded DecodeBytes(const std::string& bytes) {
  Decoded d;
  xa::MemorySource source(bytes.data(), bytes.size());
  MemorySink sink;
  d.ok = xa::DecodeStream(source, sink, &d.report, &d.err);
  d.pcm = sink.pcm;
  return d;
}

// A stream of the tone in `o` and the samples it must decode to.
struct Fixture {
  std::vector<xa::testing::Sector> sectors;
  std::vector<int16_t> expected;
};

inline Fixture MakeFixture(const xa::testing::StreamOptions& o, double seconds = 0.25,
                           double hz = 500, double amplitude = 0.5) {
  Fixture f;
  f.sectors = xa::testing::EncodeStream(
      o, xa::testing::Tone(hz, seconds, o.channels, o.sample_rate, amplitude), &f.expected);
  return f;
}

// The samples of a WAV file after its 44-byte header.
inline std::vector<int16_t> WavSamples(const std::string& wav) {
  std::vector<int16_t> pcm((wav.size() - 44) / 2);
  if (!pcm.empty()) std::memcpy(pcm.data(), wav.data() + 44, pcm.size() * 2);
  return pcm;
}

}  // namespace xatest
