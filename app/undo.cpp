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
  os::ErrorCode code = os::ErrorCode::kNone;
  if (os::CurrentOs().GetEntryStatus(path, status, err, &code)) return true;
  if (code == os::ErrorCode::kNotFound) err->clear();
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
      // Folders and our own temporary files are no song files, whatever they are called.
      if (!IsSongFileEntry(songs.attributes(), songs.name())) continue;
      if (!songs.query_error().empty()) {
        Unqueried(songs.name(), songs.query_error());
        continue;
      }
      UndoSongFile(songs.name());
    } while (songs.Next(&err));
    if (!err.empty()) {
      Note(NoteKind::kSearchStopped, folder_.c_str(), Reason::System(err));
      ++result_.folders_unreadable;
      Trouble(Reason(Problem::kSearchStopped, Subject::kSongFile));
    }
    RemoveDecodedWavs();
    NoteOrphanBackups(folder_, events_, &result_);
  }

 private:
  void Note(NoteKind kind, const std::string& path, const Reason& why = Reason()) {
    events_.Note(WalkNote{kind, path, why, 0, {}});
  }
  // The first failure in the folder, which keeps every WAV file of it.
  void Trouble(const Reason& why) {
    if (trouble_.empty()) trouble_ = why;
  }
  void NotRestored(const std::string& song, const Reason& why) {
    Note(NoteKind::kNotRestored, song, why);
    ++result_.song_files_unrestored;
  }
  // NotRestored, and false: the song file stays as it is.
  bool Refuse(const std::string& song, const Reason& why) {
    NotRestored(song, why);
    return false;
  }
  void Unqueried(const std::string& name, const std::string& why) {
    Note(NoteKind::kEntryUnqueried, std::string(folder_.c_str()) + os::kSeparator + name,
         Reason::System(why));
    ++result_.entries_skipped;
    Trouble(Reason(Problem::kUnqueried, Subject::kEntry));
  }
  bool Join(const std::string& name, PathBuffer* path) {
    *path = folder_;
    if (JoinPath(*path, name.c_str())) return true;
    Note(NoteKind::kPathTooLong, std::string(folder_.c_str()) + os::kSeparator + name);
    ++result_.entries_skipped;
    Trouble(Reason(Problem::kTooLong, Subject::kEntry));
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
      Trouble(Reason(Problem::kSearchStopped, Subject::kFolder));
      listed_all_ = false;
    }
  }

  // A song file and its backup copy, as the undo found them.
  struct SongAndBackup {
    PathBuffer song, backup;
    os::EntryStatus song_entry, backup_entry;
  };

  // Puts back the song file `name` of the folder where that is safe.
  void UndoSongFile(const std::string& name) {
    SongAndBackup pair;
    if (!LookAtSongAndBackup(name, &pair)) return;
    // A backup copy that is a second name of the song file, or an exact copy
    // of it, is what a conversion killed before the new content took the song
    // file's place leaves: the song file holds its original already.
    const char* song = pair.song.c_str();
    const char* backup = pair.backup.c_str();
    std::string err;
    bool spare = os::CurrentOs().SameFile(song, backup);
    if (!spare && pair.song_entry.size == pair.backup_entry.size &&
        !IsCopyOf(song, backup, &spare, &err)) {
      Trouble(Reason(Problem::kUnreadable, Subject::kSongFile));
      return NotRestored(song, Reason::System(err));
    }
    if (spare) return RemoveSpare(song, backup);

    bool same = false;
    if (!IsConversionOf(song, backup, &same, &err)) {
      Trouble(Reason(Problem::kUnreadable, Subject::kSongFile));
      return NotRestored(song, Reason::System(err));
    }
    if (!same)
      return NotRestored(song, Reason(Problem::kNotTheConversion, Subject::kBackup, backup));
    SongNames names;
    if (!BackupNames(backup, &names, &err)) {
      Trouble(Reason(Problem::kUnreadable, Subject::kBackup));
      return NotRestored(song, Reason::System(err));
    }
    std::vector<std::string> gone;
    Reason lost;
    if (!SoundsSafe(names, &gone, &lost)) return NotRestored(song, lost);
    PutBack(name, song, backup, gone);
  }

  // False when the song file `name` is to stay as it is: it has no backup
  // copy, or one of the two is not a plain file (noted).
  bool LookAtSongAndBackup(const std::string& name, SongAndBackup* pair) {
    if (!Join(name, &pair->song)) return false;
    if (!BackupCopyPath(pair->song.c_str(), &pair->backup)) return false;  // it can have none
    const char* song = pair->song.c_str();
    const char* backup = pair->backup.c_str();
    std::string err;
    if (!Entry(backup, &pair->backup_entry, &err)) {
      if (err.empty()) return false;  // never converted, or put back already
      Trouble(Reason(Problem::kUnqueried, Subject::kSongFile));
      Reason why(Problem::kUnqueried, Subject::kBackup, backup);
      why.system = err;
      return Refuse(song, why);
    }
    // The undo writes through no link, renames none, and reads only plain files.
    const uint32_t backup_attributes = pair->backup_entry.attributes;
    if (backup_attributes & os::kAttrReparsePoint)
      return Refuse(song, Reason::NotPlain(Subject::kBackup, EntryType::kLink));
    if (backup_attributes & os::kAttrDirectory)
      return Refuse(song, Reason::NotPlain(Subject::kBackup, EntryType::kFolder, backup));
    if (!pair->backup_entry.regular_file)
      return Refuse(song, Reason::NotPlain(Subject::kBackup, EntryType::kOther, backup));
    if (!os::CurrentOs().GetEntryStatus(song, &pair->song_entry, &err)) {
      Trouble(Reason(Problem::kUnqueried, Subject::kSongFile));
      return Refuse(song, Reason::System(err));
    }
    const uint32_t song_attributes = pair->song_entry.attributes;
    if (song_attributes & os::kAttrDirectory) return false;  // no song file
    if (song_attributes & os::kAttrReparsePoint)
      return Refuse(song, Reason::NotPlain(Subject::kIt, EntryType::kLink));
    if (!pair->song_entry.regular_file)
      return Refuse(song, Reason::NotPlain(Subject::kIt, EntryType::kOther));
    return true;
  }

  // The backup copy that holds the song file's own bytes goes.
  void RemoveSpare(const char* song, const char* backup) {
    events_.SongFile(song);
    Reason failed;
    if (!dry_run_ && !RemoveSpareBackup(song, backup, &failed)) {
      events_.SongFileFailed(song, failed);
      ++result_.song_files_unrestored;
      return;
    }
    ++result_.song_files_restored;
  }

  // Whether putting back a song file whose backup copy declares `names` loses
  // no sound; else false with *lost saying why. An XA file that is gone while
  // its WAV file is there was deleted by the clean-up: its sound lives on in
  // the WAV file alone, which the restored song file would no longer name.
  // One gone with its WAV file loses nothing: it is in *gone.
  bool SoundsSafe(const SongNames& names, std::vector<std::string>* gone, Reason* lost) {
    Reason in_wav_alone(Problem::kXaFilesGone, Subject::kBackup),
        nowhere(Problem::kMaybeGone, Subject::kBackup);
    std::set<std::string> seen;
    for (const std::string& xa : names.rewritten) {
      if (files_.count(NameKey(xa)) || !seen.insert(NameKey(xa)).second) continue;
      std::string wav;
      WavCounterpartName(xa, &wav);
      if (files_.count(NameKey(wav)))
        in_wav_alone.gone.push_back({xa, wav});
      else
        nowhere.names.push_back(xa);
    }
    if (!in_wav_alone.gone.empty()) {
      *lost = in_wav_alone;
      return false;
    }
    // Unlisted is not gone: the WAV file may be there all the same.
    if (!nowhere.names.empty() && !listed_all_) {
      *lost = nowhere;
      return false;
    }
    *gone = nowhere.names;
    return true;
  }

  // Puts the backup copy in the song file's place (a dry run remembers it),
  // noting the XA files `gone` with their WAV files.
  void PutBack(const std::string& name, const char* song, const char* backup,
               const std::vector<std::string>& gone) {
    events_.SongFile(song);
    Reason failed;
    if (dry_run_) {
      would_restore_[name] = backup;
    } else if (!RestoreSongFile(song, backup, &failed)) {
      events_.SongFileFailed(song, failed);
      ++result_.song_files_unrestored;
      return;
    }
    ++result_.song_files_restored;
    if (gone.empty()) return;
    std::vector<FileReason> missing;
    missing.reserve(gone.size());
    for (const std::string& xa : gone) missing.push_back(FileReason{xa, Reason()});
    events_.Note(FilesNote(NoteKind::kSoundsMissing, song, missing));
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
  void RemoveDecodedWavs() {
    std::set<std::string> named;
    if (trouble_.empty() && !NamedAfterRestore(&named))
      Trouble(Reason(Problem::kUnreadable, Subject::kSongFile));
    PathBuffer pattern;
    if (!Join("*.XA", &pattern)) return;
    std::vector<FileReason> removed, kept;
    os::DirSearch search;
    std::string err;
    std::set<std::string> seen;
    for (bool found = search.First(pattern.c_str(), os::kEveryAttribute, &err); found;
         found = search.Next(&err)) {
      if (search.attributes() & os::kAttrDirectory) continue;
      std::string wav_name;
      if (!WavCounterpartName(search.name(), &wav_name)) continue;
      if (!seen.insert(wav_name).second) continue;  // a.xa and a.XA share a.WAV
      if (!files_.count(NameKey(wav_name))) continue;
      PathBuffer wav;
      Reason why;
      switch (WavFate(search, wav_name, named, &wav, &why)) {
        case Fate::kNone:
          break;
        case Fate::kKeptByFailure:
          ++result_.wav_files_failed;
          kept.push_back(FileReason{wav_name, why});
          break;
        case Fate::kKept:
          kept.push_back(FileReason{wav_name, why});
          break;
        case Fate::kRemove: {
          std::string remove_err;
          if (!dry_run_ && !os::CurrentOs().RemoveFile(wav.c_str(), &remove_err)) {
            kept.push_back(FileReason{wav_name, Reason::System(remove_err)});
            ++result_.wav_files_failed;
          } else {
            removed.push_back(FileReason{wav_name, Reason()});
          }
          break;
        }
      }
    }
    if (!err.empty()) {
      Note(NoteKind::kSearchStopped, folder_.c_str(), Reason::System(err));
      ++result_.folders_unreadable;
    }
    NoteWavs(removed, kept);
  }

  // What becomes of the WAV file `wav_name` beside the XA file the search
  // stands at: nothing (there is none), kept for *why, or removed (at *wav).
  enum class Fate { kNone, kKept, kKeptByFailure, kRemove };
  Fate WavFate(const os::DirSearch& search, const std::string& wav_name,
               const std::set<std::string>& named, PathBuffer* wav, Reason* why) {
    if (!search.query_error().empty()) {
      *why = Reason(Problem::kUnqueried, Subject::kXa, search.name());
      why->system = search.query_error();
      return Fate::kKept;
    }
    // What a link names is no sound of this folder: the WAV file may be its only copy.
    if (search.attributes() & os::kAttrReparsePoint) {
      *why = Reason::NotPlain(Subject::kXa, EntryType::kLink, search.name());
      return Fate::kKept;
    }
    PathBuffer xa;
    if (!Join(search.name(), &xa) || !Join(wav_name, wav)) return Fate::kNone;
    os::EntryStatus entry;
    std::string query_err;
    if (!Entry(wav->c_str(), &entry, &query_err)) {
      if (query_err.empty()) return Fate::kNone;
      *why = Reason(Problem::kUnqueried, Subject::kIt);
      why->system = query_err;
      return Fate::kKeptByFailure;
    }
    if (entry.attributes & os::kAttrDirectory) return Fate::kNone;
    if (!trouble_.empty()) {
      *why = trouble_;
      return Fate::kKept;
    }
    if (named.count(NameKey(wav_name))) {
      *why = Reason(Problem::kNamedBySong, Subject::kWav);
      return Fate::kKept;
    }
    Reason check;
    if (!WavIsExactDecode(xa.c_str(), wav->c_str(), &check)) {
      *why = Reason(Problem::kNotOurDecode, Subject::kXa, search.name());
      why->causes.push_back(check);
      return Fate::kKept;
    }
    return Fate::kRemove;
  }

  void NoteWavs(const std::vector<FileReason>& removed, const std::vector<FileReason>& kept) {
    result_.wav_files_removed += static_cast<int>(removed.size());
    result_.wav_files_kept += static_cast<int>(kept.size());
    if (!removed.empty())
      events_.Note(FilesNote(dry_run_ ? NoteKind::kWavToRemove : NoteKind::kWavRemoved,
                             folder_.c_str(), removed));
    if (!kept.empty()) events_.Note(FilesNote(NoteKind::kWavKept, folder_.c_str(), kept));
  }

  const PathBuffer& folder_;
  const bool dry_run_;
  WalkEvents& events_;
  WalkResult& result_;
  std::set<std::string> files_;  // NameKey of each file
  bool listed_all_ = true;       // files_ holds every one
  ReadInstead would_restore_;    // song file name -> backup copy path
  // Why no WAV file of the folder may go; empty when all went well.
  Reason trouble_;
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
