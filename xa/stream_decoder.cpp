#include "xa/stream_decoder.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <memory>

#include "xa/adpcm.h"

namespace xa {
namespace {

// Sectors read and decoded per round: large enough that the hand-overs to the
// writing thread are rare (each wakes a thread, which costs far more than a
// write call on a virtual machine), small enough that the two PCM buffers stay
// at 2 MB.
constexpr size_t kChunkSectors = 128;

// Fills `buffer` unless the end comes first.
bool ReadFull(ByteSource& in, uint8_t* buffer, size_t size, size_t* got, std::string* err) {
  *got = 0;
  while (*got < size) {
    size_t n = 0;
    if (!in.Read(buffer + *got, size - *got, &n, err)) return false;
    if (n == 0) break;
    *got += n;
  }
  return true;
}

std::string StreamName(int file, int channel) {
  return "file " + std::to_string(file) + " channel " + std::to_string(channel);
}

// Audio streams met besides the chosen one, by file and channel number.
class OtherStreams {
 public:
  void Add(int file, int channel) {
    size_t k = static_cast<size_t>(file) * 32 + static_cast<size_t>(channel);
    if (!seen_[k]) ++count_;
    seen_[k] = true;
  }
  // How many streams there are, which one was written and which were not.
  std::string Warning(int file, int channel) const {
    std::string text = std::to_string(count_ + 1) + " audio streams: wrote " +
                       StreamName(file, channel) + ", skipped";
    int listed = 0;
    for (size_t k = 0; k < seen_.size() && listed < 8; ++k) {
      if (!seen_[k]) continue;
      text += std::string(listed ? ", " : " ") +
              StreamName(static_cast<int>(k / 32), static_cast<int>(k % 32));
      ++listed;
    }
    if (count_ > listed) text += ", ...";
    return text;
  }
  int count() const { return count_; }

 private:
  std::bitset<256 * 32> seen_;
  int count_ = 0;
};

}  // namespace

bool MemorySource::Read(void* buffer, size_t size, size_t* got, std::string*) {
  *got = std::min(size, size_ - at_);
  if (*got) std::memcpy(buffer, data_ + at_, *got);
  at_ += *got;
  return true;
}

bool DecodeStream(ByteSource& in, PcmSink& out, StreamReport* report, std::string* err) {
  *report = StreamReport();
  const size_t capacity = std::max(kDetectBytes, kChunkSectors * kRawSectorSize);
  std::unique_ptr<uint8_t[]> input(new uint8_t[capacity]);
  // Two PCM buffers in turn: the sink may still be writing the previous one.
  std::unique_ptr<int16_t[]> pcm_buffers(new int16_t[2 * kChunkSectors * kMaxSamplesPerSector]);
  int16_t* pcm = pcm_buffers.get();
  // Declared after the buffers, so it runs before they go.
  struct Drain {
    PcmSink& sink;
    ~Drain() { sink.Wait(nullptr); }
  } drain{out};

  size_t filled = 0;
  if (!ReadFull(in, input.get(), kDetectBytes, &filled, err)) return false;
  Layout& layout = report->layout;
  if (!DetectContainer(input.get(), filled, &layout, err)) return false;

  std::unique_ptr<AdpcmDecoder> decoder;
  uint8_t stream_coding = 0;
  OtherStreams others;
  bool emphasis = false, at_end = filled < kDetectBytes;
  size_t at = layout.first_sector;
  uint64_t non_audio = 0;

  for (;;) {
    // Whole sectors of this round, then the remainder moves to the front.
    const size_t sectors = (filled - at) / layout.sector_size;
    size_t pending = 0;
    for (size_t i = 0; i < sectors; ++i, at += layout.sector_size) {
      const uint8_t* sub = input.get() + at + layout.subheader_offset;
      const Subheader s = ReadSubheader(sub);
      ++report->sectors;
      if (!IsAudioSector(s)) {
        ++non_audio;
        continue;
      }
      if (!decoder) {
        AudioFormat format;
        if (!ParseCodingInfo(s.coding, &format, err)) return false;
        if (!out.Begin(format, err)) return false;
        report->format = format;
        report->file = s.file;
        report->channel = s.channel;
        stream_coding = s.coding;
        decoder.reset(new AdpcmDecoder(format));
      } else if (s.file != report->file || s.channel != report->channel) {
        others.Add(s.file, s.channel);
        continue;
      } else if (s.coding != stream_coding) {
        AudioFormat format;
        if (!ParseCodingInfo(s.coding, &format, err) || !format.SameLayout(report->format)) {
          if (err && format.channels)
            *err = "the stream's format changes in sector " + std::to_string(report->sectors - 1) +
                   " from " + Describe(report->format) + " to " + Describe(format);
          else if (err)
            *err += " in sector " + std::to_string(report->sectors - 1);
          return false;
        }
        // Emphasis alone may come and go; it changes no sample.
      }
      emphasis |= (s.coding & 0x40) != 0;
      pending += decoder->DecodeSector(sub + kAudioOffsetAfterSubheader, pcm + pending);
      ++report->stream_sectors;
    }
    if (pending) {
      if (!out.Write(pcm, pending, err)) return false;
      report->samples += pending;
      pcm =
          pcm == pcm_buffers.get() ? pcm + kChunkSectors * kMaxSamplesPerSector : pcm_buffers.get();
    }
    const size_t rest = filled - at;
    if (at_end) {
      if (rest)
        report->warnings.push_back("the last sector is incomplete (" + std::to_string(rest) +
                                   " of " + std::to_string(layout.sector_size) +
                                   " bytes): dropped");
      break;
    }
    std::memmove(input.get(), input.get() + at, rest);
    size_t got = 0;
    const size_t want = kChunkSectors * layout.sector_size - rest;
    if (!ReadFull(in, input.get() + rest, want, &got, err)) return false;
    filled = rest + got;
    at = 0;
    at_end = got < want;
  }

  if (!decoder) {
    if (err) {
      *err = report->sectors == 0
                 ? "no complete sector (" + std::to_string(filled - layout.first_sector) +
                       " bytes after the header)"
                 : "no audio sectors among its " + std::to_string(report->sectors) +
                       " sectors (data, video or filler only)";
    }
    return false;
  }
  if (!out.Wait(err)) return false;
  if (others.count()) report->warnings.push_back(others.Warning(report->file, report->channel));
  if (emphasis) report->warnings.push_back("emphasis flag set: decoded without de-emphasis");
  return true;
}

}  // namespace xa
