/*
 * Turns the outcome of xa::CheckExactDecode into a yes or no and, for a no, a Reason that names
 * the WAV file without its folder. Both public functions run the same check and differ in what
 * they accept: WavIsExactDecode wants an exact verdict, while WavIsAbsentOrOurs is content with
 * equal bytes or no WAV file at all.
 */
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
  const auto wav = [&](Problem p) { return Reason(p, Subject::kWav, wav_name); };
  Reason why;
  switch (c.verdict) {
    case Verdict::kExact:
      break;
    case Verdict::kNoWav:
      return wav(Problem::kNotThere);
    case Verdict::kWavNotAFile:
      return Reason::NotPlain(Subject::kWav, EntryType::kOther, wav_name);
    case Verdict::kWavUnqueried:
      // The system's text is added to a reason that still names the WAV file, so a failed query is
      // not mistaken for a missing file.
      why = wav(Problem::kUnqueried);
      why.system = c.system;
      return why;
    case Verdict::kWavUnreadable:
      return Reason::System(c.system);
    case Verdict::kWavEmpty:
      return wav(Problem::kEmpty);
    case Verdict::kNotWav:
      return wav(Problem::kNotWav);
    case Verdict::kXaUnreadable:
      why = Reason(Problem::kUndecodable, Subject::kXa);
      why.detail = c.detail;
      return why;
    case Verdict::kManyStreams:
      why = wav(Problem::kManyStreams);
      why.streams = c.streams;
      return why;
    case Verdict::kLost:
      why = Reason(Problem::kDecodeLoses, Subject::kXa);
      why.sector = c.loss.sector;
      why.detail = c.loss.what;
      return why;
    case Verdict::kHeaderDiffers:
      return wav(Problem::kLayoutDiffers);
    case Verdict::kFormatDiffers:
      why = wav(Problem::kFormatDiffers);
      why.wav = {c.wav_channels, c.wav_rate, 16};
      why.xa = {c.format.channels, c.format.sample_rate, c.format.bits};
      return why;
    case Verdict::kSizesDisagree:
      why = wav(Problem::kSizeDisagrees);
      why.header_bytes = c.header_bytes;
      why.file_bytes = c.wav_bytes;
      return why;
    case Verdict::kLengthDiffers:
      why = wav(Problem::kLengthDiffers);
      // Lengths are compared in frames, one sample for each channel: a WAV file left from a longer
      // XA file may show 12096 against 4032.
      why.wav_samples = c.wav_frames;
      why.xa_samples = c.frames;
      return why;
    case Verdict::kSamplesDiffer:
      why = wav(Problem::kSamplesDiffer);
      // Also a frame, counted from 0. In a 16-bit stereo file of 4032 frames whose samples end the
      // file, the last four bytes are frame 4031, so a change seven bytes from the end is reported
      // as 4030.
      why.first_sample = c.frame;
      return why;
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
  // Equal bytes are enough here whatever the verdict, since writing the same content again
  // destroys nothing.
  if (check.same_bytes || check.verdict == xa::ExactCheck::Verdict::kNoWav) return true;
  *why = ReasonForVerdict(check, BaseName(wav_path));
  return false;
}
