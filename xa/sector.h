// CD-ROM XA sectors as our files hold them: the 8-byte subheader (stored twice)
// and the 2304 audio bytes of 18 sound groups that follow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace xa {

constexpr size_t kRawSectorSize = 2352;    // sync, address, mode, subheader, data, EDC
constexpr size_t kMode2SectorSize = 2336;  // the raw sector without sync and address
constexpr size_t kIsoSectorSize = 2048;    // an ISO-style copy: no subheader, 16 groups
constexpr size_t kForm2UserSize = 2324;    // Form 2 user data: no subheader
constexpr size_t kRawSubheaderOffset = 0x10;
constexpr size_t kSoundGroupSize = 128;
constexpr size_t kGroupsPerSector = 18;
constexpr size_t kAudioBytes = kSoundGroupSize * kGroupsPerSector;  // 2304
// Audio bytes follow the subheader and its copy.
constexpr size_t kAudioOffsetAfterSubheader = 8;
// Samples per sector over all channels: 4-bit 4032, 8-bit 2016.
constexpr size_t kMaxSamplesPerSector = 4032;

// Submode bits.
enum : uint8_t {
  kSubmodeEndOfRecord = 0x01,
  kSubmodeVideo = 0x02,
  kSubmodeAudio = 0x04,
  kSubmodeData = 0x08,
  kSubmodeTrigger = 0x10,
  kSubmodeForm2 = 0x20,
  kSubmodeRealTime = 0x40,
  kSubmodeEndOfFile = 0x80,
};

struct Subheader {
  uint8_t file;
  uint8_t channel;
  uint8_t submode;
  uint8_t coding;
};

// The first copy; real rips carry damaged second copies, and the first wins.
inline Subheader ReadSubheader(const uint8_t* p) { return Subheader{p[0], p[1], p[2], p[3]}; }

// An audio sector of some stream: audio bit set, video and data clear, and a
// channel number a player can select (fillers use 0xFF).
inline bool IsAudioSector(const Subheader& s) {
  return (s.submode & (kSubmodeAudio | kSubmodeVideo | kSubmodeData)) == kSubmodeAudio &&
         s.channel < 32;
}

// What an audio sector's coding-info byte says.
struct AudioFormat {
  int channels = 0;     // 1 or 2
  int sample_rate = 0;  // 37800 or 18900
  int bits = 0;         // 4 or 8
  bool emphasis = false;

  size_t SamplesPerSector() const { return bits == 4 ? 4032 : 2016; }
  bool SameLayout(const AudioFormat& o) const {
    return channels == o.channels && sample_rate == o.sample_rate && bits == o.bits;
  }
};

// False with a reason when a field holds a reserved value.
bool ParseCodingInfo(uint8_t coding, AudioFormat* format, std::string* err);

// "stereo 37800 Hz 4-bit"
std::string Describe(const AudioFormat& format);

}  // namespace xa
