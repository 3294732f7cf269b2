// One XA file to one WAV file. The WAV is written under a temporary name
// beside its final name, flushed to the disk and only then renamed into place,
// so that a WAV under the final name is always complete; on failure neither it
// nor the temporary file is left. Nothing but a regular file is ever renamed
// over, and a file under the WAV's name may be kept (Existing). All file calls
// go through os::CurrentOs().
//
// The two halves may run apart: the decode leaves a written, unflushed
// temporary file, and the flush and rename come later, perhaps on another
// thread, so that a run over many files can flush them together.
#pragma once

#include <string>
#include <utility>

#include "platform/os.h"
#include "xa/stream_decoder.h"

namespace xa {

// An open file's bytes for a decode, read through os::CurrentOs().
class FileSource final : public ByteSource {
 public:
  explicit FileSource(os::File* file) : file_(file) {}
  bool Read(void* buffer, size_t size, size_t* got, std::string* err) override;
  // A read failed (its reason names the path), rather than the decode.
  bool failed() const { return failed_; }

 private:
  os::File* file_;
  bool failed_ = false;
};

// The longest file name the file systems we write to hold, in bytes.
constexpr size_t kMaxNameBytes = 255;

// The longest path the system's calls take, in bytes: on Windows MAX_PATH
// less its zero (the ANSI calls take no more), on POSIX PATH_MAX less its zero.
#ifdef _WIN32
constexpr size_t kMaxPathBytes = 259;
#else
constexpr size_t kMaxPathBytes = 4095;
#endif

// The longest name of a WAV file DecodeFile can write: its temporary file's
// name is longer by a suffix.
size_t MaxOutputNameBytes();
// The longest path of a WAV file whose temporary file's path, longer by the
// same suffix, has at most `limit` bytes (by default what the system takes).
size_t MaxOutputPathBytes(size_t limit = kMaxPathBytes);

// What becomes of a regular file found under the WAV's name when the WAV is
// put in place. Whatever is not a regular file (a folder, a device, a pipe)
// is never replaced: the WAV header is written last, by seeking, which only a
// file can take, and a rename over a device would remove it.
enum class Existing {
  kReplace,  // replaced: the output the user named
  kKeep,     // kept, as the user's own, unless it holds the decode's bytes already
};

// How a WAV went into place.
enum class Placed {
  kRenamed,  // under its name now
  kSame,     // the file there held exactly its bytes already, and stays
  kKept,     // the file there holds other bytes and was kept; the decode is dropped
};

// A WAV file decoded under its temporary name and written, not yet flushed.
// Dropped without FlushIntoPlace, it is closed and removed.
class UnflushedWav {
 public:
  UnflushedWav() = default;
  UnflushedWav(UnflushedWav&& other) noexcept { *this = std::move(other); }
  UnflushedWav& operator=(UnflushedWav&& other) noexcept;
  ~UnflushedWav() { Discard(); }

  bool empty() const { return file_ == nullptr; }

  // Flushes the file, closes it and renames it to its WAV name, or leaves a
  // file there as `existing` says (then without a flush). False with the
  // reason when a step failed or the name is taken by something other than a
  // regular file; the temporary file is gone in every case.
  bool FlushIntoPlace(Placed* placed, std::string* err);

 private:
  friend bool DecodeUnflushed(const char*, const char*, const DecodeSettings&, Existing,
                              UnflushedWav*, StreamReport*, std::string*);
  void Discard();
  // Whether the regular file at the WAV's name holds exactly these bytes.
  bool SameBytesThere(bool* same, std::string* err);
  bool Flushed(std::string* err);

  os::File* file_ = nullptr;
  std::string temp_path_;
  std::string wav_path_;
  uint64_t size_ = 0;  // bytes written
  Existing existing_ = Existing::kReplace;
};

// False with a reason when the WAV's name is taken by something that is no
// regular file (through links), or what it is cannot be told.
bool CheckOutputKind(const std::string& wav_path, std::string* err);

// The first half: decodes `xa_path` into a temporary file beside `wav_path`,
// written out and on its way to the disk. False with the reason (and nothing
// left) when it cannot be decoded or a call failed.
bool DecodeUnflushed(const char* xa_path, const char* wav_path, const DecodeSettings& settings,
                     Existing existing, UnflushedWav* wav, StreamReport* report, std::string* err);

// Both halves at once, replacing a regular file at `wav_path`.
bool DecodeFile(const char* xa_path, const char* wav_path, StreamReport* report, std::string* err);

}  // namespace xa
