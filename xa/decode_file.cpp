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
  WavFileSink(os::File* file, bool write_behind)
      : file_(file), writer_(file, kWavHeaderSize, write_behind) {}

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
    if (!os::CurrentOs().WriteAt(file_, 0, header, sizeof header, err)) return false;
    // The rest on its way to the disk now, so that the flush, perhaps much
    // later, finds it written. Only a hint.
    os::CurrentOs().StartWriteBack(file_, 0, kWavHeaderSize + data_bytes_, nullptr);
    return true;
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

UnflushedWav& UnflushedWav::operator=(UnflushedWav&& other) noexcept {
  if (this != &other) {
    Discard();
    file_ = other.file_;
    temp_path_ = std::move(other.temp_path_);
    wav_path_ = std::move(other.wav_path_);
    other.file_ = nullptr;
  }
  return *this;
}

void UnflushedWav::Discard() {
  if (!file_) return;
  os::CurrentOs().Close(file_, nullptr);
  os::CurrentOs().RemoveFile(temp_path_.c_str(), nullptr);
  file_ = nullptr;
}

bool UnflushedWav::FlushIntoPlace(std::string* err) {
  os::Os& sys = os::CurrentOs();
  os::File* file = file_;
  file_ = nullptr;
  bool ok = sys.Flush(file, err);
  if (!sys.Close(file, ok ? err : nullptr)) ok = false;
  if (ok && !sys.RenameOver(temp_path_.c_str(), wav_path_.c_str(), err)) ok = false;
  if (!ok) sys.RemoveFile(temp_path_.c_str(), nullptr);
  return ok;
}

bool DecodeUnflushed(const char* xa_path, const char* wav_path, const DecodeSettings& settings,
                     UnflushedWav* wav, StreamReport* report, std::string* err) {
  os::Os& sys = os::CurrentOs();
  os::File* in = sys.OpenRead(xa_path, err);
  if (!in) return false;
  UnflushedWav out;
  out.wav_path_ = wav_path;
  out.file_ = CreateTemporary(wav_path, &out.temp_path_, err);
  if (out.empty()) {
    sys.Close(in, nullptr);
    return false;
  }
  bool ok;
  {
    FileSource source(in);
    WavFileSink sink(out.file_, settings.write_behind);
    ok = DecodeStream(source, sink, report, err, settings) && sink.Finish(err);
  }
  sys.Close(in, nullptr);
  if (!ok) return false;  // `out` removes the temporary file
  *wav = std::move(out);
  return true;
}

bool DecodeFile(const char* xa_path, const char* wav_path, StreamReport* report, std::string* err) {
  UnflushedWav wav;
  return DecodeUnflushed(xa_path, wav_path, DecodeSettings(), &wav, report, err) &&
         wav.FlushIntoPlace(err);
}

}  // namespace xa
