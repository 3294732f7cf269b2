// What the decoder will make of an XA file, told from its sector headers alone
// (the audio is never read): the stream it writes, its format and sample count,
// and how many audio streams the file holds. A WAV file can be checked against
// it without decoding again.
#pragma once

#include <cstdint>
#include <string>

#include "xa/sector.h"

namespace xa {

struct StreamInfo {
  AudioFormat format;  // of the stream the decoder writes
  int file = 0;        // that stream's file and channel number
  int channel = 0;
  int streams = 0;       // audio streams in the file, by file and channel number
  uint64_t samples = 0;  // the samples the decoder writes, over all channels
};

// Reads the container's start and then each complete sector's subheader, by
// the decoder's own rules (the first audio sector chooses the stream; a partial
// last sector is dropped). False with a reason naming the path when the file
// cannot be read or the decoder would refuse it.
bool ReadStreamInfo(const char* path, StreamInfo* info, std::string* err);

}  // namespace xa
