/*
 * Turns the events of a walk into lines of text and hands each one to the writer given at
 * construction. Folder and song file lines go to stdout, with the song file indented by two
 * spaces; the rest pass through Error to stderr. The undo flag picks the wording of failures and
 * of the closing summary, so it has to be set before the first event arrives. No counts are kept
 * here: the summaries word the WalkResult they are given.
 */
#include "cli/console_log.h"

#include "app/wording_en.h"
#include "common/shown_text.h"
#include "platform/os.h"

namespace {
// Adds a bare "s" for any number but 1, so 0 gives "0 song files". A noun with another plural has
// to be worded by its caller, as UndoSummary does for "copies".
std::string Plural(int n, const char* thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}
}  // namespace

void ConsoleLog::CollectionFolder(const char* path) {
  write_(os::Stream::kOut, ShownText(path) + "\n");
}

void ConsoleLog::SongFile(const char* path) {
  write_(os::Stream::kOut, "  " + ShownText(path) + "\n");
}

void ConsoleLog::SongFileFailed(const char* path, const Reason& reason) {
  Error(std::string(undo_ ? "not restored: " : "not converted: ") + path + ": " +
        ReasonText(reason));
}

void ConsoleLog::Note(const WalkNote& note) { Error(NoteText(note)); }

// item_path is read for kNotAFolder alone and must not be null there, as a std::string is built
// from it.
void ConsoleLog::Message(UserMessage message, const char* item_path) {
  switch (message) {
    case UserMessage::kNoName:
      Error("an item without a name was skipped");
      break;
    case UserMessage::kNotAFolder:
      Error(std::string(item_path) + " is not a folder; the folders after it are left alone");
      break;
  }
}

void ConsoleLog::DecoderStarted(const char* folder) {
  if (!show_progress_) return;
  // A whole line: the decoder may print lines of its own meanwhile.
  Error(std::string("decoding ") + folder + " ...");
}

void ConsoleLog::Summary(const WalkResult& r, bool dry_run) {
  if (undo_) return UndoSummary(r, dry_run);
  if (dry_run) {
    std::string text = Plural(r.song_files_converted, "song file") + " would be converted";
    // Without clean-up the XA files go unmentioned. With it the deletions are told even at 0, the
    // other counts only when there are some: "3 song files would be converted, 1 XA file would be
    // deleted, 2 kept; nothing was changed".
    if (clean_up_) {
      text += ", " + Plural(r.xa_files_to_delete, "XA file") + " would be deleted";
      if (r.xa_files_to_keep) text += ", " + std::to_string(r.xa_files_to_keep) + " kept";
      if (r.xa_files_to_decide)
        text += ", " + std::to_string(r.xa_files_to_decide) + " wait for the decoder";
    }
    Error(text + "; nothing was changed");
    return;
  }
  std::string text = Plural(r.song_files_converted, "song file") + " converted";
  if (r.song_files_failed) text += ", " + std::to_string(r.song_files_failed) + " failed";
  text += ", " + Plural(r.decoder_runs, "decoder run");
  // The parentheses tie this count to the decoder runs, apart from the song files that failed: "2
  // song files converted, 1 failed, 3 decoder runs (1 failed)".
  if (r.decoder_failures) text += " (" + std::to_string(r.decoder_failures) + " failed)";
  if (clean_up_) {
    text += ", " + Plural(r.xa_files_deleted, "XA file") + " deleted";
    if (r.xa_files_kept) text += ", " + std::to_string(r.xa_files_kept) + " kept";
  }
  if (r.entries_skipped) text += ", " + std::to_string(r.entries_skipped) + " skipped";
  Error(text);
}

void ConsoleLog::UndoSummary(const WalkResult& r, bool dry_run) {
  std::string text =
      Plural(r.song_files_restored, "song file") + (dry_run ? " would be restored" : " restored");
  // These short words lean on the phrase before them, so the order matters: "4 song files
  // restored, 1 not, 2 unreadable".
  if (r.song_files_unrestored) text += ", " + std::to_string(r.song_files_unrestored) + " not";
  if (r.song_files_failed) text += ", " + std::to_string(r.song_files_failed) + " unreadable";
  text +=
      ", " + Plural(r.wav_files_removed, "WAV file") + (dry_run ? " would be removed" : " removed");
  if (r.wav_files_kept) text += ", " + std::to_string(r.wav_files_kept) + " kept";
  if (r.backups_orphaned)
    text += ", " + std::to_string(r.backups_orphaned) +
            (r.backups_orphaned == 1 ? " backup copy" : " backup copies") + " left alone";
  if (r.entries_skipped) text += ", " + std::to_string(r.entries_skipped) + " skipped";
  if (dry_run) text += "; nothing was changed";
  Error(text);
}

void ConsoleLog::Error(const std::string& text) {
  // Whatever a line holds, names included, it stays one line.
  write_(os::Stream::kErr, "ksqconv: " + ShownText(text) + "\n");
}
