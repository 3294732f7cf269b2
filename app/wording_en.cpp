/*
 * Turns a failure reason or a walk note into one English text. ReasonText and NoteText find the
 * row for the problem or the kind of note in a constant table and call the function stored there,
 * which joins fixed words with the paths, names and numbers of its argument. Texts can nest: a
 * reason may quote its first cause, and a note its own reason and those of its files, by going
 * back through ReasonText. Two static_asserts tie the tables to their enums, so a new enumerator
 * needs a row here.
 */
#include "app/wording_en.h"

#include "app/wording.h"

namespace {

using S = Subject;

// For sizes and counts that cannot be negative: an int of -1 passed here would wrap to
// 18446744073709551615. The exit status, the stream count and a note's count go to std::to_string
// in their own type instead.
std::string N(uint64_t n) { return std::to_string(n); }

// Separator, then the opening and closing of the part that counts what is left out. Seven names
// come out as "1, 2, 3, 4, 5 ... (+2)".
constexpr ListWords kList = {", ", " ... (+", ")"};

std::string Listed(const std::vector<std::string>& items) { return Listed(items, kList); }

// Words the first cause, or gives an empty string when there is none. It calls back into
// ReasonText, so a cause can quote a cause of its own; later entries of causes are not printed.
std::string Cause(const Reason& r) { return r.causes.empty() ? "" : ReasonText(r.causes[0]); }

std::string NotPlainFile(const Reason& r) {
  const std::string& p = r.path;
  switch (r.entry) {
    case EntryType::kLink:
      // Tested first because these two may come without a path: in a note the file name already
      // stands before the reason, so "a link" is enough. With the path a.XA the text is "a.XA is a
      // link".
      if (r.subject == S::kXa || r.subject == S::kWav)
        return p.empty() ? "a link" : p + " is a link";
      if (r.subject == S::kIt) return "it is a link";
      if (p.empty()) return "its backup copy is a link";
      return p + " is a link, which is not followed";
    case EntryType::kFolder:
      return p + " is a folder";
    case EntryType::kOther:
      break;
  }
  if (r.subject == S::kIt) return "it is no plain file";
  if (r.subject == S::kWav) return p + " is no file";
  return p + " is no plain file";
}

// For a WAV file the reason needs three things: path for the file found, of for the XA file, and a
// cause that says how the two disagree. For other subjects the text speaks of a backup copy, and
// entry decides whether "(a link)" is added.
std::string Exists(const Reason& r) {
  if (r.subject == S::kWav)
    return r.path + " is there already and is not what the decoder makes of " + r.of + " (" +
           Cause(r) + "): left as it is, and so is the song file";
  return "the backup copy " + r.path + " exists already" +
         (r.entry == EntryType::kLink ? " (a link)" : "");
}

std::string TooLong(const Reason& r) {
  const std::string& p = r.path;
  switch (r.subject) {
    case S::kTemporary:
      return "the path of a temporary file beside " + p + " would be too long";
    case S::kWav:
      // name_only tells which limit was hit. With it set, 300 bytes against 250 reads "the name
      // has 300 bytes, at most 250 fit"; without it the same figures are said of the path.
      return "the decoder could not make " + p + ": the " + (r.name_only ? "name" : "path") +
             " has " + N(r.bytes) + " bytes, at most " + N(r.most) + " fit";
    case S::kDecoder:
      return "its command line would be too long for " + p;
    case S::kFolder:
      return "the search path for " + p + " would be too long";
    case S::kEntry:
      return "a path in it would be too long";
    default:
      return "path too long";
  }
}

// Two failures can meet here: system is the error of the call on the attribute, and causes[0] the
// failure that came before it. after says how the whole operation ended, and so whether the file
// was left as it was, the work was done, or the earlier failure has to be told first.
std::string ReadOnlyLost(const Reason& r) {
  const bool backup = r.subject == S::kBackup;
  switch (r.after) {
    case Outcome::kUndone:
      return backup ? "the backup copy could not keep the read-only attribute: " + r.system
                    : "left as it was, but without its read-only attribute: " + r.system;
    case Outcome::kDone:
      return backup ? "converted, but its backup copy " + r.path +
                          " could not get back the read-only attribute: " + r.system
                    : "removed, but the song file lost its read-only attribute: " + r.system;
    case Outcome::kFailed:
      break;
  }
  // The parentheses keep + from binding before ?:. For a backup copy the result is, for example,
  // "unlink(S.KS_): busy; the backup copy S.KS_ lost its read-only attribute on the way: chmod(X):
  // denied".
  return Cause(r) + "; " + (backup ? "the backup copy " : "") + r.path +
         " lost its read-only attribute on the way: " + r.system;
}

std::string Unqueried(const Reason& r) {
  switch (r.subject) {
    case S::kWav:
    case S::kXa:
      return "cannot look at " + r.path + ": " + r.system;
    case S::kBackup:
      return "cannot look at its backup copy: " + r.system;
    case S::kEntry:
      return "an entry of it could not be looked at";
    case S::kSongFile:
      return "a song file could not be looked at";
    default:
      return "cannot look at it: " + r.system;
  }
}

std::string Unreadable(const Reason& r) {
  return ForSubject(
      r.subject,
      {{S::kFolderSongFile, "a song file of the folder could not be read, so it may name it"},
       {S::kBackup, "a backup copy could not be read"}},
      "a song file could not be read");
}

std::string SearchStopped(const Reason& r) {
  return ForSubject(r.subject,
                    {{S::kSongFile, "the search for its song files stopped"},
                     {S::kFolder, "its files could not be listed"}},
                    "the folder's search stopped");
}

std::string NotThere(const Reason& r) {
  if (r.subject == S::kXa) return "no XA file " + r.path;
  if (r.subject == S::kDecoder) return "the decoder did not make it";
  return "no " + r.path;
}

// Each pair holds an XA file that is gone and the WAV file that is left: a.XA with a.WAV becomes
// "a.XA (only a.WAV is there)". Listed then shortens a long list.
std::string XaFilesGone(const Reason& r) {
  std::vector<std::string> items;
  for (const GoneXa& g : r.gone) items.push_back(g.xa + " (only " + g.wav + " is there)");
  return "the XA files its backup copy names are gone: " + Listed(items);
}

// The two formats are worded differently: the WAV file by its number of channels and without its
// bit depth, the XA file as stereo for 2 channels and mono for any other number, with its bit
// depth.
std::string FormatDiffers(const Reason& r) {
  return r.path + " has " + N(r.wav.channels) + " channels at " + N(r.wav.rate) +
         " Hz, the XA file " + (r.xa.channels == 2 ? "stereo " : "mono ") + N(r.xa.rate) + " Hz " +
         N(r.xa.bits) + "-bit";
}

// The functions are held as plain pointers, so the lambdas capture nothing and the table can be
// constexpr. A lambda that returns a bare literal needs the explicit std::string: its deduced type
// would be const char*, which does not fit the pointer. Where a literal is joined to a
// std::string, the deduced type is right already.
constexpr ProblemWording kProblems[] = {
    {Problem::kNone, PathAlone},
    {Problem::kCallFailed, SystemText},
    {Problem::kNotPlainFile, NotPlainFile},
    {Problem::kExists, Exists},
    {Problem::kNoBackupName,
     [](const Reason&) -> std::string {
       return "the song file name ends in \"_\", so its backup copy would bear the same name";
     }},
    {Problem::kNoFolder,
     [](const Reason& r) { return "no folder in the song file path " + r.path; }},
    {Problem::kTooLong, TooLong},
    {Problem::kNoFreeName,
     [](const Reason& r) { return "no free name for a temporary file beside " + r.path; }},
    {Problem::kReadOnlyLost, ReadOnlyLost},
    {Problem::kNotTheConversion,
     [](const Reason& r) {
       // path is what was converted, not the file found to differ from it.
       return "it is not what the conversion made of " + r.path +
              ": changed since, or converted by another program";
     }},
    {Problem::kXaFilesGone, XaFilesGone},
    {Problem::kMaybeGone,
     [](const Reason& r) {
       return "the folder's files could not all be listed, so " + Listed(r.names) +
              " may be gone with only the WAV file left";
     }},
    {Problem::kSharesWav,
     [](const Reason& r) {
       // path is the shared WAV file in both sentences. Said of one XA file, the reason needs no
       // names; said of the WAV file, names must hold the XA files that clash, such as a.xa and
       // A.XA.
       if (r.subject == S::kXa) return "another XA file of the folder decodes to " + r.path;
       return Listed(r.names) + " would all decode to " + r.path +
              ", one file where names compare as here: left as it is";
     }},
    {Problem::kExitStatus,
     [](const Reason& r) { return "it ended with status " + std::to_string(r.exit_status); }},
    {Problem::kReadOnly, [](const Reason&) -> std::string { return "read-only"; }},
    {Problem::kNoWavName, [](const Reason&) -> std::string { return "no WAV name for it"; }},
    {Problem::kNamedBySong,
     [](const Reason& r) -> std::string {
       return r.subject == S::kXa ? "a song file still names it" : "a song file names it";
     }},
    {Problem::kNamedThroughFolder,
     [](const Reason&) -> std::string { return "a song file names it through a folder part"; }},
    {Problem::kThroughFoldersUnknown,
     [](const Reason& r) {
       // path is the song file that could not be read, though the reason is given for an XA file.
       return "which XA files song files name through a folder part is not known: cannot read " +
              r.path;
     }},
    {Problem::kNotThere, NotThere},
    {Problem::kUnqueried, Unqueried},
    {Problem::kUnreadable, Unreadable},
    {Problem::kSearchStopped, SearchStopped},
    {Problem::kNotConverted,
     [](const Reason&) -> std::string { return "a song file of the folder was not converted"; }},
    {Problem::kFailed, [](const Reason&) -> std::string { return "the decoder failed"; }},
    {Problem::kNotOurDecode,
     [](const Reason& r) { return "not shown to be our decode of " + r.path + ": " + Cause(r); }},
    {Problem::kEmpty, [](const Reason& r) { return r.path + " is empty"; }},
    {Problem::kUndecodable,
     [](const Reason& r) { return "cannot tell what it decodes to: " + r.detail; }},
    {Problem::kManyStreams,
     [](const Reason& r) {
       return "it holds " + std::to_string(r.streams) + " audio streams, of which " + r.path +
              " has one alone";
     }},
    {Problem::kNotWav, [](const Reason& r) { return r.path + " is no WAV file"; }},
    {Problem::kLayoutDiffers,
     [](const Reason& r) {
       return r.path +
              " is no WAV file as our decoder writes one (16-bit PCM behind a 44-byte header)";
     }},
    {Problem::kFormatDiffers, FormatDiffers},
    {Problem::kSizeDisagrees,
     [](const Reason& r) {
       return r.path + " is incomplete: its header says " + N(r.header_bytes) +
              " bytes, the file has " + N(r.file_bytes);
     }},
    {Problem::kLengthDiffers,
     [](const Reason& r) {
       return r.path + " holds " + N(r.wav_samples) + " samples, the XA file " + N(r.xa_samples);
     }},
    {Problem::kSamplesDiffer,
     [](const Reason& r) {
       return r.path + " holds other samples than the XA file decodes to, the first at sample " +
              N(r.first_sample);
     }},
    {Problem::kDecodeLoses,
     [](const Reason& r) { return "its decode would lose part of it (" + r.detail + ")"; }},
};
// Stops the build when a problem has no row or the rows are out of order, so a row must be added
// at the same place as its enumerator.
static_assert(OneRowEach(kProblems, &ProblemWording::problem, Problem::kCount),
              "one English row for each problem, in order");

// The number left out comes from the note's count, not from the length of files: with a count of 7
// and two files held, the list ends in "(+5)". A file whose reason is empty is listed by its name
// alone.
std::string Files(const WalkNote& note) { return ListedFiles(note, kList, ReasonText); }

std::string Count(const WalkNote& n) { return std::to_string(n.count); }
std::string Why(const WalkNote& n) { return ReasonText(n.why); }

// The rows that say "would" are for a dry run, in which no file is deleted; the Japanese rows of
// the same kinds name the dry run outright.
constexpr NoteWording kNotes[] = {
    {NoteKind::kPathTooLong,
     [](const WalkNote& n) { return "skipped, the path would be too long: " + n.path; }},
    {NoteKind::kUnreadable,
     [](const WalkNote& n) { return "cannot be read: " + n.path + ": " + Why(n); }},
    {NoteKind::kSearchStopped,
     [](const WalkNote& n) { return "the search of " + n.path + " stopped: " + Why(n); }},
    {NoteKind::kSongFileUnreadable,
     [](const WalkNote& n) { return "cannot read the song file " + n.path + ": " + Why(n); }},
    {NoteKind::kLeftoversRemoved,
     [](const WalkNote& n) {
       return "removed " + Count(n) + " temporary file(s) an interrupted run left in " + n.path;
     }},
    {NoteKind::kLeftoversStuck,
     [](const WalkNote& n) {
       return "cannot remove " + Count(n) + " temporary file(s) an interrupted run left in " +
              n.path + ": " + Files(n);
     }},
    {NoteKind::kDecodingResumed,
     [](const WalkNote& n) {
       return "an earlier run left XA files of " + n.path + " undecoded: the decoder runs again";
     }},
    {NoteKind::kDecodingUnknown,
     [](const WalkNote& n) {
       return "cannot tell whether " + n.path + " still has XA files to decode: " + Why(n);
     }},
    {NoteKind::kDecoderFailed,
     [](const WalkNote& n) { return "the decoder failed in " + n.path + ": " + Why(n); }},
    {NoteKind::kXaKept,
     [](const WalkNote& n) {
       return Count(n) + " XA file(s) kept in " + n.path + ": " + Files(n);
     }},
    {NoteKind::kCleanUpStopped,
     [](const WalkNote& n) { return "the clean-up of " + n.path + " stopped: " + Why(n); }},
    {NoteKind::kXaToDelete,
     [](const WalkNote& n) {
       return "would delete " + Count(n) + " XA file(s) in " + n.path + ": " + Files(n);
     }},
    {NoteKind::kXaToKeep,
     [](const WalkNote& n) {
       return "would keep " + Count(n) + " XA file(s) in " + n.path + ": " + Files(n);
     }},
    {NoteKind::kXaToDecide,
     [](const WalkNote& n) {
       return Count(n) + " XA file(s) in " + n.path +
              " would be kept or deleted by what the decoder writes of them: " + Files(n);
     }},
    {NoteKind::kFolderBusy,
     [](const WalkNote& n) { return "another run is working in " + n.path + ": waiting for it"; }},
    {NoteKind::kFolderNotTaken,
     [](const WalkNote& n) {
       return "left alone, cannot take the folder for this run: " + n.path + ": " + Why(n);
     }},
    {NoteKind::kLinkNotWalked,
     [](const WalkNote& n) { return "not walked, the folder entry is a link: " + n.path; }},
    {NoteKind::kEntryUnqueried,
     [](const WalkNote& n) { return "cannot look at " + n.path + ": " + Why(n); }},
    {NoteKind::kXaElsewhereKept,
     [](const WalkNote& n) {
       return n.path + ": its declaration(s) of " + Files(n) +
              " name a file in another folder: left as they are";
     }},
    {NoteKind::kSongFileIncomplete,
     [](const WalkNote& n) {
       return "not fully converted: " + n.path + " names " + Count(n) +
              " WAV file(s) that are not there: " + Files(n);
     }},
    {NoteKind::kNotRestored,
     [](const WalkNote& n) { return "not restored: " + n.path + ": " + Why(n); }},
    {NoteKind::kSoundsMissing,
     [](const WalkNote& n) {
       return "restored all the same: " + n.path + " names " + Count(n) +
              " XA file(s) gone together with their WAV files, so nothing is lost: " + Files(n);
     }},
    {NoteKind::kWavRemoved,
     [](const WalkNote& n) {
       return "removed " + Count(n) + " WAV file(s) decoded from the XA files in " + n.path + ": " +
              Files(n);
     }},
    {NoteKind::kWavToRemove,
     [](const WalkNote& n) {
       return "would remove " + Count(n) + " WAV file(s) decoded from the XA files in " + n.path +
              ": " + Files(n);
     }},
    {NoteKind::kWavKept,
     [](const WalkNote& n) {
       return Count(n) + " WAV file(s) kept in " + n.path + ": " + Files(n);
     }},
    {NoteKind::kBackupOrphaned,
     [](const WalkNote& n) {
       // Spells out singular and plural where other rows write "(s)": a count of 1 gives "backup
       // copy", 2 gives "backup copies".
       return "left alone, " + Count(n) + " backup cop" + (n.count == 1 ? "y" : "ies") + " in " +
              n.path + " with no song file of that name beside: " + Files(n);
     }},
};
static_assert(OneRowEach(kNotes, &NoteWording::kind, NoteKind::kCount),
              "one English row for each kind of note, in order");

}  // namespace

// Falls back to the bare path when RowFor finds nothing, so a problem value outside the table does
// not lead to a call through a null row.
std::string ReasonText(const Reason& reason) {
  const ProblemWording* row = RowFor(kProblems, reason.problem);
  return row ? row->text(reason) : reason.path;
}

std::string NoteText(const WalkNote& note) {
  const NoteWording* row = RowFor(kNotes, note.kind);
  return row ? row->text(note) : note.path + ": " + ReasonText(note.why);
}
