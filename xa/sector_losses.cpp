/*
 * Sorts the sectors a decode passes over into kinds and turns the tally into report lines.
 * ClassifySkipped judges both subheader copies; the caller then tells zero bytes from fillers and
 * hands the kind to Skipped, which keeps one run per kind and marks other streams in a bitset.
 * Losses reads that state without changing it, so its result is complete only after the last
 * Skipped or Partial.
 */
#include "xa/sector_losses.h"

#include <algorithm>
#include <cstring>

namespace xa {
namespace {

// What one subheader copy says the sector is.
enum class Says { kFiller, kAudio, kVideo, kData, kNoKnownType };

Says WhatItSays(const uint8_t* copy) {
  const Subheader s = ReadSubheader(copy);
  const int types = s.submode & (kSubmodeAudio | kSubmodeVideo | kSubmodeData);
  // Channel 0xFF is tested before the audio bit, so an audio sector on 0xFF is a filler, while one
  // on channel 40 ends as kNoKnownType.
  if (types == 0 || s.channel == 0xFF) return Says::kFiller;
  if (IsAudioSector(s)) return Says::kAudio;
  if (types == kSubmodeAudio) return Says::kNoKnownType;  // a channel no player selects
  if (types == kSubmodeVideo) return Says::kVideo;
  if (types == kSubmodeData) return Says::kData;
  return Says::kNoKnownType;
}

std::string StreamName(size_t key) {
  return "file " + std::to_string(key / 32) + " channel " + std::to_string(key % 32);
}

// "sector 7: a data sector" or "sectors 7 to 40: 12 data sectors".
std::string Where(uint64_t first, uint64_t last, uint64_t count, const char* one,
                  const char* many) {
  if (count == 1) return "sector " + std::to_string(first) + ": " + one;
  return "sectors " + std::to_string(first) + " to " + std::to_string(last) + ": " +
         std::to_string(count) + " " + many;
}

}  // namespace

SkippedSector ClassifySkipped(const uint8_t* subheader) {
  const Says first = WhatItSays(subheader), second = WhatItSays(subheader + 4);
  // Both copies must say filler, but they need not match byte for byte: this test comes before the
  // comparison, so fillers that differ only in, say, the file number do not count as damaged.
  if (first == Says::kFiller && second == Says::kFiller) return SkippedSector::kFiller;
  // One copy says there is something: a damaged copy, or a damaged filler.
  if (std::memcmp(subheader, subheader + 4, 4) != 0) return SkippedSector::kDamagedSubheader;
  // The copies are equal from here on, so the first speaks for both, and the default case never
  // sees a filler.
  switch (first) {
    case Says::kAudio:
      return SkippedSector::kOtherStream;
    case Says::kVideo:
      return SkippedSector::kVideo;
    case Says::kData:
      return SkippedSector::kData;
    default:
      return SkippedSector::kNoKnownType;
  }
}

bool SubheaderIsZero(const uint8_t* subheader) { return SectorIsZero(subheader, 8); }

bool SectorIsZero(const uint8_t* sector, size_t size) {
  return std::all_of(sector, sector + size, [](uint8_t b) { return b == 0; });
}

void LossTally::Skipped(SkippedSector kind, uint64_t index, const Subheader& first_copy) {
  // Streams are counted by the first copy whatever the kind, so a sector with a damaged subheader
  // can add one too.
  if (IsAudioSector(first_copy)) {
    // IsAudioSector keeps the channel below 32, so keys never collide and the largest, 255 * 32 +
    // 31 = 8191, fits the bitset; StreamName undoes the packing.
    const size_t key = static_cast<size_t>(first_copy.file) * 32 + first_copy.channel;
    if (!other_seen_[key]) ++other_count_;
    other_seen_[key] = true;
  }
  if (kind == SkippedSector::kFiller) return;
  Run& run = runs_[static_cast<int>(kind)];
  if (run.count++ == 0) run.first = index;
  run.last = index;
}

void LossTally::Partial(uint64_t index, size_t bytes, size_t sector_size) {
  partial_ = true;
  partial_index_ = index;
  partial_bytes_ = bytes;
  sector_size_ = sector_size;
}

std::vector<Loss> LossTally::Losses() const {
  std::vector<Loss> losses;
  for (int k = 0; k < kKinds; ++k) {
    const Run& r = runs_[k];
    if (r.count == 0) continue;
    std::string what;
    switch (static_cast<SkippedSector>(k)) {
      // Skipped never counts fillers, so their run stays empty and the count check above passes
      // over it.
      case SkippedSector::kFiller:
        break;
      case SkippedSector::kDamagedSubheader:
        what = Where(r.first, r.last, r.count, "a damaged subheader (its two copies disagree)",
                     "sectors with damaged subheaders (their two copies disagree)");
        break;
      case SkippedSector::kOtherStream: {
        what = Where(r.first, r.last, r.count, "audio of another stream",
                     "sectors of other audio streams");
        std::string names;
        int listed = 0;
        for (size_t key = 0; key < other_seen_.size() && listed < 8; ++key) {
          if (!other_seen_[key]) continue;
          names += (listed++ ? ", " : "") + StreamName(key);
        }
        // With ten other streams, eight are named in key order and the ellipsis stands for the
        // remaining two.
        if (other_count_ > listed) names += ", ...";
        what += " (" + names + ")";
        break;
      }
      case SkippedSector::kVideo:
        what = Where(r.first, r.last, r.count, "a video sector", "video sectors");
        break;
      case SkippedSector::kData:
        what = Where(r.first, r.last, r.count, "a data sector", "data sectors");
        break;
      case SkippedSector::kNoKnownType:
        what = Where(r.first, r.last, r.count, "a sector of no type a player reads",
                     "sectors of no type a player reads");
        break;
      case SkippedSector::kZeroBytes:
        what = Where(r.first, r.last, r.count, "zero bytes only (not written yet?)",
                     "sectors of zero bytes only (not written yet?)");
        break;
    }
    losses.push_back(Loss{r.first, r.count, what + ", skipped"});
  }
  if (partial_) {
    losses.push_back(Loss{partial_index_, 1,
                          "sector " + std::to_string(partial_index_) + ": incomplete (" +
                              std::to_string(partial_bytes_) + " of " +
                              std::to_string(sector_size_) + " bytes), dropped"});
  }
  // The lines were built in enum order; a video run from sector 2 now moves ahead of damage first
  // met in sector 9.
  std::stable_sort(losses.begin(), losses.end(),
                   [](const Loss& a, const Loss& b) { return a.sector < b.sector; });
  return losses;
}

}  // namespace xa
