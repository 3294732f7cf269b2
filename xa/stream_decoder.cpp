#include "xa/stream_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "xa/round_decoder.h"
#include "xa/stream_choice.h"

namespace xa {
namespace {

// The first round reads kDetectBytes before it knows the sector size.
static_assert(kMinRoundSectors * 2336 >= kDetectBytes, "the first round must fit a round");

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

// The file's bytes in rounds of whole sectors; what a round leaves of a sector
// moves to the front for the next.
class SectorRounds {
 public:
  // `buffer` holds BufferBytes(round_sectors).
  SectorRounds(ByteSource& in, size_t round_sectors, uint8_t* buffer)
      : in_(in),
        round_sectors_(round_sectors),
        buffer_bytes_(BufferBytes(round_sectors)),
        buffer_(buffer) {}

  static size_t BufferBytes(size_t round_sectors) {
    return std::max(kDetectBytes, round_sectors * kRawSectorSize);
  }

  // The first round, from which the container is told.
  bool Start(Layout* layout, std::string* err) {
    if (!ReadFull(in_, buffer_, kDetectBytes, &filled_, err)) return false;
    at_end_ = filled_ < kDetectBytes;
    if (!DetectContainer(buffer_, filled_, layout, err)) return false;
    layout_ = *layout;
    at_ = layout->first_sector;
    // A whole round from the start: a short file is then read and decoded in
    // one round, and written in one block.
    const size_t round = std::min(buffer_bytes_, at_ + round_sectors_ * layout_.sector_size);
    if (!at_end_ && filled_ < round) {
      size_t got = 0;
      if (!ReadFull(in_, buffer_ + filled_, round - filled_, &got, err)) return false;
      at_end_ = filled_ + got < round;
      filled_ += got;
    }
    return true;
  }
  size_t sectors() const { return (filled_ - at_) / layout_.sector_size; }
  // The round's ith sector; its subheader; the audio behind that.
  const uint8_t* sector(size_t i) const { return buffer_ + at_ + i * layout_.sector_size; }
  const uint8_t* subheader(size_t i) const { return sector(i) + layout_.subheader_offset; }
  // The bytes behind the round's whole sectors.
  size_t rest() const { return filled_ - at_ - sectors() * layout_.sector_size; }
  // Reads the next round; *more false at the end of the file.
  bool Next(bool* more, std::string* err) {
    const size_t rest_bytes = rest();
    *more = !at_end_;
    if (at_end_) return true;
    std::memmove(buffer_, buffer_ + filled_ - rest_bytes, rest_bytes);
    size_t got = 0;
    const size_t want = round_sectors_ * layout_.sector_size - rest_bytes;
    if (!ReadFull(in_, buffer_ + rest_bytes, want, &got, err)) return false;
    filled_ = rest_bytes + got;
    at_ = 0;
    at_end_ = got < want;
    return true;
  }

 private:
  ByteSource& in_;
  const size_t round_sectors_;
  const size_t buffer_bytes_;
  uint8_t* const buffer_;
  Layout layout_;
  size_t filled_ = 0, at_ = 0;
  bool at_end_ = false;
};

// The chosen stream's sectors of each round, decoded together, and what the
// others lose; the first audio sector begins the sink and sets up the decoder.
class StreamSectors {
 public:
  StreamSectors(size_t round_sectors, int decode_threads) : decode_threads_(decode_threads) {
    audio_.reserve(round_sectors);
  }

  // Sorts the round's sectors. False when the stream cannot be decoded or the
  // sink does not begin.
  bool Sort(const SectorRounds& rounds, PcmSink& out, StreamReport* report, std::string* err) {
    audio_.clear();
    for (size_t i = 0; i < rounds.sectors(); ++i) {
      const uint8_t* sub = rounds.subheader(i);
      const Subheader s = ReadSubheader(sub);
      const uint64_t index = report->sectors++;
      const StreamChoice::Verdict verdict = choice_.Take(s, index, err);
      if (verdict == StreamChoice::Verdict::kRefuse) return false;
      if (verdict == StreamChoice::Verdict::kFirst) {
        if (!out.Begin(choice_.format(), err)) return false;
        report->format = choice_.format();
        report->file = choice_.file();
        report->channel = choice_.channel();
        decoder_.reset(new RoundDecoder(choice_.format(), decode_threads_));
      }
      if (verdict == StreamChoice::Verdict::kSkip) {
        SkippedSector kind = ClassifySkipped(sub);
        if (kind == SkippedSector::kFiller && SubheaderIsZero(sub) &&
            SectorIsZero(rounds.sector(i), report->layout.sector_size))
          kind = SkippedSector::kZeroBytes;
        losses_.Skipped(kind, index, s);
        continue;
      }
      audio_.push_back(sub + kAudioOffsetAfterSubheader);
      ++report->stream_sectors;
    }
    return true;
  }

  // Decodes the round's audio sectors into `pcm`; returns the samples.
  size_t Decode(int16_t* pcm) { return decoder_->Decode(audio_.data(), audio_.size(), pcm); }
  bool any_audio() const { return !audio_.empty(); }
  const StreamChoice& choice() const { return choice_; }
  LossTally& losses() { return losses_; }

 private:
  const int decode_threads_;
  StreamChoice choice_;
  std::unique_ptr<RoundDecoder> decoder_;
  LossTally losses_;
  std::vector<const uint8_t*> audio_;
};

}  // namespace

uint8_t* StreamBuffers::Sectors(size_t bytes) {
  if (sector_bytes_ < bytes) {
    sectors_.reset(new uint8_t[bytes]);
    sector_bytes_ = bytes;
  }
  return sectors_.get();
}

int16_t* StreamBuffers::Samples(size_t count) {
  if (sample_count_ < count) {
    samples_.reset(new int16_t[count]);
    sample_count_ = count;
  }
  return samples_.get();
}

bool MemorySource::Read(void* buffer, size_t size, size_t* got, std::string*) {
  *got = std::min(size, size_ - at_);
  if (*got) std::memcpy(buffer, data_ + at_, *got);
  at_ += *got;
  return true;
}

bool DecodeStream(ByteSource& in, PcmSink& out, StreamReport* report, std::string* err,
                  const DecodeSettings& settings) {
  *report = StreamReport();
  const size_t round_sectors =
      std::min(std::max(settings.round_sectors, kMinRoundSectors), kMaxRoundSectors);
  StreamBuffers own;
  StreamBuffers& buffers = settings.buffers ? *settings.buffers : own;
  SectorRounds rounds(in, round_sectors, buffers.Sectors(SectorRounds::BufferBytes(round_sectors)));
  // Two PCM buffers in turn when the sink may still be writing the previous
  // one; else one, which halves the memory a short run touches.
  const size_t round_samples = round_sectors * kMaxSamplesPerSector;
  const size_t pcm_count = out.ReadsBehind() ? 2 : 1;
  int16_t* const pcm_buffers = buffers.Samples(pcm_count * round_samples);
  int16_t* pcm = pcm_buffers;
  // Declared after the buffers, so it runs before they go.
  struct Drain {
    PcmSink& sink;
    ~Drain() {
      std::string ignored;
      sink.Wait(&ignored);
    }
  } drain{out};

  if (!rounds.Start(&report->layout, err)) return false;
  StreamSectors stream(round_sectors, settings.decode_threads);
  for (bool more = true; more;) {
    if (!stream.Sort(rounds, out, report, err)) return false;
    if (stream.any_audio()) {
      const size_t pending = stream.Decode(pcm);
      if (!out.Write(pcm, pending, err)) return false;
      report->samples += pending;
      if (pcm_count == 2) pcm = pcm == pcm_buffers ? pcm + round_samples : pcm_buffers;
    }
    const size_t rest = rounds.rest();
    if (!rounds.Next(&more, err)) return false;
    if (!more && rest) stream.losses().Partial(report->sectors, rest, report->layout.sector_size);
    if (!more && !stream.choice().chosen()) {
      *err = report->sectors == 0
                 ? "no complete sector (" + std::to_string(rest) + " bytes after the header)"
                 : "no audio sectors among its " + std::to_string(report->sectors) +
                       " sectors (data, video or filler only)";
      return false;
    }
  }
  if (!out.Wait(err)) return false;
  if (stream.choice().emphasis())
    report->warnings.push_back("emphasis flag set: decoded without de-emphasis");
  report->losses = stream.losses().Losses();
  report->streams = 1 + stream.losses().other_streams();
  return true;
}

}  // namespace xa
