// One XA file to one WAV file. The WAV is written under a temporary name
// beside its final name, flushed to the disk and only then renamed into place,
// so that a WAV under the final name is always complete; on failure neither it
// nor the temporary file is left. All file calls go through os::CurrentOs().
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

// The longest file name the file systems we write to hold, in bytes.
constexpr size_t kMaxNameBytes = 255;

// The longest name of a WAV file DecodeFile can write: its temporary file's
// name is longer by a suffix.
size_t MaxOutputNameBytes();

// A WAV file decoded under its temporary name and written, not yet flushed.
// Dropped without FlushIntoPlace, it is closed and removed.
class UnflushedWav {
 public:
  UnflushedWav() = default;
  UnflushedWav(UnflushedWav&& other) noexcept { *this = std::move(other); }
  UnflushedWav& operator=(UnflushedWav&& other) noexcept;
  ~UnflushedWav() { Discard(); }

  bool empty() const { return file_ == nullptr; }

  // Flushes the file, closes it and renames it to its WAV name. False with
  // the reason when a step failed; the temporary file is then gone.
  bool FlushIntoPlace(std::string* err);

 private:
  friend bool DecodeUnflushed(const char*, const char*, const DecodeSettings&, UnflushedWav*,
                              StreamReport*, std::string*);
  void Discard();

  os::File* file_ = nullptr;
  std::string temp_path_;
  std::string wav_path_;
};

// The first half: decodes `xa_path` into a temporary file beside `wav_path`,
// written out and on its way to the disk. False with the reason (and nothing
// left) when it cannot be decoded or a call failed.
bool DecodeUnflushed(const char* xa_path, const char* wav_path, const DecodeSettings& settings,
                     UnflushedWav* wav, StreamReport* report, std::string* err);

// Both halves at once.
bool DecodeFile(const char* xa_path, const char* wav_path, StreamReport* report, std::string* err);

}  // namespace xa
