#include "xa/decode_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/file_names.h"
#include "platform/os.h"
#include "platform/scoped_file.h"
#include "xa/background_writer.h"
#include "xa/wav_header.h"

namespace xa {

bool FileSource::Read(void* buffer, size_t size, size_t* got, std::string* err) {
  if (os::CurrentOs().Read(file_, buffer, size, got, err)) return true;
  failed_ = true;
  return false;
}

namespace {

// PCM into a WAV file: the header with the format first, its sizes once the
// end is known.
class WavFileSink final : public PcmSink {
 public:
  WavFileSink(os::File* file, bool write_behind)
      : file_(file), write_behind_(write_behind), writer_(file, kWavHeaderSize, write_behind) {}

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
  bool ReadsBehind() const override { return write_behind_; }

  uint64_t file_bytes() const { return kWavHeaderSize + data_bytes_; }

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
  const bool write_behind_;
  BackgroundWriter writer_;
  AudioFormat format_;
  uint64_t data_bytes_ = 0;
};

constexpr int kTemporaryNames = 100;

// What the compare of a WAV with a file already there reads at a time.
constexpr size_t kCompareChunk = size_t{64} * 1024;

std::string NotRegular(const std::string& path) {
  return path +
         " is not a regular file (a folder, a device, a pipe): a WAV is written only to a "
         "file, never over anything else";
}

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

namespace {
// Whatever the process id the decoder gets: the longest a system gives.
size_t TemporarySuffixBytes() {
  return TemporaryPath("", 0xFFFFFFFFull, kTemporaryNames - 1).size();
}
}  // namespace

size_t MaxOutputNameBytes() { return kMaxNameBytes - TemporarySuffixBytes(); }

size_t MaxOutputPathBytes(size_t limit) { return limit - TemporarySuffixBytes(); }

UnflushedWav& UnflushedWav::operator=(UnflushedWav&& other) noexcept {
  if (this != &other) {
    Discard();
    file_ = other.file_;
    temp_path_ = std::move(other.temp_path_);
    wav_path_ = std::move(other.wav_path_);
    size_ = other.size_;
    existing_ = other.existing_;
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

bool UnflushedWav::Flushed(std::string* err) {
  if (!file_) return true;
  os::Os& sys = os::CurrentOs();
  os::File* file = file_;
  file_ = nullptr;
  bool ok = sys.Flush(file, err);
  if (!sys.Close(file, ok ? err : nullptr)) ok = false;
  return ok;
}

bool UnflushedWav::SameBytesThere(bool* same, std::string* err) {
  os::Os& sys = os::CurrentOs();
  *same = false;
  os::EntryStatus status;
  if (!sys.GetStatus(wav_path_.c_str(), &status, err)) return false;
  if (status.size != size_) return true;
  // Ours through its own handle, or, once flushed and closed (a file came
  // under the name after the first look), opened again.
  os::ScopedFile reopened(sys, file_ ? nullptr : sys.OpenRead(temp_path_.c_str(), err));
  os::File* mine = file_ ? file_ : reopened.get();
  if (!mine) return false;
  os::ScopedFile there(sys, sys.OpenRead(wav_path_.c_str(), err));
  if (!there) return false;
  std::unique_ptr<uint8_t[]> ours(new uint8_t[2 * kCompareChunk]);
  uint8_t* theirs = ours.get() + kCompareChunk;
  bool ok = true;
  *same = true;
  for (uint64_t at = 0; ok && *same && at < size_; at += kCompareChunk) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kCompareChunk, size_ - at));
    size_t got_ours = 0, got_theirs = 0;
    ok = sys.ReadAt(mine, at, ours.get(), want, &got_ours, err) &&
         sys.ReadAt(there.get(), at, theirs, want, &got_theirs, err);
    *same =
        ok && got_ours == want && got_theirs == want && std::memcmp(ours.get(), theirs, want) == 0;
  }
  // A file that grew since its size was read holds more than the WAV.
  uint8_t beyond;
  size_t got = 0;
  if (ok && *same) ok = sys.ReadAt(there.get(), size_, &beyond, 1, &got, err);
  if (got) *same = false;
  if (!ok) *same = false;
  return ok;
}

bool UnflushedWav::FlushIntoPlace(Placed* placed, std::string* err) {
  os::Os& sys = os::CurrentOs();
  *placed = Placed::kRenamed;
  bool ok = false;
  // A second look when a file came under the name between the look and the
  // rename: the rename never replaces what it has not looked at.
  for (int look = 0; look < 2 && !ok; ++look) {
    os::PathTarget there;
    if (!sys.ResolvePath(wav_path_.c_str(), &there, err)) break;
    if (there.exists && !there.regular_file) {
      *err = NotRegular(wav_path_);
      break;
    }
    if (there.exists && existing_ == Existing::kKeep) {
      bool same = false;
      if (!SameBytesThere(&same, err)) break;
      *placed = same ? Placed::kSame : Placed::kKept;
      ok = true;
      break;
    }
    if (!Flushed(err)) break;
    if (there.exists) {
      ok = sys.RenameOver(temp_path_.c_str(), wav_path_.c_str(), err);
      break;
    }
    ok = sys.RenameNoReplace(temp_path_.c_str(), wav_path_.c_str(), err);
    if (!ok && (!sys.ResolvePath(wav_path_.c_str(), &there, nullptr) || !there.exists)) break;
  }
  if (file_) sys.Close(file_, nullptr);
  file_ = nullptr;
  if (!ok || *placed != Placed::kRenamed) sys.RemoveFile(temp_path_.c_str(), nullptr);
  return ok;
}

bool CheckOutputKind(const std::string& wav_path, std::string* err) {
  os::PathTarget there;
  if (!os::CurrentOs().ResolvePath(wav_path.c_str(), &there, err)) return false;
  if (!there.exists || there.regular_file) return true;
  *err = NotRegular(wav_path);
  return false;
}

bool DecodeUnflushed(const char* xa_path, const char* wav_path, const DecodeSettings& settings,
                     Existing existing, UnflushedWav* wav, StreamReport* report, std::string* err) {
  os::Os& sys = os::CurrentOs();
  bool ok;
  UnflushedWav out;
  {
    os::ScopedFile in(sys, sys.OpenRead(xa_path, err));
    if (!in) return false;
    out.wav_path_ = wav_path;
    out.existing_ = existing;
    out.file_ = CreateTemporary(wav_path, &out.temp_path_, err);
    if (out.empty()) return false;
    FileSource source(in.get());
    WavFileSink sink(out.file_, settings.write_behind);
    ok = DecodeStream(source, sink, report, err, settings) && sink.Finish(err);
    out.size_ = sink.file_bytes();
  }
  if (!ok) return false;  // `out` removes the temporary file
  *wav = std::move(out);
  return true;
}

bool DecodeFile(const char* xa_path, const char* wav_path, StreamReport* report, std::string* err) {
  UnflushedWav wav;
  Placed placed;
  return DecodeUnflushed(xa_path, wav_path, DecodeSettings(), Existing::kReplace, &wav, report,
                         err) &&
         wav.FlushIntoPlace(&placed, err);
}

}  // namespace xa
