#include "app/undo.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "convert/song_restore.h"
#include "convert/song_rewrite.h"
#include "decode/clean_up.h"
#include "platform/os.h"

namespace {

// Every attribute, so that hidden, system and read-only files are seen too.
constexpr uint32_t kEverything = 63;
// How many file names a note names before it only counts the rest.
constexpr size_t kNamesShown = 5;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Folded(std::string name) {
  for (char& c : name) c = Upper(c);
  return name;
}

std::string NameList(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size() && i < kNamesShown; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > kNamesShown)
    text += " ... (+" + std::to_string(names.size() - kNamesShown) + ")";
  return text;
}

// Whether `path` exists: false with *err empty when it does not, set when
// it could not be looked at.
bool Exists(const char* path, uint32_t* attributes, std::string* err) {
  std::string query_err;
  if (os::CurrentOs().GetAttributes(path, attributes, &query_err)) return true;
  // A second look tells a missing file from one that could not be queried.
  uint32_t again;
  if (os::CurrentOs().GetAttributes(path, &again, nullptr)) *err = query_err;
  return false;
}

class FolderUndo {
 public:
  FolderUndo(const PathBuffer& folder, bool dry_run, UndoReport& report, WalkResult* result)
      : folder_(folder), dry_run_(dry_run), report_(report), result_(*result) {}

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
      SongFile(songs.name(), (songs.attributes() & os::kAttrReparsePoint) != 0);
    } while (songs.Next(&err));
    if (!err.empty()) {
      Note(NoteKind::kSearchStopped, folder_.c_str(), err);
      ++result_.folders_unreadable;
      Trouble("the search for its song files stopped");
    }
    WavFiles();
  }

 private:
  void Note(NoteKind kind, const std::string& path, const std::string& detail = "", int count = 0) {
    report_.Note(WalkNote{kind, path, detail, count});
  }
  void Trouble(const std::string& why) {
    if (trouble_.empty()) trouble_ = why;
  }
  void NotRestored(const std::string& song, const std::string& why) {
    Note(NoteKind::kNotRestored, song, why);
    ++result_.song_files_unrestored;
  }
  void Unqueried(const std::string& name, const std::string& why) {
    Note(NoteKind::kEntryUnqueried, std::string(folder_.c_str()) + os::kSeparator + name, why);
    ++result_.entries_skipped;
    Trouble("an entry of it could not be looked at");
  }
  bool Join(const std::string& name, PathBuffer* path) {
    *path = folder_;
    if (JoinPath(*path, name.c_str())) return true;
    Note(NoteKind::kPathTooLong, std::string(folder_.c_str()) + os::kSeparator + name);
    ++result_.entries_skipped;
    Trouble("a path in it would be too long");
    return false;
  }

  // The names of the folder's files, letter case folded: where the backup
  // copies' XA files are looked for.
  void ListFiles() {
    PathBuffer pattern;
    if (!Join("*.*", &pattern)) return;
    os::DirSearch search;
    std::string err;
    for (bool found = search.First(pattern.c_str(), kEverything, &err); found;
         found = search.Next(&err)) {
      if (search.attributes() & os::kAttrReparsePoint) links_.insert(Folded(search.name()));
      if (!(search.attributes() & os::kAttrDirectory)) files_.insert(Folded(search.name()));
    }
    if (!err.empty()) {
      // Whatever was not listed counts as missing: nothing is put back on a guess.
      Note(NoteKind::kSearchStopped, folder_.c_str(), err);
      ++result_.folders_unreadable;
      Trouble("its files could not be listed");
    }
  }

  void SongFile(const std::string& name, bool is_link) {
    PathBuffer song, backup;
    if (!Join(name, &song)) return;
    if (!BackupCopyPath(song.c_str(), &backup)) return;  // it can have none
    uint32_t attributes = 0;
    std::string err;
    if (!Exists(backup.c_str(), &attributes, &err)) {
      if (err.empty()) return;  // never converted, or put back already
      Trouble("a song file could not be looked at");
      return NotRestored(song.c_str(), "cannot look at its backup copy: " + err);
    }
    if (attributes & os::kAttrDirectory)
      return NotRestored(song.c_str(), std::string(backup.c_str()) + " is a folder");
    // The undo writes through no link, and renames none into a song file's place.
    const std::string backup_name =
        backup.c_str() + FolderPrefixLength(backup.c_str(), os::kSeparator);
    if (is_link || links_.count(Folded(backup_name)))
      return NotRestored(song.c_str(),
                         std::string(is_link ? "it" : "its backup copy") + " is a link");

    os::Os& sys = os::CurrentOs();
    // A backup copy that is a second name of the song file is what an
    // interrupted conversion leaves: the song file holds its original already.
    if (sys.SameFile(song.c_str(), backup.c_str())) {
      report_.Restoring(song.c_str());
      if (!dry_run_ && !sys.RemoveFile(backup.c_str(), &err)) {
        report_.RestoreFailed(song.c_str(), err);
        ++result_.song_files_unrestored;
        return;
      }
      ++result_.song_files_restored;
      return;
    }

    bool same = false;
    if (!IsConversionOf(song.c_str(), backup.c_str(), &same, &err)) {
      Trouble("a song file could not be read");
      return NotRestored(song.c_str(), err);
    }
    if (!same)
      return NotRestored(song.c_str(), std::string("it is not what the conversion made of ") +
                                           backup.c_str() +
                                           ": changed since, or converted by "
                                           "another program");
    std::vector<std::string> xa_names, missing;
    if (!DeclaredSoundNames(backup.c_str(), true, &xa_names, &err)) {
      Trouble("a backup copy could not be read");
      return NotRestored(song.c_str(), err);
    }
    for (const std::string& xa : xa_names) {
      if (!files_.count(Folded(xa)) &&
          std::find(missing.begin(), missing.end(), xa) == missing.end())
        missing.push_back(xa);
    }
    if (!missing.empty())
      return NotRestored(song.c_str(),
                         "the XA files its backup copy names are gone: " + NameList(missing));

    report_.Restoring(song.c_str());
    if (dry_run_) {
      would_restore_[name] = backup.c_str();
    } else if (!RestoreSongFile(song.c_str(), backup.c_str(), &err)) {
      report_.RestoreFailed(song.c_str(), err);
      ++result_.song_files_unrestored;
      return;
    }
    ++result_.song_files_restored;
  }

  // What the song files of the folder name once they are back, letter case
  // folded; false when one could not be read.
  bool NamedAfterRestore(std::set<std::string>* named) {
    PathBuffer pattern;
    if (!Join("*.KSQ", &pattern)) return false;
    os::DirSearch search;
    std::string err;
    for (bool found = search.First(pattern.c_str(), kEverything, &err); found;
         found = search.Next(&err)) {
      if ((search.attributes() & os::kAttrDirectory) ||
          IsRewriteTemporaryName(search.name().c_str()))
        continue;
      PathBuffer song;
      if (!Join(search.name(), &song)) return false;
      // A dry run reads the backup copy that would take the song file's place.
      auto instead = would_restore_.find(search.name());
      const char* source = instead != would_restore_.end() ? instead->second.c_str() : song.c_str();
      std::vector<std::string> names;
      std::string read_err;
      if (!DeclaredSoundNames(source, false, &names, &read_err)) {
        Note(NoteKind::kSongFileUnreadable, source, read_err);
        ++result_.song_files_failed;
        return false;
      }
      for (const std::string& n : names) named->insert(Folded(n));
    }
    if (!err.empty()) {
      Note(NoteKind::kSearchStopped, folder_.c_str(), err);
      ++result_.folders_unreadable;
      return false;
    }
    return true;
  }

  // The WAV file beside each XA file goes when our decoder made it from that
  // XA file and nothing names it any more.
  void WavFiles() {
    std::set<std::string> named;
    if (trouble_.empty() && !NamedAfterRestore(&named)) Trouble("a song file could not be read");
    PathBuffer pattern;
    if (!Join("*.XA", &pattern)) return;
    std::vector<std::string> removed, kept;
    auto keep = [&](const std::string& wav, const std::string& why) {
      kept.push_back(wav + " (" + why + ")");
    };
    os::Os& sys = os::CurrentOs();
    os::DirSearch search;
    std::string err;
    std::set<std::string> seen;
    for (bool found = search.First(pattern.c_str(), kEverything, &err); found;
         found = search.Next(&err)) {
      if (search.attributes() & os::kAttrDirectory) continue;
      std::string wav_name;
      PathBuffer xa, wav;
      if (!WavCounterpartName(search.name(), &wav_name)) continue;
      if (!seen.insert(wav_name).second) continue;  // a.xa and a.XA share a.WAV
      if (!files_.count(Folded(wav_name))) continue;
      if (!search.query_error().empty()) {
        keep(wav_name, "cannot look at " + search.name() + ": " + search.query_error());
        continue;
      }
      if ((search.attributes() & os::kAttrReparsePoint) || links_.count(Folded(wav_name))) {
        keep(wav_name, "it or its XA file is a link");
        continue;
      }
      if (!Join(search.name(), &xa) || !Join(wav_name, &wav)) continue;
      uint32_t attributes;
      std::string query_err;
      if (!Exists(wav.c_str(), &attributes, &query_err)) {
        if (!query_err.empty()) {
          keep(wav_name, "cannot look at it: " + query_err);
          ++result_.wav_files_failed;
        }
        continue;
      }
      if (attributes & os::kAttrDirectory) continue;
      if (!trouble_.empty()) {
        keep(wav_name, trouble_);
        continue;
      }
      if (named.count(Folded(wav_name))) {
        keep(wav_name, "a song file names it");
        continue;
      }
      std::string why;
      if (!WavIsDecodeOf(xa.c_str(), wav.c_str(), &why)) {
        keep(wav_name, why);
        continue;
      }
      if (!dry_run_ && !sys.RemoveFile(wav.c_str(), &why)) {
        keep(wav_name, why);
        ++result_.wav_files_failed;
        continue;
      }
      removed.push_back(wav_name);
    }
    if (!err.empty()) {
      Note(NoteKind::kSearchStopped, folder_.c_str(), err);
      ++result_.folders_unreadable;
    }
    const int n_removed = static_cast<int>(removed.size()), n_kept = static_cast<int>(kept.size());
    result_.wav_files_removed += n_removed;
    result_.wav_files_kept += n_kept;
    if (n_removed > 0)
      Note(dry_run_ ? NoteKind::kWavToRemove : NoteKind::kWavRemoved, folder_.c_str(),
           NameList(removed), n_removed);
    if (n_kept > 0) Note(NoteKind::kWavKept, folder_.c_str(), NameList(kept), n_kept);
  }

  const PathBuffer& folder_;
  const bool dry_run_;
  UndoReport& report_;
  WalkResult& result_;
  std::set<std::string> files_;                       // folded names
  std::set<std::string> links_;                       // folded names of links
  std::map<std::string, std::string> would_restore_;  // song file name -> backup copy path
  std::string trouble_;  // why no WAV file of the folder may go; empty when all went well
};

}  // namespace

void UndoSongFolder(const PathBuffer& folder, os::DirSearch& songs, bool dry_run,
                    UndoReport& report, WalkResult* result) {
  FolderUndo(folder, dry_run, report, result).Run(songs);
}
