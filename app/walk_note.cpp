/*
 * Turns a walk note into the one line of text a user reads, and builds the notes that carry a list
 * of files. FilesNote stores the full number of files but only the first few names; NoteText later
 * picks the sentence by the note's kind and has Files write out the stored names, with the number
 * of those left out. Nothing here keeps state between calls, so the text depends on the note
 * alone.
 */
#include "app/job_vocabulary.h"

namespace {

// The note's files, each with its reason where it has one, then how many more.
std::string Files(const WalkNote& note) {
  std::string text;
  for (const FileReason& f : note.files) {
    // The separator is chosen while the text is still without this name, so the first name gets no
    // comma before it.
    text += (text.empty() ? "" : ", ") + f.name;
    if (!f.why.empty()) text += " (" + ReasonText(f.why) + ")";
  }
  // The count is the full total and the list may be shorter: a count of 12 with 5 names stored
  // ends in " ... (+7)". When the two are equal nothing is added.
  if (note.count > static_cast<int>(note.files.size()))
    text += " ... (+" + std::to_string(note.count - static_cast<int>(note.files.size())) + ")";
  return text;
}

}  // namespace

std::string NoteText(const WalkNote& note) {
  const std::string& p = note.path;
  // Made for each kind, though the kinds that list files leave it out: their reasons stand with
  // the single files.
  const std::string d = ReasonText(note.why);
  switch (note.kind) {
    case NoteKind::kPathTooLong:
      return "skipped, the path would be too long: " + p;
    case NoteKind::kUnreadable:
      return "cannot be read: " + p + ": " + d;
    case NoteKind::kSearchStopped:
      return "the search of " + p + " stopped: " + d;
    case NoteKind::kSongFileUnreadable:
      return "cannot read the song file " + p + ": " + d;
    case NoteKind::kLeftoversRemoved:
      // The walk sends this kind with a bare count and no names, so the text must not depend on
      // the file list.
      return "removed " + std::to_string(note.count) +
             " temporary file(s) an interrupted run left in " + p;
    case NoteKind::kLeftoversStuck:
      return "cannot remove " + std::to_string(note.count) +
             " temporary file(s) an interrupted run left in " + p + ": " + Files(note);
    case NoteKind::kDecodingResumed:
      return "an earlier run left XA files of " + p + " undecoded: the decoder runs again";
    case NoteKind::kDecodingUnknown:
      return "cannot tell whether " + p + " still has XA files to decode: " + d;
    case NoteKind::kDecoderFailed:
      return "the decoder failed in " + p + ": " + d;
    case NoteKind::kXaKept:
      return std::to_string(note.count) + " XA file(s) kept in " + p + ": " + Files(note);
    case NoteKind::kXaToDelete:
      return "would delete " + std::to_string(note.count) + " XA file(s) in " + p + ": " +
             Files(note);
    case NoteKind::kXaToKeep:
      return "would keep " + std::to_string(note.count) + " XA file(s) in " + p + ": " +
             Files(note);
    case NoteKind::kXaToDecide:
      return std::to_string(note.count) + " XA file(s) in " + p +
             " would be kept or deleted by what the decoder writes of them: " + Files(note);
    case NoteKind::kCleanUpStopped:
      return "the clean-up of " + p + " stopped: " + d;
    // Sent before the wait begins, hence the present tense; if the wait fails, kFolderNotTaken
    // follows for the same folder.
    case NoteKind::kFolderBusy:
      return "another run is working in " + p + ": waiting for it";
    case NoteKind::kFolderNotTaken:
      return "left alone, cannot take the folder for this run: " + p + ": " + d;
    case NoteKind::kLinkNotWalked:
      return "not walked, the folder entry is a link: " + p;
    case NoteKind::kEntryUnqueried:
      return "cannot look at " + p + ": " + d;
    // Here the path is that of a song file, not of a folder.
    case NoteKind::kXaElsewhereKept:
      return p + ": its declaration(s) of " + Files(note) +
             " name a file in another folder: left as they are";
    case NoteKind::kSongFileIncomplete:
      return "not fully converted: " + p + " names " + std::to_string(note.count) +
             " WAV file(s) that are not there: " + Files(note);
    case NoteKind::kNotRestored:
      return "not restored: " + p + ": " + d;
    case NoteKind::kSoundsMissing:
      return "restored all the same: " + p + " names " + std::to_string(note.count) +
             " XA file(s) gone together with their WAV files, so nothing is lost: " + Files(note);
    case NoteKind::kWavRemoved:
      return "removed " + std::to_string(note.count) +
             " WAV file(s) decoded from the XA files in " + p + ": " + Files(note);
    case NoteKind::kWavToRemove:
      return "would remove " + std::to_string(note.count) +
             " WAV file(s) decoded from the XA files in " + p + ": " + Files(note);
    case NoteKind::kWavKept:
      return std::to_string(note.count) + " WAV file(s) kept in " + p + ": " + Files(note);
    case NoteKind::kBackupOrphaned:
      // A count of 1 gives "backup copy", 2 gives "backup copies".
      return "left alone, " + std::to_string(note.count) + " backup cop" +
             (note.count == 1 ? "y" : "ies") + " in " + p +
             " with no song file of that name beside: " + Files(note);
    // No default label, so that a compiler checking enum switches can report a kind added without
    // a text; such a kind gets the plain line below.
    case NoteKind::kCount:
      break;
  }
  return p + ": " + d;
}

WalkNote FilesNote(NoteKind kind, const std::string& path, const std::vector<FileReason>& files) {
  // The count is taken from the whole list before the names are cut to kNamesShown; Files needs
  // that difference.
  WalkNote note{kind, path, Reason(), static_cast<int>(files.size()), {}};
  for (size_t i = 0; i < files.size() && i < kNamesShown; ++i) note.files.push_back(files[i]);
  return note;
}
