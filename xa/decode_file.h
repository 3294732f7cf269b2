// One XA file to one WAV file. The WAV is written under a temporary name
// beside its final name, flushed to the disk and only then renamed into place,
// so that a WAV under the final name is always complete; on failure neither it
// nor the temporary file is left. All file calls go through os::CurrentOs().
#pragma once

#include <string>

#include "xa/stream_decoder.h"

namespace xa {

// The longest file name the file systems we write to hold, in bytes.
constexpr size_t kMaxNameBytes = 255;

// The longest name of a WAV file DecodeFile can write: its temporary file's
// name is longer by a suffix.
size_t MaxOutputNameBytes();

bool DecodeFile(const char* xa_path, const char* wav_path, StreamReport* report, std::string* err);

}  // namespace xa
