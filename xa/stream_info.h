// What the decoder will make of an XA file, told from its sector headers (the
// audio is read only of a sector whose subheader is all zero, to tell a filler
// from bytes not written yet): the stream it writes, its format and sample
// count, how many audio streams the file holds, and what its decode loses. A
// WAV file can be checked against it without decoding again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xa/sector.h"
#include "xa/sector_losses.h"

namespace xa {

struct StreamInfo {
  AudioFormat format;  // of the stream the decoder writes
  int file = 0;        // that stream's file and channel number
  int channel = 0;
  int streams = 0;           // audio streams in the file, by file and channel number
  uint64_t samples = 0;      // the samples the decoder writes, over all channels
  std::vector<Loss> losses;  // as the decoder's report tells them
};

// Reads the container's start and then each complete sector's subheader, by
// the decoder's own rules (the first audio sector chooses the stream; a partial
// last sector is dropped; the rest is decoded, a filler or a loss). False with a reason naming the
// path when the file cannot be read or the decoder would refuse it.
bool ReadStreamInfo(const char* path, StreamInfo* info, std::string* err);

}  // namespace xa
