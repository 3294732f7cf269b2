#include "decode/wav_check.h"

#include <string>

#include "common/path.h"
#include "platform/os.h"
#include "xa/exact_decode.h"

namespace {

std::string BaseName(const char* path) {
  return std::string(path + FolderPrefixLength(path, os::kSeparator));
}

// Why the check found the WAV file named `wav_name` not to be the exact decode.
Reason ReasonForVerdict(const xa::ExactCheck& c, const std::string& wav_name) {
  using Verdict = xa::ExactCheck::Verdict;
  const auto n = [](int v) { return static_cast<uint64_t>(v); };
  Reason why;
  switch (c.verdict) {
    case Verdict::kExact:
      break;
    case Verdict::kNoWav:
      return Reason(ReasonKind::kNoWav, wav_name);
    case Verdict::kWavNotAFile:
      return Reason(ReasonKind::kWavNotAFile, wav_name);
    case Verdict::kWavUnqueried:
      why = Reason(ReasonKind::kWavUnqueried, wav_name);
      why.system = c.system;
      return why;
    case Verdict::kWavUnreadable:
      return Reason::System(c.system);
    case Verdict::kWavEmpty:
      return Reason(ReasonKind::kWavEmpty, wav_name);
    case Verdict::kNotWav:
      return Reason(ReasonKind::kNotWav, wav_name);
    case Verdict::kXaUnreadable:
      why = Reason(ReasonKind::kXaUnreadable);
      why.detail = c.detail;
      return why;
    case Verdict::kManyStreams:
      return Reason(ReasonKind::kManyStreams, wav_name, {n(c.streams)});
    case Verdict::kLost:
      why = Reason(ReasonKind::kDecodeLoses, "", {c.loss.sector});
      why.detail = c.loss.what;
      return why;
    case Verdict::kHeaderDiffers:
      return Reason(ReasonKind::kWavHeaderDiffers, wav_name);
    case Verdict::kFormatDiffers:
      return Reason(ReasonKind::kWavFormatDiffers, wav_name,
                    {n(c.wav_channels), n(c.wav_rate), n(c.format.channels),
                     n(c.format.sample_rate), n(c.format.bits)});
    case Verdict::kSizesDisagree:
      return Reason(ReasonKind::kWavHeaderDisagrees, wav_name, {c.header_bytes, c.wav_bytes});
    case Verdict::kLengthDiffers:
      return Reason(ReasonKind::kWavLengthDiffers, wav_name, {c.wav_frames, c.frames});
    case Verdict::kSamplesDiffer:
      return Reason(ReasonKind::kWavSamplesDiffer, wav_name, {c.frame});
  }
  return why;
}

}  // namespace

bool WavIsExactDecode(const char* xa_path, const char* wav_path, Reason* why) {
  const xa::ExactCheck check = xa::CheckExactDecode(xa_path, wav_path);
  if (check.exact()) return true;
  *why = ReasonForVerdict(check, BaseName(wav_path));
  return false;
}

bool WavIsAbsentOrOurs(const char* xa_path, const char* wav_path, Reason* why) {
  const xa::ExactCheck check = xa::CheckExactDecode(xa_path, wav_path);
  if (check.same_bytes || check.verdict == xa::ExactCheck::Verdict::kNoWav) return true;
  *why = ReasonForVerdict(check, BaseName(wav_path));
  return false;
}
