#include "common/reason.h"

namespace {

std::string N(const Reason& r, size_t i) { return std::to_string(r.number(i)); }

}  // namespace

std::string ReasonText(const Reason& r) {
  const std::string& p = r.path;
  switch (r.kind) {
    case ReasonKind::kNone:
    case ReasonKind::kCount:
      break;
    case ReasonKind::kSystem:
      return r.system;
    case ReasonKind::kBackupNameIsSongName:
      return "the song file name ends in \"_\", so its backup copy would bear the same name";
    case ReasonKind::kSongFileIsLink:
      return p + " is a link, which is not followed";
    case ReasonKind::kSongFileIsFolder:
      return p + " is a folder";
    case ReasonKind::kSongFileNotPlain:
      return p + " is no plain file";
    case ReasonKind::kBackupIsLink:
      return "the backup copy " + p + " exists already (a link)";
    case ReasonKind::kBackupExists:
      return "the backup copy " + p + " exists already";
    case ReasonKind::kNoFolderInPath:
      return "no folder in the song file path " + p;
    case ReasonKind::kTemporaryPathTooLong:
      return "the path of a temporary file beside " + p + " would be too long";
    case ReasonKind::kNoFreeTemporaryName:
      return "no free name for a temporary file beside " + p;
    case ReasonKind::kBackupLostReadOnly:
      return "the backup copy could not keep the read-only attribute: " + r.system;
    case ReasonKind::kWavNameTooLong:
      return "the decoder could not make " + p + ": the name has " + N(r, 0) + " bytes, at most " +
             N(r, 1) + " fit";
    case ReasonKind::kDecoderCommandTooLong:
      return "its command line would be too long for " + p;
    case ReasonKind::kDecoderStatus:
      return "it ended with status " + N(r, 0);
    case ReasonKind::kXaIsLink:
      return "a link";
    case ReasonKind::kXaReadOnly:
      return "read-only";
    case ReasonKind::kNoWavName:
      return "no WAV name for it";
    case ReasonKind::kPathTooLong:
      return "path too long";
    case ReasonKind::kWavShared:
      return "another XA file of the folder decodes to " + p;
    case ReasonKind::kStillNamed:
      return "a song file still names it";
    case ReasonKind::kNoWav:
      return "no " + p;
    case ReasonKind::kWavUnqueried:
      return "cannot look at " + p + ": " + r.system;
    case ReasonKind::kWavNotAFile:
      return p + " is no file";
    case ReasonKind::kWavEmpty:
      return p + " is empty";
    case ReasonKind::kXaUnreadable:
      return "cannot tell what it decodes to: " + r.detail;
    case ReasonKind::kManyStreams:
      return "it holds " + N(r, 0) + " audio streams, of which " + p + " has one alone";
    case ReasonKind::kNotWav:
      return p + " is no WAV file";
    case ReasonKind::kWavHeaderDisagrees:
      return p + " is incomplete: its header says " + N(r, 0) + " bytes, the file has " + N(r, 1);
    case ReasonKind::kWavDataCut:
      return p + " is incomplete: its data end " + N(r, 0) + " bytes behind the file's end";
    case ReasonKind::kNotPcm16:
      return p + " is no WAV file of 16-bit PCM";
    case ReasonKind::kWavFormatDiffers:
      return p + " has " + N(r, 0) + " channels at " + N(r, 1) + " Hz, the XA file " +
             (r.number(2) == 2 ? "stereo " : "mono ") + N(r, 3) + " Hz " + N(r, 4) + "-bit";
    case ReasonKind::kWavLengthDiffers:
      return p + " holds " + N(r, 0) + " samples, the XA file " + N(r, 1);
    case ReasonKind::kFolderSearchStopped:
      return "the folder's search stopped";
    case ReasonKind::kSongFileNotConverted:
      return "a song file of the folder was not converted";
    case ReasonKind::kDecoderFailed:
      return "the decoder failed";
    case ReasonKind::kSearchPathTooLong:
      return "the search path for " + p + " would be too long";
  }
  return p;
}
