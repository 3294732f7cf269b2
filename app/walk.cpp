#include "app/walk.h"

#include <algorithm>
#include <map>
#include <set>

#include "app/collection_events.h"
#include "app/folder_queue.h"
#include "app/pending_decode.h"
#include "app/song_folders.h"
#include "app/song_wavs.h"
#include "app/undo.h"
#include "common/file_names.h"
#include "common/path.h"
#include "convert/named_sounds.h"
#include "convert/song_rewrite.h"
#include "convert/song_scan.h"
#include "decode/clean_up.h"
#include "decode/wav_check.h"
#include "decode/xa_decoder.h"
#include "platform/dir_search.h"
#include "platform/os.h"
#include "xa/decode_file.h"

namespace {

// Song files whatever their attributes.
constexpr uint32_t kSongFileMask = os::kEveryAttribute;
constexpr char kXaPattern[] = "*.XA";

// This run's hold on a song folder, from before its leftovers are removed to
// the end of its clean-up: no other run touches the folder meanwhile.
class HeldFolder {
 public:
  HeldFolder() = default;
  ~HeldFolder() { os::CurrentOs().UnlockFolder(lock_); }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  // False with *busy set when another run holds it (err empty), or with err set.
  bool Take(const char* folder, bool wait, bool* busy, std::string* err) {
    lock_ = os::CurrentOs().LockFolder(folder, wait, busy, err);
    return lock_ != nullptr;
  }

 private:
  os::FolderLock* lock_ = nullptr;
};

// What names a song folder within one drop: the same folder reached twice
// (a collection dropped twice, or a collection and its own "." entry) has the
// same key.
std::string FolderKey(const PathBuffer& collection, const std::string& entry_name) {
  std::string key =
      entry_name == "." ? collection.c_str() : JoinedPathText(collection.c_str(), entry_name);
#ifdef _WIN32
  key = os::AsciiUpper(key);
#endif
  return key;
}

class Walk {
 public:
  // `through_folders`: what the drop's song files name through a folder part,
  // gathered before anything was changed. With a queue the song folders go
  // there, each to a Walk of its own.
  Walk(const WalkOptions& options, WalkEvents& events, const NamedThroughFolders& through_folders,
       FolderQueue* queue = nullptr)
      : options_(options), events_(events), through_folders_(through_folders), queue_(queue) {}

  // False when the rest of the drop is to be left alone.
  bool WalkItem(const DroppedItem& item);
  // Whether the walk is to end before the next item or song folder.
  bool Stopped() {
    if (!result_.stopped && events_.StopWanted()) result_.stopped = true;
    return result_.stopped;
  }
  const WalkResult& result() const { return result_; }

 private:
  // False when the item is no folder: the rest of the drop is left alone.
  // *unreadable when it could not be looked at (noted).
  bool CheckCollection(const std::string& path, bool* unreadable);
  // Notes what the look before anything changed could not read at item `index`.
  void NoteUnreadBeforeChange(size_t index);
  // Walks the entries of the collection folder at `path`; false when the walk
  // is to end. `unreadable`: the folder has had its note already.
  bool WalkCollection(const std::string& path, bool unreadable);
  // Works on a song folder, here or on the queue.
  void WalkOrQueueSongFolder(const PathBuffer& collection, const std::string& entry_name);
  void WalkSongFolder(const PathBuffer& collection, const std::string& entry_name);
  // Removes what an interrupted earlier run left in `folder`, with notes.
  void RemoveLeftovers(const PathBuffer& folder);
  // The conversion of one song folder, its song file search open: the song
  // files, the decoder's run and the clean-up.
  void ConvertSongFolder(const PathBuffer& folder, os::DirSearch& search);
  // The song files of one song folder, its search open; what became of them.
  struct SongFiles {
    bool converted = false;  // at least one was rewritten (in a dry run: would be)
    bool trouble = false;    // one failed or could not be looked at
    // Each song file rewritten, with the XA names it had: WAV names now.
    std::vector<std::pair<std::string, std::vector<std::string>>> rewritten;
  };
  SongFiles ConvertSongFiles(const PathBuffer& folder, os::DirSearch& search);
  // What the rewrite refuses for a song file before writing.
  struct Refusals {
    explicit Refusals(const PathBuffer& folder) : wav_names(folder) {}
    FolderWavNames wav_names;
    std::map<std::string, Reason> wav_names_looked_at;
  };
  // The song file the search stands at, into `songs`.
  void ConvertSongEntry(const PathBuffer& folder, const os::DirSearch& search, Refusals* refusals,
                        SongFiles* songs);
  // Runs the decoder; false when it did not run or failed.
  bool RunDecoder(const PathBuffer& folder);
  // Notes each song file rewritten now that names a WAV file not there.
  void CheckWavsMade(const PathBuffer& folder, const SongFiles& songs);
  // What the folder's song files name now; false when one could not be read,
  // which is noted unless *noted (the folder's trouble has had its note).
  bool ReadNames(const PathBuffer& folder, bool* noted, NamedSounds* named);
  // A dry run's clean-up where the decoder would run first.
  void ListXaToDecide(const PathBuffer& folder, const SongFiles& songs);
  // With a reason, every XA file stays for it. A dry run decides and lists.
  void CleanUpXaFiles(const PathBuffer& folder, const Reason& keep_reason,
                      const std::set<std::string>& still_named);
  void NoteCleanUp(const PathBuffer& folder, const CleanUpResult& cleanup);

  void Note(NoteKind kind, const std::string& path, const std::string& system_error = "",
            int count = 0) {
    Note(WalkNote{
        kind, path, system_error.empty() ? Reason() : Reason::System(system_error), count, {}});
  }
  void Note(const WalkNote& note) { events_.Note(note); }
  void NotePathTooLong(const std::string& path) {
    Note(NoteKind::kPathTooLong, path);
    ++result_.entries_skipped;
  }
  void Unqueried(const std::string& path, const std::string& why) {
    Note(NoteKind::kEntryUnqueried, path, why);
    ++result_.entries_skipped;
  }
  // False when the folder is to be left alone (noted).
  bool TakeFolder(const PathBuffer& folder, HeldFolder* held);

  const WalkOptions& options_;
  CollectionEvents events_;
  const NamedThroughFolders& through_folders_;
  FolderQueue* const queue_;
  WalkResult result_;
  size_t items_seen_ = 0;
};

bool Walk::WalkItem(const DroppedItem& item) {
  if (Stopped()) return false;
  const size_t index = items_seen_++;
  if (!item.has_name || item.path.empty()) {
    events_.Message(UserMessage::kNoName, "");
    return true;
  }
  events_.Begin(item.path);
  if (queue_) queue_->BeginCollection();
  bool unreadable = false;
  if (!CheckCollection(item.path, &unreadable)) return false;
  NoteUnreadBeforeChange(index);
  return WalkCollection(item.path, unreadable);
}

bool Walk::CheckCollection(const std::string& path, bool* unreadable) {
  uint32_t attributes = 0;
  std::string err;
  if (os::CurrentOs().GetAttributes(path.c_str(), &attributes, &err)) {
    if (attributes & os::kAttrDirectory) return true;
    events_.Message(UserMessage::kNotAFolder, path.c_str());
    result_.stopped_at_non_folder = true;
    return false;
  }
  // Walked as a folder all the same: one that is gone yields no entries.
  Note(NoteKind::kUnreadable, path, err);
  ++result_.folders_unreadable;
  *unreadable = true;
  return true;
}

void Walk::NoteUnreadBeforeChange(size_t index) {
  // Read before anything was changed, for what it names in other folders; so
  // no XA file goes in this run.
  if (through_folders_.unread().empty() || through_folders_.unread_item() != index) return;
  const bool search = through_folders_.unread_search();
  Note(search ? NoteKind::kSearchStopped : NoteKind::kSongFileUnreadable, through_folders_.unread(),
       through_folders_.unread_why());
  ++(search ? result_.folders_unreadable : result_.song_files_failed);
}

bool Walk::WalkCollection(const std::string& path, bool unreadable) {
  PathBuffer collection, pattern;
  if (!collection.Assign(path.c_str())) {
    NotePathTooLong(path);
    return true;
  }
  pattern = collection;
  if (!JoinPath(pattern, "*.*")) {
    NotePathTooLong(JoinedPathText(path, "*.*"));
    return true;
  }
  os::DirSearch entries;
  std::string search_err;
  for (bool found = entries.First(pattern.c_str(), kCollectionEntryMask, &search_err); found;
       found = entries.Next(&search_err)) {
    const std::string entry = JoinedPathText(path, entries.name());
    switch (KindOfCollectionEntry(entries)) {
      case CollectionEntry::kPassedOver:
        break;
      case CollectionEntry::kUnqueried:
        // Unqueried, it may be a song folder.
        Unqueried(entry, entries.query_error());
        break;
      case CollectionEntry::kLink:
        Note(NoteKind::kLinkNotWalked, entry);
        ++result_.entries_skipped;
        break;
      case CollectionEntry::kSongFolder:
        if (Stopped()) return false;
        // With folders side by side these mark the folder handed on, not done.
        events_.SongFolderStarted(entry.c_str());
        WalkOrQueueSongFolder(collection, entries.name());
        events_.SongFolderEnded(entry.c_str());
        break;
    }
  }
  // A folder that is gone has had its note already.
  if (!search_err.empty() && !unreadable) {
    Note(NoteKind::kSearchStopped, path, search_err);
    ++result_.folders_unreadable;
  }
  return true;
}

void Walk::WalkOrQueueSongFolder(const PathBuffer& collection, const std::string& entry_name) {
  if (!queue_) return WalkSongFolder(collection, entry_name);
  queue_->Add(FolderKey(collection, entry_name),
              [&options = options_, &through_folders = through_folders_, collection, entry_name,
               collection_path = events_.path()](WalkEvents& events, WalkResult* result) {
                Walk folder(options, events, through_folders);
                folder.events_.Begin(collection_path);
                folder.WalkSongFolder(collection, entry_name);
                *result = folder.result_;
              });
}

void Walk::WalkSongFolder(const PathBuffer& collection, const std::string& entry_name) {
  PathBuffer folder = collection;
  if (!JoinPath(folder, entry_name.c_str()))
    return NotePathTooLong(JoinedPathText(collection.c_str(), entry_name));
  PathBuffer pattern = folder;
  if (!JoinPath(pattern, kSongFilePattern))
    return NotePathTooLong(JoinedPathText(folder.c_str(), kSongFilePattern));

  // Taken before the search, so that the song files are seen as another run
  // left them; a dry run changes nothing and needs no turn.
  HeldFolder held;
  if (!options_.dry_run && !TakeFolder(folder, &held)) return;
  os::DirSearch search;
  std::string err;
  if (!search.First(pattern.c_str(), kSongFileMask, &err)) {
    if (!err.empty()) {
      Note(NoteKind::kSearchStopped, folder.c_str(), err);
      ++result_.folders_unreadable;
    } else if (options_.undo) {
      NoteOrphanBackups(folder, events_, &result_);
    }
    return;  // no song files: nothing to do there
  }
  if (!options_.dry_run) RemoveLeftovers(folder);
  if (options_.undo) return UndoSongFolder(folder, search, options_.dry_run, events_, &result_);
  ConvertSongFolder(folder, search);
}

void Walk::RemoveLeftovers(const PathBuffer& folder) {
  std::vector<FileReason> stuck;
  int removed = RemoveRewriteLeftovers(folder.c_str(), &stuck) +
                RemoveDecoderLeftovers(folder.c_str(), &stuck);
  if (removed > 0) {
    Note(NoteKind::kLeftoversRemoved, folder.c_str(), "", removed);
    result_.leftovers_removed += removed;
  }
  if (!stuck.empty()) {
    Note(FilesNote(NoteKind::kLeftoversStuck, folder.c_str(), stuck));
    result_.leftovers_stuck += static_cast<int>(stuck.size());
  }
}

void Walk::ConvertSongFolder(const PathBuffer& folder, os::DirSearch& search) {
  SongFiles songs = ConvertSongFiles(folder, search);
  // A dry run goes on only to say what the clean-up would do.
  if (options_.dry_run && !events_.CleanUpWanted()) return;

  bool decoded = true;
  // What the song files name, as they are on the disk: read when first asked
  // for, and again when the decoder has run since (right before the clean-up).
  NamedSounds named;
  bool names_current = false, names_read = false, unread_noted = songs.trouble;
  auto names = [&]() -> const std::set<std::string>& {
    if (!names_current) {
      named = NamedSounds();
      names_read = ReadNames(folder, &unread_noted, &named);
      names_current = true;
    }
    return named.keys;
  };
  bool xa_files = true;
  if (songs.converted) {
    if (options_.dry_run) return ListXaToDecide(folder, songs);
    decoded = RunDecoder(folder);
    CheckWavsMade(folder, songs);
  } else {
    std::string pending_err;
    if (DecodePending(folder.c_str(), names, &xa_files, &pending_err)) {
      if (options_.dry_run) return ListXaToDecide(folder, songs);
      Note(NoteKind::kDecodingResumed, folder.c_str());
      decoded = RunDecoder(folder);
      names_current = false;
    } else if (!pending_err.empty()) {
      Note(NoteKind::kDecodingUnknown, folder.c_str(), pending_err);
      songs.trouble = true;
      ++result_.folders_unreadable;
    }
  }
  if (!options_.dry_run && !events_.CleanUpWanted()) return;
  const Reason not_converted(Problem::kNotConverted, Subject::kFolderSongFile);
  if (songs.trouble) return CleanUpXaFiles(folder, not_converted, {});
  if (!decoded) return CleanUpXaFiles(folder, Reason(Problem::kFailed, Subject::kDecoder), {});
  // Nothing converted or decoded, and no XA file there a moment ago.
  if (!xa_files) return;
  names();
  if (!names_read)
    return CleanUpXaFiles(folder, Reason(Problem::kUnreadable, Subject::kFolderSongFile), {});
  CleanUpXaFiles(folder, Reason(), named.keys);
}

bool Walk::ReadNames(const PathBuffer& folder, bool* noted, NamedSounds* named) {
  std::string err;
  if (ReadNamedSounds(folder.c_str(), named, &err)) return true;
  if (*noted) return false;
  *noted = true;
  if (named->search_stopped) {
    Note(NoteKind::kSearchStopped, named->unread, err);
    ++result_.folders_unreadable;
  } else {
    Note(NoteKind::kSongFileUnreadable, named->unread, err);
    ++result_.song_files_failed;
  }
  return false;
}

bool Walk::TakeFolder(const PathBuffer& folder, HeldFolder* held) {
  bool busy = false;
  std::string err;
  if (held->Take(folder.c_str(), false, &busy, &err)) return true;
  if (busy) {
    Note(NoteKind::kFolderBusy, folder.c_str());
    if (held->Take(folder.c_str(), true, &busy, &err)) return true;
  }
  Note(NoteKind::kFolderNotTaken, folder.c_str(), err);
  ++result_.entries_skipped;
  return false;
}

Walk::SongFiles Walk::ConvertSongFiles(const PathBuffer& folder, os::DirSearch& search) {
  SongFiles songs;
  std::string err;
  Refusals refusals(folder);
  do {
    // Our own temporary files are no song files, whatever they are called.
    if (IsRewriteTemporaryName(search.name().c_str())) continue;
    if (!search.query_error().empty()) {
      // Unqueried, it may name XA files of the folder: they stay.
      Unqueried(JoinedPathText(folder.c_str(), search.name()), search.query_error());
      songs.trouble = true;
      continue;
    }
    ConvertSongEntry(folder, search, &refusals, &songs);
  } while (search.Next(&err));
  if (!err.empty()) {
    // Song files behind the failure were not looked at.
    Note(NoteKind::kSearchStopped, folder.c_str(), err);
    songs.trouble = true;
    ++result_.folders_unreadable;
  }
  return songs;
}

void Walk::ConvertSongEntry(const PathBuffer& folder, const os::DirSearch& search,
                            Refusals* refusals, SongFiles* songs) {
  PathBuffer song = folder;
  if (!JoinPath(song, search.name().c_str())) {
    NotePathTooLong(JoinedPathText(folder.c_str(), search.name()));
    songs->trouble = true;
    return;
  }
  // A folder whose name matches is no song file.
  if (search.attributes() & os::kAttrDirectory) return;
  std::string scan_err;
  SongNames names;  // what the rewrite would turn into WAV names
  const bool uses_xa = SongUsesXa(song.c_str(), &scan_err, &names);
  if (!names.elsewhere.empty()) {
    std::vector<FileReason> kept;
    for (const std::string& name : names.elsewhere) kept.push_back(FileReason{name, Reason()});
    Note(FilesNote(NoteKind::kXaElsewhereKept, song.c_str(), kept));
  }
  if (!uses_xa) {
    if (!scan_err.empty()) {
      // Unread, it may name XA files of the folder: they stay.
      Note(NoteKind::kSongFileUnreadable, song.c_str(), scan_err);
      songs->trouble = true;
      ++result_.song_files_failed;
    }
    return;
  }
  events_.SongFile(song.c_str());
  Reason reason;
  // The dry run refuses what the rewrite would refuse before writing.
  const bool refused =
      !WavNamesFit(folder, names.rewritten, &reason) ||
      !refusals->wav_names.NoTwins(names.rewritten, &reason) ||
      !NoWavInTheWay(folder, names.rewritten, &refusals->wav_names_looked_at, &reason) ||
      (options_.dry_run && !SongFileConvertible(song.c_str(), &reason));
  if (!refused && options_.dry_run) {
    songs->converted = true;  // would be
    ++result_.song_files_converted;
  } else if (!refused && ConvertSongFile(song.c_str(), &reason)) {
    songs->converted = true;
    ++result_.song_files_converted;
    songs->rewritten.emplace_back(song.c_str(), std::move(names.rewritten));
  } else {
    events_.SongFileFailed(song.c_str(), reason);
    songs->trouble = true;
    ++result_.song_files_failed;
  }
}

bool Walk::RunDecoder(const PathBuffer& folder) {
  char short_path[kPathBufferSize];
  // Without a short form our decoder takes the long path, blanks and all.
  const char* decoder_folder = folder.c_str();
  if (os::CurrentOs().ShortPath(folder.c_str(), short_path, sizeof short_path, nullptr))
    decoder_folder = short_path;
  events_.DecoderStarted(folder.c_str());
  Reason why;
  bool ok = RunXaDecoder(decoder_folder, &why);
  ++result_.decoder_runs;
  events_.DecoderEnded(folder.c_str(), ok);
  if (!ok) {
    Note(WalkNote{NoteKind::kDecoderFailed, folder.c_str(), why, 0, {}});
    ++result_.decoder_failures;
  }
  return ok;
}

void Walk::CheckWavsMade(const PathBuffer& folder, const SongFiles& songs) {
  // Whatever the decoder's answer: a song file may name an XA file that is not
  // there, or one the decoder could make nothing of.
  for (const auto& song : songs.rewritten) {
    const std::vector<FileReason> missing = MissingWavs(folder, song.second);
    if (missing.empty()) continue;
    Note(FilesNote(NoteKind::kSongFileIncomplete, song.first, missing));
    ++result_.song_files_incomplete;
  }
}

void Walk::ListXaToDecide(const PathBuffer& folder, const SongFiles& songs) {
  // As after the decoder's run, whatever it does.
  if (songs.trouble)
    return CleanUpXaFiles(folder, Reason(Problem::kNotConverted, Subject::kFolderSongFile), {});
  // What stays depends on what the decoder writes: told, not guessed.
  CleanUpResult listed;
  KeepMatchingFiles(folder.c_str(), kXaPattern, Reason(), &listed);
  result_.xa_files_to_decide += static_cast<int>(listed.kept.size());
  if (!listed.kept.empty()) Note(FilesNote(NoteKind::kXaToDecide, folder.c_str(), listed.kept));
  if (!listed.error.empty())
    Note(WalkNote{NoteKind::kCleanUpStopped, folder.c_str(), listed.error, 0, {}});
}

void Walk::CleanUpXaFiles(const PathBuffer& folder, const Reason& keep_reason,
                          const std::set<std::string>& still_named) {
  CleanUpResult cleanup;
  if (!keep_reason.empty()) {
    KeepMatchingFiles(folder.c_str(), kXaPattern, keep_reason, &cleanup);
  } else {
    DeleteMatchingFiles(folder.c_str(), kXaPattern, still_named, &cleanup,
                        options_.dry_run ? CleanUpMode::kDecideOnly : CleanUpMode::kDelete,
                        through_folders_.empty() ? nullptr : &through_folders_);
  }
  NoteCleanUp(folder, cleanup);
}

void Walk::NoteCleanUp(const PathBuffer& folder, const CleanUpResult& cleanup) {
  if (options_.dry_run) {
    result_.xa_files_to_delete += cleanup.deleted;
    result_.xa_files_to_keep += static_cast<int>(cleanup.kept.size());
    std::vector<FileReason> to_delete;
    for (const std::string& name : cleanup.deleted_names) to_delete.push_back({name, Reason()});
    if (!to_delete.empty()) Note(FilesNote(NoteKind::kXaToDelete, folder.c_str(), to_delete));
    if (!cleanup.kept.empty()) Note(FilesNote(NoteKind::kXaToKeep, folder.c_str(), cleanup.kept));
  } else {
    result_.xa_files_deleted += cleanup.deleted;
    result_.xa_files_kept += static_cast<int>(cleanup.kept.size());
    if (!cleanup.kept.empty()) Note(FilesNote(NoteKind::kXaKept, folder.c_str(), cleanup.kept));
  }
  if (!cleanup.error.empty())
    Note(WalkNote{NoteKind::kCleanUpStopped, folder.c_str(), cleanup.error, 0, {}});
}

}  // namespace

WalkResult WalkDrop(const std::vector<DroppedItem>& items, const WalkOptions& options,
                    WalkEvents& events) {
  // Before the first song folder is changed; only read from then on.
  const NamedThroughFolders through_folders =
      options.undo ? NamedThroughFolders() : GatherNamedThroughFolders(items);
  if (options.jobs <= 1) {
    Walk walk(options, events, through_folders);
    for (const DroppedItem& item : items) {
      if (!walk.WalkItem(item)) break;
    }
    return walk.result();
  }
  FolderQueue queue(options.jobs, events);
  Walk walk(options, queue.events(), through_folders, &queue);
  for (const DroppedItem& item : items) {
    if (!walk.WalkItem(item)) break;
  }
  WalkResult result = queue.Finish();
  result += walk.result();
  return result;
}
