/*
 * Judges each subheader against the stream that the first audio sector fixed, so sectors must be
 * passed in file order.
 */
#include "xa/stream_choice.h"

namespace xa {

StreamChoice::Verdict StreamChoice::Take(const Subheader& s, uint64_t index, std::string* err) {
  if (!IsAudioSector(s)) return Verdict::kSkip;
  Verdict verdict = Verdict::kDecode;
  if (!chosen_) {
    if (!ParseCodingInfo(s.coding, &format_, err)) return Verdict::kRefuse;
    chosen_ = true;
    file_ = s.file;
    channel_ = s.channel;
    coding_ = s.coding;
    verdict = Verdict::kFirst;
  } else if (s.file != file_ || s.channel != channel_) {
    return Verdict::kSkip;
  } else if (s.coding != coding_) {
    // Emphasis alone may come and go; it changes no sample.
    AudioFormat format;
    // coding_ keeps the first sector's byte, so a later layout is compared with the first one, not
    // with its neighbour's.
    const bool parsed = ParseCodingInfo(s.coding, &format, err);
    if (!parsed || !format.SameLayout(format_)) {
      if (parsed)
        *err = "the stream's format changes in sector " + std::to_string(index) + " from " +
               Describe(format_) + " to " + Describe(format);
      else
        *err += " in sector " + std::to_string(index);
      return Verdict::kRefuse;
    }
  }
  // Skipped and refused sectors have returned by now; one flagged sector of the stream is enough
  // to keep this set.
  emphasis_ |= (s.coding & 0x40) != 0;
  return verdict;
}

}  // namespace xa
