#include "app/undo.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "common/file_names.h"
#include "convert/named_sounds.h"
#include "convert/song_restore.h"
#include "convert/song_rewrite.h"
#include "convert/song_scan.h"
#include "decode/wav_check.h"
#include "platform/dir_search.h"
#include "platform/os.h"

namespace {

// The entry at `path` itself, no link followed: false with *err empty when
// there is none, set when it could not be looked at.
bool Entry(const char* path, os::EntryStatus* status, std::string* err) {
  std::string query_err;
  if (os::CurrentOs().GetEntryStatus(path, status, &query_err)) return true;
  // A second look tells a missing entry from one that could not be queried.
  os::EntryStatus again;
  if (os::CurrentOs().GetEntryStatus(path, &again, nullptr)) *err = query_err;
  return false;
}

class FolderUndo {
 public:
  FolderUndo(const PathBuffer& folder, bool dry_run, WalkEvents& events, WalkResult* result)
      : folder_(folder), dry_run_(dry_run), events_(events), result_(*result) {}

  void Run(os::DirSearch& songs) {
    ListFiles();
    std::string err;
    do {
      if (songs.attributes() & os::kAttrDirectory) continue;
      // Our own temporary files are no song files, whatever they are called.
      if (IsRewriteTemporaryName(songs.name().c_str())) continue;
      if (!songs.query_error().empty()) {
        Unqueried(songs.name(), songs.query_error());
        continue;
      }
      SongFile(songs.name());
    } while (songs.Next(&err));
    if (!err.empty()) {
      Note(NoteKind::kSearchStopped, folder_.c_str(), Reason::System(err));
      ++result_.folders_unreadable;
      Trouble(ReasonKind::kUndoSearchStopped);
    }
    WavFiles();
    NoteOrphanBackups(folder_, events_, &result_);
  }

 private:
  void Note(NoteKind kind, const std::string& path, const Reason& why = Reason()) {
    events_.Note(WalkNote{kind, path, why, 0, {}});
  }
  void Trouble(ReasonKind why) {
    if (trouble_ == ReasonKind::kNone) trouble_ = why;
  }
  void NotRestored(const std::string& song, const Reason& why) {
    Note(NoteKind::kNotRestored, song, why);
    ++result_.song_files_unrestored;
  }
  void NotRestored(const std::string& song, ReasonKind why, const std::string& path = "") {
    NotRestored(song, Reason(why, path));
  }
  void Unqueried(const std::string& name, const std::string& why) {
    Note(NoteKind::kEntryUnqueried, std::string(folder_.c_str()) + os::kSeparator + name,
         Reason::System(why));
    ++result_.entries_skipped;
    Trouble(ReasonKind::kUndoEntryUnqueried);
  }
  bool Join(const std::string& name, PathBuffer* path) {
    *path = folder_;
    if (JoinPath(*path, name.c_str())) return true;
    Note(NoteKind::kPathTooLong, std::string(folder_.c_str()) + os::kSeparator + name);
    ++result_.entries_skipped;
    Trouble(ReasonKind::kUndoPathTooLong);
    return false;
  }

  // The names of the folder's files, letter case folded: where the backup
  // copies' XA files are looked for.
  void ListFiles() {
    PathBuffer pattern;
    if (!Join("*.*", &pattern)) {
      listed_all_ = false;
      return;
    }
    os::DirSearch search;
    std::string err;
    for (bool found = search.First(pattern.c_str(), os::kEveryAttribute, &err); found;
         found = search.Next(&err)) {
      if (!(search.attributes() & os::kAttrDirectory)) files_.insert(NameKey(search.name()));
    }
    if (!err.empty()) {
      // Whatever was not listed counts as missing: nothing is put back on a guess.
      Note(NoteKind::kSearchStopped, folder_.c_str(), Reason::System(err));
      ++result_.folders_unreadable;
      Trouble(ReasonKind::kUndoFilesUnlisted);
      listed_all_ = false;
    }
  }

  void SongFile(const std::string& name) {
    PathBuffer song, backup;
    if (!Join(name, &song)) return;
    if (!BackupCopyPath(song.c_str(), &backup)) return;  // it can have none
    os::EntryStatus backup_entry, song_entry;
    std::string err;
    if (!Entry(backup.c_str(), &backup_entry, &err)) {
      if (err.empty()) return;  // never converted, or put back already
      Trouble(ReasonKind::kUndoSongUnqueried);
      Reason why(ReasonKind::kBackupUnqueried, backup.c_str());
      why.system = err;
      return NotRestored(song.c_str(), why);
    }
    // The undo writes through no link, renames none, and reads only plain files.
    if (backup_entry.attributes & os::kAttrReparsePoint)
      return NotRestored(song.c_str(), ReasonKind::kBackupCopyIsLink);
    if (backup_entry.attributes & os::kAttrDirectory)
      return NotRestored(song.c_str(), ReasonKind::kIsFolder, backup.c_str());
    if (!backup_entry.regular_file)
      return NotRestored(song.c_str(), ReasonKind::kNotPlainFile, backup.c_str());
    if (!os::CurrentOs().GetEntryStatus(song.c_str(), &song_entry, &err)) {
      Trouble(ReasonKind::kUndoSongUnqueried);
      return NotRestored(song.c_str(), Reason::System(err));
    }
    if (song_entry.attributes & os::kAttrDirectory) return;  // no song file
    if (song_entry.attributes & os::kAttrReparsePoint)
      return NotRestored(song.c_str(), ReasonKind::kItIsLink);
    if (!song_entry.regular_file) return NotRestored(song.c_str(), ReasonKind::kItIsNotPlain);

    // A backup copy that is a second name of the song file, or an exact copy
    // of it, is what a conversion killed before the new content took the song
    // file's place leaves: the song file holds its original already.
    bool spare = os::CurrentOs().SameFile(song.c_str(), backup.c_str());
    if (!spare && song_entry.size == backup_entry.size &&
        !IsCopyOf(song.c_str(), backup.c_str(), &spare, &err)) {
      Trouble(ReasonKind::kUndoSongUnreadable);
      return NotRestored(song.c_str(), Reason::System(err));
    }
    Reason failed;
    if (spare) {
      events_.SongFile(song.c_str());
      if (!dry_run_ && !RemoveSpareBackup(song.c_str(), backup.c_str(), &failed)) {
        events_.SongFileFailed(song.c_str(), failed);
        ++result_.song_files_unrestored;
        return;
      }
      ++result_.song_files_restored;
      return;
    }

    bool same = false;
    if (!IsConversionOf(song.c_str(), backup.c_str(), &same, &err)) {
      Trouble(ReasonKind::kUndoSongUnreadable);
      return NotRestored(song.c_str(), Reason::System(err));
    }
    if (!same) return NotRestored(song.c_str(), ReasonKind::kNotTheConversion, backup.c_str());
    SongNames names;
    if (!BackupNames(backup.c_str(), &names, &err)) {
      Trouble(ReasonKind::kUndoBackupUnreadable);
      return NotRestored(song.c_str(), Reason::System(err));
    }
    // An XA file that is gone while its WAV file is there was deleted by the
    // clean-up: its sound lives on in the WAV file alone, which the restored
    // song file would no longer name. One gone with its WAV file loses nothing.
    Reason in_wav_alone(ReasonKind::kXaFilesGone), nowhere(ReasonKind::kMaybeGone);
    std::set<std::string> seen;
    for (const std::string& xa : names.rewritten) {
      if (files_.count(NameKey(xa)) || !seen.insert(NameKey(xa)).second) continue;
      std::string wav;
      WavCounterpartName(xa, &wav);
      if (files_.count(NameKey(wav)))
        in_wav_alone.names.insert(in_wav_alone.names.end(), {xa, wav});
      else
        nowhere.names.push_back(xa);
    }
    if (!in_wav_alone.names.empty()) return NotRestored(song.c_str(), in_wav_alone);
    // Unlisted is not gone: the WAV file may be there all the same.
    if (!nowhere.names.empty() && !listed_all_) return NotRestored(song.c_str(), nowhere);

    events_.SongFile(song.c_str());
    if (dry_run_) {
      would_restore_[name] = backup.c_str();
    } else if (!RestoreSongFile(song.c_str(), backup.c_str(), &failed)) {
      events_.SongFileFailed(song.c_str(), failed);
      ++result_.song_files_unrestored;
      return;
    }
    ++result_.song_files_restored;
    if (!nowhere.names.empty()) {
      std::vector<FileReason> gone;
      for (const std::string& xa : nowhere.names) gone.push_back(FileReason{xa, Reason()});
      events_.Note(FilesNote(NoteKind::kSoundsMissing, song.c_str(), gone));
    }
  }

  // The sound file names that the backup copy at `path` declares; false with
  // the reason when it could not be read to its end.
  static bool BackupNames(const char* path, SongNames* names, std::string* err) {
    err->clear();
    SongUsesXa(path, err, names);
    return err->empty();
  }

  // What the song files of the folder name once they are back, letter case
  // folded; false when one could not be read.
  bool NamedAfterRestore(std::set<std::string>* named) {
    NamedSounds sounds;
    std::string err;
    // A dry run reads the backup copy that would take the song file's place.
    if (!ReadNamedSounds(folder_.c_str(), would_restore_, &sounds, &err)) {
      if (sounds.search_stopped) {
        Note(NoteKind::kSearchStopped, sounds.unread, Reason::System(err));
        ++result_.folders_unreadable;
      } else {
        Note(NoteKind::kSongFileUnreadable, sounds.unread, Reason::System(err));
        ++result_.song_files_failed;
      }
      return false;
    }
    *named = std::move(sounds.keys);
    return true;
  }

  // The WAV file beside each XA file goes when our decoder made it from that
  // XA file and nothing names it any more.
  void WavFiles() {
    std::set<std::string> named;
    if (trouble_ == ReasonKind::kNone && !NamedAfterRestore(&named))
      Trouble(ReasonKind::kUndoSongUnreadable);
    PathBuffer pattern;
    if (!Join("*.XA", &pattern)) return;
    std::vector<FileReason> removed, kept;
    auto keep = [&](const std::string& wav, Reason why) {
      kept.push_back(FileReason{wav, std::move(why)});
    };
    auto system = [](ReasonKind kind, const std::string& path, const std::string& line) {
      Reason why(kind, path);
      why.system = line;
      return why;
    };
    os::Os& sys = os::CurrentOs();
    os::DirSearch search;
    std::string err;
    std::set<std::string> seen;
    for (bool found = search.First(pattern.c_str(), os::kEveryAttribute, &err); found;
         found = search.Next(&err)) {
      if (search.attributes() & os::kAttrDirectory) continue;
      std::string wav_name;
      PathBuffer xa, wav;
      if (!WavCounterpartName(search.name(), &wav_name)) continue;
      if (!seen.insert(wav_name).second) continue;  // a.xa and a.XA share a.WAV
      if (!files_.count(NameKey(wav_name))) continue;
      if (!search.query_error().empty()) {
        keep(wav_name, system(ReasonKind::kWavUnqueried, search.name(), search.query_error()));
        continue;
      }
      // What a link names is no sound of this folder: the WAV file may be its only copy.
      if (search.attributes() & os::kAttrReparsePoint) {
        keep(wav_name, Reason(ReasonKind::kIsLink, search.name()));
        continue;
      }
      if (!Join(search.name(), &xa) || !Join(wav_name, &wav)) continue;
      os::EntryStatus entry;
      std::string query_err;
      if (!Entry(wav.c_str(), &entry, &query_err)) {
        if (!query_err.empty()) {
          keep(wav_name, system(ReasonKind::kItUnqueried, "", query_err));
          ++result_.wav_files_failed;
        }
        continue;
      }
      if (entry.attributes & os::kAttrDirectory) continue;
      if (trouble_ != ReasonKind::kNone) {
        keep(wav_name, Reason(trouble_));
        continue;
      }
      if (named.count(NameKey(wav_name))) {
        keep(wav_name, Reason(ReasonKind::kNamedBySong));
        continue;
      }
      Reason why;
      if (!WavIsExactDecode(xa.c_str(), wav.c_str(), &why)) {
        Reason not_ours(ReasonKind::kNotOurDecode, search.name());
        not_ours.causes.push_back(why);
        keep(wav_name, not_ours);
        continue;
      }
      std::string remove_err;
      if (!dry_run_ && !sys.RemoveFile(wav.c_str(), &remove_err)) {
        keep(wav_name, Reason::System(remove_err));
        ++result_.wav_files_failed;
        continue;
      }
      removed.push_back(FileReason{wav_name, Reason()});
    }
    if (!err.empty()) {
      Note(NoteKind::kSearchStopped, folder_.c_str(), Reason::System(err));
      ++result_.folders_unreadable;
    }
    const int n_removed = static_cast<int>(removed.size()), n_kept = static_cast<int>(kept.size());
    result_.wav_files_removed += n_removed;
    result_.wav_files_kept += n_kept;
    if (n_removed > 0)
      events_.Note(FilesNote(dry_run_ ? NoteKind::kWavToRemove : NoteKind::kWavRemoved,
                             folder_.c_str(), removed));
    if (n_kept > 0) events_.Note(FilesNote(NoteKind::kWavKept, folder_.c_str(), kept));
  }

  const PathBuffer& folder_;
  const bool dry_run_;
  WalkEvents& events_;
  WalkResult& result_;
  std::set<std::string> files_;  // NameKey of each file
  bool listed_all_ = true;       // files_ holds every one
  ReadInstead would_restore_;    // song file name -> backup copy path
  // Why no WAV file of the folder may go; kNone when all went well.
  ReasonKind trouble_ = ReasonKind::kNone;
};

}  // namespace

void UndoSongFolder(const PathBuffer& folder, os::DirSearch& songs, bool dry_run,
                    WalkEvents& events, WalkResult* result) {
  FolderUndo(folder, dry_run, events, result).Run(songs);
}

void NoteOrphanBackups(const PathBuffer& folder, WalkEvents& events, WalkResult* result) {
  PathBuffer pattern = folder;
  if (!JoinPath(pattern, "*.KS_")) return;
  std::vector<FileReason> orphans;
  os::DirSearch search;
  for (bool found = search.First(pattern.c_str(), os::kEveryAttribute & ~os::kAttrDirectory); found;
       found = search.Next()) {
    // An entry that cannot be looked at is named by the song file search.
    if (!search.query_error().empty()) continue;
    PathBuffer song = folder;
    if (!JoinPath(song, search.name().c_str()) || song.empty()) continue;
    // Its song file is the same name ending in Q, in either letter case.
    bool song_there = false, unknown = false;
    for (char q : {'Q', 'q'}) {
      song.data()[song.size() - 1] = q;
      os::EntryStatus status;
      std::string err;
      if (Entry(song.c_str(), &status, &err)) song_there = true;
      if (!err.empty()) unknown = true;
    }
    if (!song_there && !unknown) orphans.push_back(FileReason{search.name(), Reason()});
  }
  if (orphans.empty()) return;
  result->backups_orphaned += static_cast<int>(orphans.size());
  events.Note(FilesNote(NoteKind::kBackupOrphaned, folder.c_str(), orphans));
}
