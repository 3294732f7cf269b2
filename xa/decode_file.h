// One XA file to one WAV file. The WAV is written under a temporary name
// beside its final name, flushed to the disk and only then renamed into place,
// so that a WAV under the final name is always complete; on failure neither it
// nor the temporary file is left. All file calls go through os::CurrentOs().
#pragma once

#include <string>

#include "xa/stream_decoder.h"

namespace xa {

bool DecodeFile(const char* xa_path, const char* wav_path, StreamReport* report, std::string* err);

}  // namespace xa
