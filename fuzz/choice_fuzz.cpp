// libFuzzer target: the stream a decode writes against the stream choice run
// over the sector headers alone. The decoder reads the file in rounds of
// varying length from reads of varying size; the scan here walks its whole
// sectors one by one. Both must agree on the verdict, the chosen stream and
// its format, the sectors decoded, the emphasis warning, the count of audio
// streams and the losses.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/chunked_source.h"
#include "xa/container.h"
#include "xa/sector_losses.h"
#include "xa/stream_choice.h"
#include "xa/stream_decoder.h"

namespace {

// The format the decode began with; the samples are of no interest here.
class FormatSink final : public xa::PcmSink {
 public:
  bool Begin(const xa::AudioFormat& format, std::string*) override {
    format_ = format;
    ++begun_;
    return true;
  }
  bool Write(const int16_t*, size_t, std::string*) override { return true; }
  bool ReadsBehind() const override { return false; }
  const xa::AudioFormat& format() const { return format_; }
  int begun() const { return begun_; }

 private:
  xa::AudioFormat format_;
  int begun_ = 0;
};

// What the choice alone makes of the file's whole sectors.
struct Scan {
  bool detected = false;
  bool refused = false;
  std::string err;  // the container's or the refusal's reason
  xa::StreamChoice choice;
  uint64_t stream_sectors = 0;
  int streams = 0;
  std::vector<xa::Loss> losses;
};

Scan ScanSectors(const uint8_t* data, size_t size) {
  Scan scan;
  xa::Layout layout;
  scan.detected = xa::DetectContainer(data, std::min(size, xa::kDetectBytes), &layout, &scan.err);
  if (!scan.detected) return scan;
  std::bitset<256 * 32> seen;
  xa::LossTally losses;
  uint64_t index = 0;
  for (size_t at = layout.first_sector; at + layout.sector_size <= size;
       at += layout.sector_size, ++index) {
    const xa::Subheader s = xa::ReadSubheader(data + at + layout.subheader_offset);
    const xa::StreamChoice::Verdict verdict = scan.choice.Take(s, index, &scan.err);
    if (verdict == xa::StreamChoice::Verdict::kRefuse) {
      scan.refused = true;
      return scan;
    }
    if (verdict != xa::StreamChoice::Verdict::kSkip) {
      ++scan.stream_sectors;
      continue;
    }
    if (xa::IsAudioSector(s)) seen[static_cast<size_t>(s.file) * 32 + s.channel] = true;
    const uint8_t* sub = data + at + layout.subheader_offset;
    xa::SkippedSector kind = xa::ClassifySkipped(sub);
    if (kind == xa::SkippedSector::kFiller && xa::SubheaderIsZero(sub) &&
        xa::SectorIsZero(data + at, layout.sector_size))
      kind = xa::SkippedSector::kZeroBytes;
    losses.Skipped(kind, index, s);
  }
  const size_t rest =
      size > layout.first_sector ? (size - layout.first_sector) % layout.sector_size : 0;
  if (rest) losses.Partial(index, rest, layout.sector_size);
  scan.streams = 1 + static_cast<int>(seen.count());
  scan.losses = losses.Losses();
  return scan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Scan scan = ScanSectors(data, size);

  const uint8_t knob = size ? data[size - 1] : 0;
  ChunkedSource source(data, size, 1 + static_cast<size_t>(knob) * 97);
  FormatSink sink;
  xa::StreamReport report;
  std::string err;
  xa::DecodeSettings settings;
  settings.round_sectors = xa::kMinRoundSectors + knob % 121;
  settings.write_behind = false;
  const bool ok = xa::DecodeStream(source, sink, &report, &err, settings);

  if (!scan.detected || scan.refused) {
    // The container's reason, or the sector that made the choice refuse.
    if (ok || err != scan.err) std::abort();
    return 0;
  }
  if (!scan.choice.chosen()) {
    if (ok || sink.begun() != 0) std::abort();
    return 0;
  }
  const xa::AudioFormat& format = scan.choice.format();
  const bool emphasis_told = std::count(report.warnings.begin(), report.warnings.end(),
                                        "emphasis flag set: decoded without de-emphasis") == 1;
  if (!ok || sink.begun() != 1 || !sink.format().SameLayout(format) ||
      report.file != scan.choice.file() || report.channel != scan.choice.channel() ||
      !report.format.SameLayout(format) || report.format.emphasis != format.emphasis ||
      report.stream_sectors != scan.stream_sectors || report.streams != scan.streams ||
      emphasis_told != scan.choice.emphasis() || report.losses.size() != scan.losses.size())
    std::abort();
  for (size_t i = 0; i < scan.losses.size(); ++i) {
    const xa::Loss &ours = report.losses[i], &theirs = scan.losses[i];
    if (ours.sector != theirs.sector || ours.count != theirs.count || ours.what != theirs.what)
      std::abort();
  }
  return 0;
}
