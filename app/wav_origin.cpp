// WavIsDecodeOf, until the clean-up's own complete-decode test takes its
// place: the XA file is decoded in memory and the WAV file must hold those
// very bytes, header and samples.
#include <algorithm>
#include <cstring>

#include "app/undo.h"
#include "platform/os.h"
#include "xa/stream_decoder.h"
#include "xa/wav_header.h"

namespace {

// Lends the decoder an open file as its input. It doesn't own the handle: WavIsDecodeOf opens and
// closes it.
class FileSource final : public xa::ByteSource {
 public:
  explicit FileSource(os::File* file) : file_(file) {}
  bool Read(void* buffer, size_t size, size_t* got, std::string* err) override {
    return os::CurrentOs().Read(file_, buffer, size, got, err);
  }

 private:
  os::File* file_;
};

// Holds the decoded samples against the WAV file's, read in step.
class CompareSink final : public xa::PcmSink {
 public:
  explicit CompareSink(os::File* wav) : wav_(wav) {}

  // Takes the WAV file's header first, which leaves the file at its samples for Write. The header
  // can't be judged yet, because the expected one depends on the data length, known only after the
  // last sample.
  bool Begin(const xa::AudioFormat& format, std::string* err) override {
    format_ = format;
    return Take(header_, sizeof header_, err);
  }
  bool Write(const int16_t* samples, size_t count, std::string* err) override {
    uint8_t bytes[4096];
    while (count > 0) {
      // The buffer holds 2048 samples, so a call with 5000 is compared as 2048, 2048 and 904.
      size_t n = std::min(count, sizeof bytes / 2);
      for (size_t i = 0; i < n; ++i) {
        // Low byte first, as WAV stores samples, whatever the machine's own order: -2 (0xFFFE)
        // becomes FE FF.
        bytes[2 * i] = static_cast<uint8_t>(samples[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>((samples[i] >> 8) & 0xFF);
      }
      uint8_t wav[sizeof bytes];
      if (!Take(wav, 2 * n, err)) return false;
      if (std::memcmp(wav, bytes, 2 * n) != 0) return Differ("its samples differ", err);
      data_bytes_ += 2 * n;
      samples += n;
      count -= n;
    }
    return true;
  }
  // After the last sample: whether the header and the length match too.
  bool Finish(std::string* why) {
    uint8_t expected[xa::kWavHeaderSize];
    // Tested while the count is still 64 bits wide, before the cast below narrows it.
    if (data_bytes_ > xa::kMaxWavDataBytes) return Differ("too long", why);
    xa::MakeWavHeader(format_.channels, format_.sample_rate, static_cast<uint32_t>(data_bytes_),
                      expected);
    if (std::memcmp(expected, header_, sizeof expected) != 0)
      return Differ("its header is not that of the decoded audio", why);
    // Tries to read one byte past the last sample. Only an end of file here proves that the
    // lengths are equal.
    uint8_t extra;
    size_t got = 0;
    if (!os::CurrentOs().Read(wav_, &extra, 1, &got, why)) return false;
    if (got != 0) return Differ("it is longer than the decoded audio", why);
    return true;
  }
  bool differs() const { return differs_; }

 private:
  // Fills `out` completely, since one read may return fewer bytes than asked. A read that succeeds
  // with no bytes is the end of the file, and so a difference rather than a read error.
  bool Take(uint8_t* out, size_t size, std::string* err) {
    while (size > 0) {
      size_t got = 0;
      if (!os::CurrentOs().Read(wav_, out, size, &got, err)) return false;
      if (got == 0) return Differ("it is shorter than the decoded audio", err);
      out += got;
      size -= got;
    }
    return true;
  }
  // Returns false so that callers can pass it straight on. The flag lets WavIsDecodeOf tell a
  // mismatch from a failed read or decode.
  bool Differ(const char* what, std::string* err) {
    differs_ = true;
    *err = what;
    return false;
  }

  os::File* wav_;
  xa::AudioFormat format_;
  uint8_t header_[xa::kWavHeaderSize] = {};
  uint64_t data_bytes_ = 0;
  bool differs_ = false;
};

}  // namespace

bool WavIsDecodeOf(const char* xa_path, const char* wav_path, std::string* why) {
  os::Os& sys = os::CurrentOs();
  std::string err;
  os::File* xa_file = sys.OpenRead(xa_path, &err);
  if (!xa_file) {
    *why = "cannot read the XA file: " + err;
    return false;
  }
  os::File* wav_file = sys.OpenRead(wav_path, &err);
  if (!wav_file) {
    sys.Close(xa_file, nullptr);
    *why = "cannot read it: " + err;
    return false;
  }
  FileSource source(xa_file);
  CompareSink sink(wav_file);
  xa::StreamReport report;
  // Finish needs the format, header and byte count gathered during decoding, so it runs only when
  // decoding succeeded.
  bool same = xa::DecodeStream(source, sink, &report, &err) && sink.Finish(&err);
  sys.Close(wav_file, nullptr);
  sys.Close(xa_file, nullptr);
  if (!same) {
    std::string xa_name = xa_path;
    xa_name = xa_name.substr(FolderPrefixLength(xa_path, os::kSeparator));
    *why = sink.differs() ? "not our decode of " + xa_name + ": " + err
                          : "cannot compare it with " + xa_name + ": " + err;
  }
  return same;
}
