#include "xa/exact_decode.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/os.h"
#include "platform/scoped_file.h"
#include "xa/decode_file.h"
#include "xa/wav_header.h"

namespace xa {
namespace {

using Verdict = ExactCheck::Verdict;

// Fills `buffer` from an open file unless its end comes first.
bool ReadFull(os::File* file, uint8_t* buffer, size_t size, size_t* got, std::string* err) {
  *got = 0;
  while (*got < size) {
    size_t n = 0;
    if (!os::CurrentOs().Read(file, buffer + *got, size - *got, &n, err)) return false;
    if (n == 0) break;
    *got += n;
  }
  return true;
}

// The decode compared with the WAV file as it comes: its header (but for the
// sizes, known at the end) once the format is known, then each round's
// samples with the bytes at their place, until the first difference or the
// WAV file's end.
class ComparingSink final : public PcmSink {
 public:
  ComparingSink(os::File* wav, const uint8_t* head, size_t head_size)
      : wav_(wav), head_(head), head_size_(head_size) {}

  // Compares each round before Write returns.
  bool ReadsBehind() const override { return false; }

  bool Begin(const AudioFormat& format, std::string*) override {
    uint8_t ours[kWavHeaderSize];
    MakeWavHeader(format.channels, format.sample_rate, 0, ours);
    channels_ = format.channels;
    if (head_size_ < kWavHeaderSize || !SameButSizes(head_, ours)) {
      // Ours but for channels, rate and what they give: another format.
      uint8_t as_ours[kWavHeaderSize];
      if (head_size_ >= kWavHeaderSize) {
        const WavFields there = ReadWavHeader(head_);
        MakeWavHeader(there.channels, there.sample_rate, 0, as_ours);
        format_differs_ = SameButSizes(head_, as_ours);
      }
      header_differs_ = !format_differs_;
      comparing_ = false;
    }
    return true;
  }

  bool Write(const int16_t* samples, size_t count, std::string* err) override {
    // The samples as the writer puts them on the disk: in memory order.
    const uint8_t* decoded = reinterpret_cast<const uint8_t*>(samples);
    for (size_t at = 0, bytes = 2 * count; comparing_ && at < bytes;) {
      const size_t want = std::min(bytes - at, kBlockBytes);
      size_t got = 0;
      if (!ReadFull(wav_, buffer_.get(), want, &got, err)) {
        read_failed_ = true;
        return false;
      }
      if (std::memcmp(buffer_.get(), decoded + at, got) != 0) {
        size_t i = 0;
        while (buffer_[i] == decoded[at + i]) ++i;
        first_other_ = compared_ + i / 2;
        differ_ = true;
        comparing_ = false;
      } else if (got < want) {
        comparing_ = false;  // the WAV file ends early: its length tells
      }
      compared_ += got / 2;
      at += got;
    }
    samples_ += count;
    return true;
  }

  bool read_failed() const { return read_failed_; }
  bool header_differs() const { return header_differs_; }
  bool format_differs() const { return format_differs_; }
  bool differ() const { return differ_; }
  uint64_t samples() const { return samples_; }
  uint64_t first_other() const { return first_other_; }
  int channels() const { return channels_; }

 private:
  os::File* wav_;
  const uint8_t* head_;
  size_t head_size_;
  int channels_ = 0;
  bool comparing_ = true;
  bool header_differs_ = false, format_differs_ = false, differ_ = false, read_failed_ = false;
  // Read and compared a block at a time: small enough to stay in the cache.
  static constexpr size_t kBlockBytes = size_t{64} * 1024;
  std::unique_ptr<uint8_t[]> buffer_{new uint8_t[kBlockBytes]};
  uint64_t compared_ = 0, samples_ = 0, first_other_ = 0;
};

// How the WAV file differs from the decode, once that is done; kExact when
// it holds the decode byte for byte.
Verdict Compare(const ComparingSink& sink, const uint8_t* head, ExactCheck* r) {
  const uint64_t channels = static_cast<uint64_t>(std::max(1, sink.channels()));
  r->frames = sink.samples() / channels;
  if (r->wav_bytes > kWavHeaderSize) r->wav_frames = (r->wav_bytes - kWavHeaderSize) / 2 / channels;
  if (sink.header_differs()) return Verdict::kHeaderDiffers;
  const WavFields there = ReadWavHeader(head);
  if (sink.format_differs()) {
    r->wav_channels = there.channels;
    r->wav_rate = there.sample_rate;
    return Verdict::kFormatDiffers;
  }
  r->header_bytes = there.riff_end != r->wav_bytes ? there.riff_end : there.data_end;
  if (r->header_bytes != r->wav_bytes) return Verdict::kSizesDisagree;
  if (r->wav_bytes != kWavHeaderSize + 2 * sink.samples()) return Verdict::kLengthDiffers;
  if (sink.differ()) {
    r->frame = sink.first_other() / channels;
    r->channel = static_cast<int>(sink.first_other() % channels);
    return Verdict::kSamplesDiffer;
  }
  return Verdict::kExact;
}

// Decodes the XA file at `xa_path` again against the WAV file `wav`, whose
// first `head_size` bytes are `head`, and gives *r its verdict.
void DecodeAgainst(const char* xa_path, os::File* wav, const uint8_t* head, size_t head_size,
                   ExactCheck* r) {
  os::Os& sys = os::CurrentOs();
  std::string err;
  os::ScopedFile xa(sys, sys.OpenRead(xa_path, &err));
  if (!xa) {
    r->verdict = Verdict::kXaUnreadable;
    r->detail = err;
    return;
  }
  FileSource source(xa.get());
  ComparingSink sink(wav, head, head_size);
  DecodeSettings settings;
  settings.decode_threads = 1;
  settings.write_behind = false;
  StreamReport report;
  const bool decoded = DecodeStream(source, sink, &report, &err, settings);
  if (sink.read_failed()) {
    r->verdict = Verdict::kWavUnreadable;
    r->system = err;
    return;
  }
  if (!decoded) {
    r->verdict = Verdict::kXaUnreadable;
    // A failed call names its path already.
    r->detail = source.failed() ? err : std::string(xa_path) + ": " + err;
    return;
  }
  r->format = report.format;
  r->streams = report.streams;
  const Verdict difference = Compare(sink, head, r);
  r->same_bytes = difference == Verdict::kExact;
  if (r->streams > 1) {
    r->verdict = Verdict::kManyStreams;
  } else if (!report.losses.empty()) {
    r->verdict = Verdict::kLost;
    r->loss = report.losses.front();
  } else {
    r->verdict = difference;
  }
}

}  // namespace

ExactCheck CheckExactDecode(const char* xa_path, const char* wav_path) {
  ExactCheck r;
  os::Os& sys = os::CurrentOs();
  os::EntryStatus status;
  os::ErrorCode code = os::ErrorCode::kNone;
  if (!sys.GetEntryStatus(wav_path, &status, &r.system, &code)) {
    r.verdict = code == os::ErrorCode::kNotFound ? Verdict::kNoWav : Verdict::kWavUnqueried;
    if (r.verdict == Verdict::kNoWav) r.system.clear();
    return r;
  }
  if (!status.regular_file) {
    r.verdict = Verdict::kWavNotAFile;
    return r;
  }
  r.wav_bytes = status.size;
  if (status.size == 0) {
    r.verdict = Verdict::kWavEmpty;
    return r;
  }
  os::ScopedFile wav(sys, sys.OpenRead(wav_path, &r.system));
  uint8_t head[kWavHeaderSize] = {};
  size_t head_size = 0;
  if (!wav || !ReadFull(wav.get(), head, sizeof head, &head_size, &r.system)) {
    r.verdict = Verdict::kWavUnreadable;
    return r;
  }
  if (!IsRiffWave(head, head_size)) {
    r.verdict = Verdict::kNotWav;
    return r;
  }
  DecodeAgainst(xa_path, wav.get(), head, head_size, &r);
  return r;
}

}  // namespace xa
