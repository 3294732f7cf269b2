#include "xa/decode_file.h"

#include "common/file_names.h"
#include "platform/os.h"
#include "xa/background_writer.h"
#include "xa/wav_header.h"

namespace xa {
namespace {

class FileSource final : public ByteSource {
 public:
  explicit FileSource(os::File* file) : file_(file) {}
  bool Read(void* buffer, size_t size, size_t* got, std::string* err) override {
    return os::CurrentOs().Read(file_, buffer, size, got, err);
  }

 private:
  os::File* file_;
};

// PCM into a WAV file: the header with the format first, its sizes once the
// end is known.
class WavFileSink final : public PcmSink {
 public:
  explicit WavFileSink(os::File* file) : file_(file), writer_(file, kWavHeaderSize) {}

  bool Begin(const AudioFormat& format, std::string* err) override {
    format_ = format;
    uint8_t header[kWavHeaderSize];
    MakeWavHeader(format.channels, format.sample_rate, 0, header);
    return os::CurrentOs().Write(file_, header, sizeof header, err);
  }

  bool Write(const int16_t* samples, size_t count, std::string* err) override {
    const uint64_t bytes = 2 * static_cast<uint64_t>(count);
    if (data_bytes_ + bytes > kMaxWavDataBytes) {
      *err = "the WAV file would pass the format's limit of 4 GiB";
      return false;
    }
    data_bytes_ += bytes;
    return writer_.Start(samples, static_cast<size_t>(bytes), err);
  }

  bool Wait(std::string* err) override { return writer_.Wait(err); }

  bool Finish(std::string* err) {
    if (!writer_.Wait(err)) return false;
    uint8_t header[kWavHeaderSize];
    MakeWavHeader(format_.channels, format_.sample_rate, static_cast<uint32_t>(data_bytes_),
                  header);
    return os::CurrentOs().WriteAt(file_, 0, header, sizeof header, err);
  }

 private:
  os::File* file_;
  BackgroundWriter writer_;
  AudioFormat format_;
  uint64_t data_bytes_ = 0;
};

constexpr int kTemporaryNames = 100;

// The temporary name's number: this process's id, times 100, plus `n`.
std::string TemporaryPath(const std::string& wav_path, uint64_t process_id, int n) {
  return DecoderTemporaryPath(wav_path, process_id * 100 + static_cast<uint64_t>(n));
}

// A new file beside `wav_path`, named after this process so that no other
// running decoder uses the name; a few are tried all the same.
os::File* CreateTemporary(const std::string& wav_path, std::string* temp_path, std::string* err) {
  os::File* file = nullptr;
  for (int n = 0; n < kTemporaryNames && !file; ++n) {
    *temp_path = TemporaryPath(wav_path, os::CurrentProcessId(), n);
    file = os::CurrentOs().CreateExclusive(temp_path->c_str(), err);
  }
  return file;
}

}  // namespace

size_t MaxOutputNameBytes() {
  // Whatever the process id the decoder gets: the longest a system gives.
  return kMaxNameBytes - TemporaryPath("", 0xFFFFFFFFull, kTemporaryNames - 1).size();
}

bool DecodeFile(const char* xa_path, const char* wav_path, StreamReport* report, std::string* err) {
  os::Os& sys = os::CurrentOs();
  os::File* in = sys.OpenRead(xa_path, err);
  if (!in) return false;
  std::string temp;
  os::File* out = CreateTemporary(wav_path, &temp, err);
  if (!out) {
    sys.Close(in, nullptr);
    return false;
  }
  FileSource source(in);
  WavFileSink sink(out);
  bool ok = DecodeStream(source, sink, report, err) && sink.Finish(err) && sys.Flush(out, err);
  if (!sys.Close(out, ok ? err : nullptr)) ok = false;
  sys.Close(in, nullptr);
  if (ok && !sys.RenameOver(temp.c_str(), wav_path, err)) ok = false;
  if (!ok) sys.RemoveFile(temp.c_str(), nullptr);
  return ok;
}

}  // namespace xa
