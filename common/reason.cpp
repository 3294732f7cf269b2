/*
 * Turns one Reason into one English phrase: ReasonText picks the wording by the kind and fills in
 * the path, the system's line, the detail, the numbers and the names. What a number or name means
 * depends on the kind alone, so whoever builds a Reason must store them in the order read here.
 * Many phrases say "it" or "its" and rely on the text around them to tell which file is meant. A
 * reason with a cause behind it is worded by going through ReasonText again.
 */
#include "common/reason.h"

namespace {

// The index has no meaning of its own: each case below settles what stands at 0, 1 and so on.
std::string N(const Reason& r, size_t i) { return std::to_string(r.number(i)); }

// The first few items, then how many more there are.
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  // The comma goes before every item but the first, so none trails; an empty list gives an empty
  // text.
  for (size_t i = 0; i < items.size() && i < kNamesShown; ++i) text += (i ? ", " : "") + items[i];
  // Seven items show five and end in " ... (+2)"; exactly five get no tail. The test also keeps
  // the unsigned subtraction from wrapping.
  if (items.size() > kNamesShown)
    text += " ... (+" + std::to_string(items.size() - kNamesShown) + ")";
  return text;
}

// Here the names are a flat list of pairs: the XA file that is gone, then the WAV file left of it.
// Each pair becomes one item, so Listed counts pairs: 12 names are 6 items, shown as five and
// "(+1)".
std::vector<std::string> GoneItems(const Reason& r) {
  std::vector<std::string> items;
  // Adding to i instead of subtracting from the size keeps an empty list from wrapping around; a
  // last name without a partner is passed over.
  for (size_t i = 0; i + 1 < r.names.size(); i += 2)
    items.push_back(r.names[i] + " (only " + r.names[i + 1] + " is there)");
  return items;
}

// Words only the first cause. That cause may bring in its own in turn, so the nesting ends at a
// reason whose kind words no cause or whose list is empty.
std::string Cause(const Reason& r) { return r.causes.empty() ? "" : ReasonText(r.causes[0]); }

}  // namespace

// The switch has no default, so a compiler that checks switches over enums can point out a kind
// added without a phrase.
std::string ReasonText(const Reason& r) {
  const std::string& p = r.path;
  switch (r.kind) {
    case ReasonKind::kNone:
    case ReasonKind::kCount:
      break;
    // The line stands alone, without the path put before it.
    case ReasonKind::kSystem:
      return r.system;
    case ReasonKind::kBackupNameIsSongName:
      return "the song file name ends in \"_\", so its backup copy would bear the same name";
    case ReasonKind::kSongFileIsLink:
      return p + " is a link, which is not followed";
    case ReasonKind::kIsFolder:
      return p + " is a folder";
    case ReasonKind::kNotPlainFile:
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
    // In this and the next two cases the system's line tells why the attribute could not be set,
    // not why the conversion failed.
    case ReasonKind::kBackupLostReadOnly:
      return "the backup copy could not keep the read-only attribute: " + r.system;
    case ReasonKind::kConvertedBackupNotReadOnly:
      return "converted, but its backup copy " + p +
             " could not get back the read-only attribute: " + r.system;
    case ReasonKind::kSongLostReadOnly:
      return "left as it was, but without its read-only attribute: " + r.system;
    // Number 0 is the length the name has, number 1 the most that fits; the path case below reads
    // them alike.
    case ReasonKind::kWavNameTooLong:
      return "the decoder could not make " + p + ": the name has " + N(r, 0) + " bytes, at most " +
             N(r, 1) + " fit";
    case ReasonKind::kWavPathTooLong:
      return "the decoder could not make " + p + ": the path has " + N(r, 0) + " bytes, at most " +
             N(r, 1) + " fit";
    // The first name is the XA file and the cause tells how the WAV file differs. With A.XA and an
    // empty A.WAV the brackets hold "A.WAV is empty".
    case ReasonKind::kWavInTheWay:
      return p + " is there already and is not what the decoder makes of " +
             (r.names.empty() ? "" : r.names[0]) + " (" + Cause(r) +
             "): left as it is, and so is the song file";
    // The names are the XA files that collide, the path the one WAV file they share.
    case ReasonKind::kWavTwins:
      return Listed(r.names) + " would all decode to " + p +
             ", one file where names compare as here: left as it is";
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
    case ReasonKind::kNamedThroughFolder:
      return "a song file names it through a folder part";
    case ReasonKind::kNamesThroughFoldersUnknown:
      return "which XA files song files name through a folder part is not known: cannot read " + p;
    case ReasonKind::kXaNotThere:
      return "no XA file " + p;
    case ReasonKind::kDecoderMadeNone:
      return "the decoder did not make it";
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
    // Number 0 is the size by the header, number 1 the size of the file.
    case ReasonKind::kWavHeaderDisagrees:
      return p + " is incomplete: its header says " + N(r, 0) + " bytes, the file has " + N(r, 1);
    case ReasonKind::kWavHeaderDiffers:
      return p + " is no WAV file as our decoder writes one (16-bit PCM behind a 44-byte header)";
    // Five numbers in a fixed order: the WAV file's channels and rate, then the XA file's
    // channels, rate and bits. 1, 22050, 2, 37800, 4 reads "has 1 channels at 22050 Hz, the XA
    // file stereo 37800 Hz 4-bit". A channel count other than 2 is worded as mono.
    case ReasonKind::kWavFormatDiffers:
      return p + " has " + N(r, 0) + " channels at " + N(r, 1) + " Hz, the XA file " +
             (r.number(2) == 2 ? "stereo " : "mono ") + N(r, 3) + " Hz " + N(r, 4) + "-bit";
    case ReasonKind::kWavLengthDiffers:
      return p + " holds " + N(r, 0) + " samples, the XA file " + N(r, 1);
    case ReasonKind::kWavSamplesDiffer:
      return p + " holds other samples than the XA file decodes to, the first at sample " + N(r, 0);
    case ReasonKind::kDecodeLoses:
      return "its decode would lose part of it (" + r.detail + ")";
    case ReasonKind::kFolderSearchStopped:
      return "the folder's search stopped";
    case ReasonKind::kSongFileNotConverted:
      return "a song file of the folder was not converted";
    case ReasonKind::kSongFileUnread:
      return "a song file of the folder could not be read, so it may name it";
    case ReasonKind::kDecoderFailed:
      return "the decoder failed";
    case ReasonKind::kSearchPathTooLong:
      return "the search path for " + p + " would be too long";
    case ReasonKind::kBackupUnqueried:
      return "cannot look at its backup copy: " + r.system;
    case ReasonKind::kBackupCopyIsLink:
      return "its backup copy is a link";
    case ReasonKind::kItIsLink:
      return "it is a link";
    case ReasonKind::kItIsNotPlain:
      return "it is no plain file";
    case ReasonKind::kNotTheConversion:
      return "it is not what the conversion made of " + p +
             ": changed since, or converted by another program";
    case ReasonKind::kXaFilesGone:
      return "the XA files its backup copy names are gone: " + Listed(GoneItems(r));
    // Unlike the case above, the names are single files here, not pairs, so they go to Listed as
    // they are.
    case ReasonKind::kMaybeGone:
      return "the folder's files could not all be listed, so " + Listed(r.names) +
             " may be gone with only the WAV file left";
    case ReasonKind::kSpareLostReadOnly:
      return "removed, but the song file lost its read-only attribute: " + r.system;
    case ReasonKind::kUndoSearchStopped:
      return "the search for its song files stopped";
    case ReasonKind::kUndoEntryUnqueried:
      return "an entry of it could not be looked at";
    case ReasonKind::kUndoPathTooLong:
      return "a path in it would be too long";
    case ReasonKind::kUndoFilesUnlisted:
      return "its files could not be listed";
    case ReasonKind::kUndoSongUnqueried:
      return "a song file could not be looked at";
    case ReasonKind::kUndoSongUnreadable:
      return "a song file could not be read";
    case ReasonKind::kUndoBackupUnreadable:
      return "a backup copy could not be read";
    case ReasonKind::kIsLink:
      return p + " is a link";
    case ReasonKind::kItUnqueried:
      return "cannot look at it: " + r.system;
    case ReasonKind::kNamedBySong:
      return "a song file names it";
    case ReasonKind::kNotOurDecode:
      return "not shown to be our decode of " + p + ": " + Cause(r);
  }
  // Reached by the kinds that break out of the switch: the bare path is all there is to show.
  return p;
}
