// Whether a WAV file holds exactly what our decoder writes of an XA file as it
// is now: the XA file is decoded again, and each round of samples is compared
// with the WAV file's bytes at its place as they are read, in constant memory.
// Only what this decoder writes passes: the 44-byte header of wav_header.h
// with the decode's format and sizes, then the samples, and not a byte more.
// All file calls go through os::CurrentOs().
#pragma once

#include <cstdint>
#include <string>

#include "xa/sector.h"
#include "xa/stream_decoder.h"

namespace xa {

struct ExactCheck {
  enum class Verdict {
    kExact,          // the decoder's very output, and the decode lost nothing
    kNoWav,          // nothing bears the WAV file's name
    kWavNotAFile,    // a folder, link, device or other entry bears it
    kWavUnqueried,   // it could not be looked at: system
    kWavUnreadable,  // a call on it failed: system
    kWavEmpty,       //
    kNotWav,         // no RIFF/WAVE file
    kXaUnreadable,   // the XA file could not be read or decoded: detail
    kManyStreams,    // the XA file holds `streams` audio streams, of which one is decoded
    kLost,           // the decode lost something: `loss` is the first
    kHeaderDiffers,  // a WAV file laid out otherwise than ours (other chunks, not 16-bit PCM)
    kFormatDiffers,  // ours but for the channels or rate: wav_channels, wav_rate
    kSizesDisagree,  // its header's sizes are not the file's: header_bytes
    kLengthDiffers,  // it holds wav_frames samples per channel, the decode `frames`
    kSamplesDiffer,  // the first other sample is at `frame` (per channel), `channel` (from 0)
  };
  Verdict verdict = Verdict::kExact;
  // The WAV file holds exactly what the decoder writes of the XA file, even
  // where the verdict is kManyStreams or kLost: an earlier run's output.
  bool same_bytes = false;
  std::string system;   // kWavUnqueried, kWavUnreadable: the platform's line
  std::string detail;   // kXaUnreadable: the system's line or the decoder's reason, with the path
  Loss loss;            // kLost
  int streams = 0;      // audio streams of the XA file
  AudioFormat format;   // the decode's
  uint64_t frames = 0;  // samples per channel of the decode
  uint64_t wav_bytes = 0;
  int wav_channels = 0, wav_rate = 0;
  uint64_t header_bytes = 0;  // the file size its header gives
  uint64_t wav_frames = 0;    // samples per channel the WAV file's size leaves room for
  uint64_t frame = 0;
  int channel = 0;

  bool exact() const { return verdict == Verdict::kExact; }
};

// Checks the WAV file at `wav_path` (the entry itself: a link is no WAV file
// of ours) against the XA file at `xa_path`. What is wrong with the WAV file
// as a file comes first, then what is wrong with the XA file or its decode,
// then how the two differ.
ExactCheck CheckExactDecode(const char* xa_path, const char* wav_path);

}  // namespace xa
