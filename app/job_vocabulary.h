// What the song folder walk, the undo and the front ends (the window, ksqconv)
// share: the dropped items, what a run is asked to do, the notes and events it
// reports while it runs, and the counts it ends with.
#pragma once

#include <string>
#include <vector>

#include "common/reason.h"

// One dropped item: its full path, or none when the drop gave no name for it.
struct DroppedItem {
  bool has_name = false;
  std::string path;
};

// The two messages the user must acknowledge during a drop.
enum class UserMessage {
  kNoName,      // the drop gave no name for an item; the item is skipped
  kNotAFolder,  // an item is no folder; the rest of the drop is left alone
};

// What a note is about. Each front end words it in its own language; `path`
// is the folder, song file or path concerned, `why` the reason where it has one.
enum class NoteKind {
  kPathTooLong,         // path: what would not fit 259 bytes; the entry is skipped
  kUnreadable,          // path: a dropped folder that cannot be read
  kSearchStopped,       // path: a folder whose search failed or ended early
  kSongFileUnreadable,  // path: a song file the scan could not read; why
  kLeftoversRemoved,    // path: folder; count: temporary files an interrupted run left
  kLeftoversStuck,      // path: folder; count; files: such temporary files that stay, and why
  kDecodingResumed,     // path: folder whose XA files an earlier run left undecoded
  kDecodingUnknown,     // path: folder; whether anything is left to decode cannot be told; why
  kDecoderFailed,       // path: folder; why
  kXaKept,              // path: folder; count; files: the first few kept and why
  kCleanUpStopped,      // path: folder; why
  // A dry run's clean-up (path: folder; count; files):
  kXaToDelete,       // the XA files that would be deleted
  kXaToKeep,         // the XA files that would be kept, and why
  kXaToDecide,       // the XA files decided only once the decoder has run
  kFolderBusy,       // path: folder another run works on; this one waits for it
  kFolderNotTaken,   // path: folder this run could not take for itself; left alone; why
  kLinkNotWalked,    // path: a song folder entry that is a link; left alone
  kEntryUnqueried,   // path: entry whose attributes cannot be read; why
  kXaElsewhereKept,  // path: song file; count; files: its XA names in another folder, left
  // path: a song file converted now; count; files: the WAV names it has that
  // are not there once the decoder has run, each with why
  kSongFileIncomplete,
  // The undo:
  kNotRestored,     // path: song file left converted; why
  kSoundsMissing,   // path: song file restored; count; files: the XA files gone, WAV and all
  kWavRemoved,      // path: folder; count; files: the WAV files removed
  kWavToRemove,     // the same in a dry run
  kWavKept,         // path: folder; count; files: the WAV files kept and why
  kBackupOrphaned,  // path: folder; count; files: backup copies without a song file, left
  kCount
};

// `files` holds the first kNamesShown files a note names, each with its
// reason where it has one; `count` says how many there are in all.
struct WalkNote {
  NoteKind kind;
  std::string path;
  Reason why;
  int count = 0;
  std::vector<FileReason> files;
};

// A note on `files` at `path`: the first kNamesShown of them, and their count.
WalkNote FilesNote(NoteKind kind, const std::string& path, const std::vector<FileReason>& files);

class WalkEvents {
 public:
  virtual ~WalkEvents() = default;
  // A collection folder gets its root node: before its first converted song
  // file, or before its first note. `path` is the item path as dropped.
  virtual void CollectionFolder(const char* path) = 0;
  // A song file node under the current root node, just before its conversion.
  virtual void SongFile(const char* path) = 0;
  // The conversion of the song file last reported by SongFile failed.
  virtual void SongFileFailed(const char* path, const Reason& reason) = 0;
  // Something the user should know about the current collection folder
  // (skipped entries, XA files kept, decoder failures); shown under its root node.
  virtual void Note(const WalkNote& note) = 0;
  // A message the user must acknowledge; returns when acknowledged.
  virtual void Message(UserMessage message, const char* item_path) = 0;
  // Whether the XA files are to be deleted; asked once per song folder.
  virtual bool CleanUpWanted() = 0;
  // Around each decoder run (a terminal shows progress; the window redraws).
  virtual void DecoderStarted(const char* folder) { (void)folder; }
  virtual void DecoderEnded(const char* folder, bool ok) {
    (void)folder;
    (void)ok;
  }
  // Asked before each dropped item and each song folder: true ends the walk
  // there, between song folders, with nothing half done.
  virtual bool StopWanted() { return false; }
  // Around each entry of a collection folder walked as a song folder (the
  // window's progress); `folder` is its full path.
  virtual void SongFolderStarted(const char* folder) { (void)folder; }
  virtual void SongFolderEnded(const char* folder) { (void)folder; }
};

struct WalkOptions {
  bool dry_run = false;  // report what would be converted, change nothing
  bool undo = false;     // put converted song files back from their backup copies
  // Song folders worked on at once (ksqconv's -j); 1 takes them one after
  // another on the calling thread, as the window does.
  int jobs = 1;
};

struct WalkResult {
  int song_files_converted = 0;
  int song_files_failed = 0;
  int song_files_incomplete = 0;  // converted, but naming WAV files the decoder did not make
  int decoder_runs = 0;
  int decoder_failures = 0;
  int xa_files_deleted = 0;
  int xa_files_kept = 0;
  int entries_skipped = 0;
  int folders_unreadable = 0;  // a dropped item or a folder that could not be searched
  int leftovers_removed = 0;   // temporary files of an interrupted earlier run
  int leftovers_stuck = 0;     // of them, those that could not be removed
  // A dry run's clean-up: XA files that would go, would stay, wait for the decoder.
  int xa_files_to_delete = 0;
  int xa_files_to_keep = 0;
  int xa_files_to_decide = 0;
  bool stopped_at_non_folder = false;
  bool stopped = false;  // StopWanted ended the walk before its end
  // The undo:
  int song_files_restored = 0;
  int song_files_unrestored = 0;  // left converted, each with its reason
  int wav_files_removed = 0;
  int wav_files_kept = 0;    // WAV files our decoder did not make, or still named
  int wav_files_failed = 0;  // of them, those a failed call kept
  int backups_orphaned = 0;  // backup copies whose song file is gone, left as they are
  // Adds the counts of another part of the drop (a field added above belongs here too).
  WalkResult& operator+=(const WalkResult& o) {
    song_files_converted += o.song_files_converted;
    song_files_failed += o.song_files_failed;
    song_files_incomplete += o.song_files_incomplete;
    decoder_runs += o.decoder_runs;
    decoder_failures += o.decoder_failures;
    xa_files_deleted += o.xa_files_deleted;
    xa_files_kept += o.xa_files_kept;
    entries_skipped += o.entries_skipped;
    folders_unreadable += o.folders_unreadable;
    leftovers_removed += o.leftovers_removed;
    leftovers_stuck += o.leftovers_stuck;
    xa_files_to_delete += o.xa_files_to_delete;
    xa_files_to_keep += o.xa_files_to_keep;
    xa_files_to_decide += o.xa_files_to_decide;
    stopped_at_non_folder = stopped_at_non_folder || o.stopped_at_non_folder;
    stopped = stopped || o.stopped;
    song_files_restored += o.song_files_restored;
    song_files_unrestored += o.song_files_unrestored;
    wav_files_removed += o.wav_files_removed;
    wav_files_kept += o.wav_files_kept;
    wav_files_failed += o.wav_files_failed;
    backups_orphaned += o.backups_orphaned;
    return *this;
  }
  bool ok() const {
    return song_files_failed == 0 && song_files_incomplete == 0 && decoder_failures == 0 &&
           entries_skipped == 0 && folders_unreadable == 0 && !stopped_at_non_folder &&
           song_files_unrestored == 0 && wav_files_failed == 0;
  }
};
