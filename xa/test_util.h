// Helpers shared by the decoder's tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "xa/stream_decoder.h"
#include "xa/testing/xa_encoder.h"
#include "xa/watch.h"

namespace xatest {

// The core budget of the decoder's threads for a test's scope: with 1 a
// waiting thread sleeps at once, with many it watches first.
class ScopedProcessors {
 public:
  explicit ScopedProcessors(unsigned processors) : before_(xa::Processors()) {
    xa::SetProcessors(processors);
  }
  ~ScopedProcessors() { xa::SetProcessors(before_); }
  ScopedProcessors(const ScopedProcessors&) = delete;
  ScopedProcessors& operator=(const ScopedProcessors&) = delete;

 private:
  unsigned before_;
};

// The budgets under which every waiting path of the threads runs.
constexpr unsigned kProcessorChoices[] = {1, 16};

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

// A file whose decode loses something, or that looks as if it might, and
// what the report must say: the losses' lines in order (empty: every byte is
// accounted for) and the samples written; and the audio streams its sectors'
// first subheader copies name.
struct LossCase {
  const char* what;
  std::string bytes;
  std::vector<int16_t> pcm;
  std::vector<std::string> losses;
  int streams = 1;
};

inline std::vector<LossCase> LossCases() {
  using xa::testing::FileKind;
  using xa::testing::Sector;
  using xa::testing::WriteXaFile;
  xa::testing::StreamOptions o, other;
  other.channel = 3;
  const Fixture f = MakeFixture(o);  // 5 sectors
  const Fixture g = MakeFixture(other, 0.25, 900);
  const std::string raw = WriteXaFile(FileKind::kRaw2352, f.sectors);
  std::vector<LossCase> cases;
  cases.push_back({"whole", raw, f.expected, {}});
  cases.push_back({"whole 2336", WriteXaFile(FileKind::kMode2_2336, f.sectors), f.expected, {}});

  // Five sectors and 1,000 bytes of a sixth: a copy still running.
  std::vector<Sector> six = f.sectors;
  six.push_back(f.sectors[0]);
  cases.push_back({"last sector cut short",
                   WriteXaFile(FileKind::kRaw2352, six).substr(0, 5 * 2352 + 1000),
                   f.expected,
                   {"sector 5: incomplete (1000 of 2352 bytes), dropped"}});
  cases.push_back({"last sector cut short 2336",
                   WriteXaFile(FileKind::kMode2_2336, f.sectors).substr(0, 4 * 2336 + 100),
                   std::vector<int16_t>(f.expected.begin(), f.expected.begin() + 4 * 4032),
                   {"sector 4: incomplete (100 of 2336 bytes), dropped"}});

  // The first subheader copy of sector 2 damaged, the second intact: the
  // stream decodes on without it.
  std::vector<Sector> without_2 = f.sectors;
  without_2.erase(without_2.begin() + 2);
  const std::vector<int16_t> pcm_without_2 = xa::testing::ReferenceDecode(o, without_2);
  for (int at : {2, 1}) {  // the submode says filler; the channel says another stream
    std::string bytes = raw;
    bytes[2 * 2352 + 0x10 + at] = at == 2 ? '\x00' : '\x05';
    cases.push_back({at == 2 ? "first copy says filler" : "first copy says channel 5",
                     bytes,
                     pcm_without_2,
                     {"sector 2: a damaged subheader (its two copies disagree), skipped"},
                     at == 2 ? 1 : 2});
  }

  Sector video = xa::testing::DataSector();
  video.submode = 0x02;
  std::vector<Sector> mixed = f.sectors;
  mixed.insert(mixed.begin() + 4, xa::testing::DataSector());
  mixed.insert(mixed.begin() + 2, video);
  cases.push_back({"video and data",
                   WriteXaFile(FileKind::kRaw2352, mixed),
                   f.expected,
                   {"sector 2: a video sector, skipped", "sector 5: a data sector, skipped"}});

  std::vector<Sector> two;
  for (size_t i = 0; i < f.sectors.size(); ++i) two.insert(two.end(), {f.sectors[i], g.sectors[i]});
  cases.push_back({"a second stream",
                   WriteXaFile(FileKind::kRaw2352, two),
                   f.expected,
                   {"sectors 1 to 9: 5 sectors of other audio streams (file 1 channel 3), "
                    "skipped"},
                   2});

  // Many skipped sectors make one line per kind.
  std::vector<Sector> many;
  for (const Sector& s : f.sectors) {
    many.push_back(s);
    for (int k = 0; k < 40; ++k) many.insert(many.end(), {xa::testing::DataSector(), g.sectors[0]});
  }
  cases.push_back({"many skipped",
                   WriteXaFile(FileKind::kRaw2352, many),
                   f.expected,
                   {"sectors 1 to 403: 200 data sectors, skipped",
                    "sectors 2 to 404: 200 sectors of other audio streams (file 1 channel 3), "
                    "skipped"},
                   2});

  cases.push_back({"trailing junk",
                   raw + std::string(3000, '\xAB'),
                   f.expected,
                   {"sector 5: a sector of no type a player reads, skipped",
                    "sector 6: incomplete (648 of 2352 bytes), dropped"}});
  for (FileKind kind : {FileKind::kRaw2352, FileKind::kMode2_2336}) {
    const size_t size = kind == FileKind::kRaw2352 ? 2352 : 2336;
    cases.push_back({kind == FileKind::kRaw2352 ? "trailing zero sectors" : "trailing zeros 2336",
                     WriteXaFile(kind, f.sectors) + std::string(2 * size, '\0'),
                     f.expected,
                     {"sectors 5 to 6: 2 sectors of zero bytes only (not written yet?), skipped"}});
  }

  // Fillers of either kind, behind the stream and within it: no sound lost.
  Sector empty;  // nothing set but the file number
  empty.submode = 0;
  std::vector<Sector> filled = f.sectors;
  filled.insert(filled.begin() + 1, xa::testing::FillerSector());
  filled.insert(filled.end(), {xa::testing::FillerSector(), empty, xa::testing::FillerSector()});
  cases.push_back({"fillers", WriteXaFile(FileKind::kRaw2352, filled), f.expected, {}});
  cases.push_back({"fillers 2336", WriteXaFile(FileKind::kMode2_2336, filled), f.expected, {}});
  return cases;
}

// The losses' lines of a report.
inline std::vector<std::string> LossLines(const std::vector<xa::Loss>& losses) {
  std::vector<std::string> lines;
  for (const xa::Loss& l : losses) lines.push_back(l.what);
  return lines;
}

// The samples of a WAV file after its 44-byte header.
inline std::vector<int16_t> WavSamples(const std::string& wav) {
  std::vector<int16_t> pcm((wav.size() - 44) / 2);
  if (!pcm.empty()) std::memcpy(pcm.data(), wav.data() + 44, pcm.size() * 2);
  return pcm;
}

}  // namespace xatest
