#include "xa/container.h"

#include <cstring>

#include "xa/little_endian.h"
#include "xa/sector.h"

namespace xa {
namespace {

const uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

bool HasSync(const uint8_t* head, size_t size, size_t at) {
  return at + sizeof kSync <= size && std::memcmp(head + at, kSync, sizeof kSync) == 0;
}

// A subheader in a 2336-byte sector: the copy agrees and at most one of
// video, audio and data is set.
bool PlausibleSubheader(const uint8_t* p) {
  if (std::memcmp(p, p + 4, 4) != 0) return false;
  const int types = !!(p[2] & kSubmodeVideo) + !!(p[2] & kSubmodeAudio) + !!(p[2] & kSubmodeData);
  return types <= 1;
}

// A sound group's 16 parameter bytes: 0..3 repeat 4..7 and 12..15 repeat
// 8..11 (for 8-bit audio all four quarters agree), bits 6..7 clear.
bool PlausibleSoundGroup(const uint8_t* p) {
  if (std::memcmp(p, p + 4, 4) != 0 || std::memcmp(p + 8, p + 12, 4) != 0) return false;
  for (int i = 4; i < 12; ++i)
    if (p[i] & 0xC0) return false;
  return true;
}

// Sound groups every 128 bytes from `at`, for up to 16 groups within `size`,
// and at least one of them not all zero.
bool SoundGroupsAt(const uint8_t* head, size_t size, size_t at, int groups) {
  bool any_nonzero = false;
  int seen = 0;
  for (int g = 0; g < groups && at + (g + 1) * kSoundGroupSize <= size; ++g, ++seen) {
    const uint8_t* p = head + at + g * kSoundGroupSize;
    if (!PlausibleSoundGroup(p)) return false;
    for (int i = 0; i < 16; ++i) any_nonzero |= p[i] != 0;
  }
  return seen > 0 && any_nonzero;
}

bool Refuse(std::string* err, const std::string& what) {
  *err = what;
  return false;
}

bool Raw(const uint8_t* head, size_t size, size_t at, Container c, Layout* layout,
         std::string* err) {
  if (at + 0x10 > size) return Refuse(err, "truncated inside the first sector header");
  const uint8_t mode = head[at + 0x0F];
  if (mode != 2) {
    return Refuse(
        err, "raw CD sectors of mode " + std::to_string(mode) + " (computer data): no XA audio");
  }
  *layout = Layout{c, at, kRawSectorSize, kRawSubheaderOffset};
  return true;
}

}  // namespace

const char* ContainerName(Container c) {
  switch (c) {
    case Container::kRiffCdxa:
      return "RIFF CDXA";
    case Container::kRaw2352:
      return "raw 2352-byte sectors";
    case Container::kMode2_2336:
      return "2336-byte sectors";
  }
  return "";
}

bool DetectContainer(const uint8_t* head, size_t size, Layout* layout, std::string* err) {
  if (size == 0) return Refuse(err, "empty file");
  if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0) {
    if (std::memcmp(head + 8, "CDXA", 4) != 0) {
      if (std::memcmp(head + 8, "WAVE", 4) == 0)
        return Refuse(err, "a WAV file (RIFF WAVE), not XA audio");
      return Refuse(err, "a RIFF file of form '" + std::string(head + 8, head + 12) +
                             "', not XA audio (RIFF CDXA)");
    }
    // The sizes in the header are often wrong; only the chunk layout is used,
    // and the usual fixed 44-byte header where the chunks make no sense.
    size_t data = 0;
    for (size_t at = 12; at + 8 <= size && at < kDetectBytes;) {
      if (std::memcmp(head + at, "data", 4) == 0) {
        data = at + 8;
        break;
      }
      const uint64_t next = at + 8 + static_cast<uint64_t>(Le32(head + at + 4));
      if (next > kDetectBytes) break;
      at = static_cast<size_t>(next + (next & 1));
    }
    if (HasSync(head, size, data)) return Raw(head, size, data, Container::kRiffCdxa, layout, err);
    if (HasSync(head, size, 44)) return Raw(head, size, 44, Container::kRiffCdxa, layout, err);
    if (size <= 44) return Refuse(err, "RIFF CDXA header without any sector");
    return Refuse(err, "RIFF CDXA file whose data holds no raw CD sectors");
  }
  if (HasSync(head, size, 0)) return Raw(head, size, 0, Container::kRaw2352, layout, err);

  // 2336-byte sectors: subheaders with matching copies in every sector seen,
  // at least one of them an audio, video or data sector. A file shorter than
  // one sector gets here too; the reader then reports the missing bytes.
  if (size >= 8) {
    bool all = true, typed = false;
    for (size_t at = 0; at + 8 <= size; at += kMode2SectorSize) {
      all &= PlausibleSubheader(head + at);
      typed |= (head[at + 2] & (kSubmodeVideo | kSubmodeAudio | kSubmodeData)) != 0;
    }
    if (all && typed) {
      *layout = Layout{Container::kMode2_2336, 0, kMode2SectorSize, 0};
      return true;
    }
  }

  // Sound groups right at the start: sectors without their subheaders. A
  // 2324-byte sector holds 18 groups and 20 spare bytes, so its successor's
  // groups begin at 2324; a 2048-byte copy runs on in steps of 128.
  if (SoundGroupsAt(head, size, 0, 16)) {
    const char* lost =
        ": the subheaders that say mono or stereo, sample rate and sample size are lost, so it "
        "cannot be decoded; copy the file again from a raw (2352-byte) disc image";
    if (SoundGroupsAt(head, size, kForm2UserSize, 16))
      return Refuse(err,
                    std::string("XA audio in 2324-byte sectors (Form 2 user data only)") + lost);
    if (size > kForm2UserSize + kSoundGroupSize && !SoundGroupsAt(head, size, kIsoSectorSize, 4))
      return Refuse(err, "not an XA file (no CD sector headers or subheaders found)");
    return Refuse(err, std::string("XA audio in 2048-byte sectors (an ISO-style copy, which also "
                                   "drops 2 of every 18 sound groups)") +
                           lost);
  }
  return Refuse(err, "not an XA file (no CD sector headers or subheaders found)");
}

}  // namespace xa
