/*
 * Walks a file sector by sector and tells what its decode would give, reading just eight subheader
 * bytes of most sectors. ReadStreamInfo fetches the size, opens the file and passes both to Scan.
 * Scan detects the layout, lets the first audio sector fix the stream, counts the sectors that
 * match it and hands the others to a LossTally. The counts and losses enter StreamInfo after the
 * walk.
 */
#include "xa/stream_info.h"

#include <memory>

#include "platform/os.h"
#include "xa/container.h"

namespace xa {
namespace {

bool Scan(os::File* file, uint64_t size, StreamInfo* info, std::string* err) {
  // This buffer is used again below for a whole sector, so kDetectBytes must not be smaller than
  // the layout's sector_size.
  std::unique_ptr<uint8_t[]> head(new uint8_t[kDetectBytes]);
  size_t got = 0;
  if (!os::CurrentOs().ReadAt(file, 0, head.get(), kDetectBytes, &got, err)) return false;
  Layout layout;
  if (!DetectContainer(head.get(), got, &layout, err)) return false;
  LossTally losses;
  uint8_t stream_coding = 0;
  bool chosen = false;
  uint64_t stream_sectors = 0, sector = 0;
  for (uint64_t at = layout.first_sector; at + layout.sector_size <= size;
       at += layout.sector_size, ++sector) {
    uint8_t bytes[8];
    if (!os::CurrentOs().ReadAt(file, at + layout.subheader_offset, bytes, sizeof bytes, &got, err))
      return false;
    if (got < sizeof bytes) break;  // shorter than it was a moment ago
    const Subheader s = ReadSubheader(bytes);
    const bool other = chosen && (s.file != info->file || s.channel != info->channel);
    if (!IsAudioSector(s) || other) {
      SkippedSector kind = ClassifySkipped(bytes);
      if (kind == SkippedSector::kFiller && SubheaderIsZero(bytes)) {
        // Only the whole sector tells a filler from bytes not written yet.
        if (!os::CurrentOs().ReadAt(file, at, head.get(), layout.sector_size, &got, err))
          return false;
        if (got < layout.sector_size) break;
        if (SectorIsZero(head.get(), layout.sector_size)) kind = SkippedSector::kZeroBytes;
      }
      losses.Skipped(kind, sector, s);
      continue;
    }
    if (!chosen) {
      if (!ParseCodingInfo(s.coding, &info->format, err)) return false;
      info->file = s.file;
      info->channel = s.channel;
      stream_coding = s.coding;
      chosen = true;
    } else if (s.coding != stream_coding) {
      // Another coding byte is no refusal in itself: the sector still counts when its parsed
      // format has the same layout as the first one.
      AudioFormat format;
      if (!ParseCodingInfo(s.coding, &format, err)) return false;
      if (!format.SameLayout(info->format)) {
        *err = "the stream's format changes in sector " + std::to_string(sector);
        return false;
      }
    }
    ++stream_sectors;
  }
  if (!chosen) {
    *err = "no audio sectors";
    return false;
  }
  // This cannot wrap, since a chosen stream means at least one complete sector fitted into size.
  // With raw sectors from offset 0, 12760 bytes give sector 5 and a rest of 1000.
  const uint64_t rest = size - layout.first_sector - sector * layout.sector_size;
  // After an early break for a short read the rest spans a full sector or more, and no partial
  // sector is told.
  if (rest && rest < layout.sector_size)
    losses.Partial(sector, static_cast<size_t>(rest), layout.sector_size);
  info->streams = 1 + losses.other_streams();
  info->samples = stream_sectors * info->format.SamplesPerSector();
  info->losses = losses.Losses();
  return true;
}

}  // namespace

bool ReadStreamInfo(const char* path, StreamInfo* info, std::string* err) {
  *info = StreamInfo();
  os::Os& sys = os::CurrentOs();
  os::EntryStatus status;
  if (!sys.GetStatus(path, &status, err)) return false;
  os::File* file = sys.OpenRead(path, err);
  if (!file) return false;
  // Scan's reasons lack the path, so they are collected here and prefixed below; errors of
  // GetStatus and OpenRead reach the caller as they are.
  std::string why;
  bool ok = Scan(file, status.size, info, &why);
  sys.Close(file, nullptr);
  if (!ok) *err = std::string(path) + ": " + why;
  return ok;
}

}  // namespace xa
