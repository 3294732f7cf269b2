#include "convert/song_rewrite.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "common/file_names.h"
#include "common/leftovers.h"
#include "common/reason.h"
#include "convert/lent_read_only.h"
#include "convert/song_scan.h"
#include "convert/song_text.h"
#include "platform/os.h"
#include "platform/scoped_file.h"

namespace {

// The attributes a backup copy keeps of its song file.
constexpr uint32_t kCopiedAttributes = os::kAttrReadOnly | os::kAttrHidden | os::kAttrSystem;

// A temporary file of ours beside the song file, removed when the guard goes
// unless it was put in place.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (file_) os::CurrentOs().Close(file_, nullptr);
    if (!path_.empty() && !placed_) os::CurrentOs().RemoveFile(path_.c_str(), nullptr);
  }

  // Creates it, new and empty, under a free name.
  bool Create(const char* song_path, Reason* why);
  // Closes it; with `ok` false the writing failed already, for `write_err`.
  bool Close(bool ok, const std::string& write_err, Reason* why) {
    std::string close_err;
    const bool closed = os::CurrentOs().Close(file_, &close_err);
    file_ = nullptr;
    if (!ok) return Failed(why, write_err);
    if (!closed) return Failed(why, close_err);
    return true;
  }
  // Renamed into place: it stays.
  void Placed() { placed_ = true; }

  os::File* file() const { return file_; }
  const char* path() const { return path_.c_str(); }

 private:
  PathBuffer path_;
  os::File* file_ = nullptr;
  bool placed_ = false;
};

bool TemporaryFile::Create(const char* song_path, Reason* why) {
  // Each process starts elsewhere among the names, so that runs side by side
  // seldom try the same one.
  static std::atomic<unsigned> next{static_cast<unsigned>(os::CurrentProcessId())};
  os::Os& sys = os::CurrentOs();
  PathBuffer folder;
  size_t folder_length = FolderPrefixLength(song_path, os::kSeparator);
  std::string folder_text(song_path, folder_length);
  if (folder_length == 0 || !folder.Assign(folder_text.c_str())) {
    *why = Reason(Problem::kNoFolder, Subject::kSongFile, song_path);
    return false;
  }
  for (int attempt = 0; attempt < 64; ++attempt) {
    const std::string name = RewriteTemporaryName(next++ * 40503u + attempt);
    PathBuffer candidate = folder;
    if (!JoinPath(candidate, name.c_str())) {
      *why = Reason(Problem::kTooLong, Subject::kTemporary, song_path);
      return false;
    }
    uint32_t attributes;
    if (sys.GetAttributes(candidate.c_str(), &attributes, nullptr)) continue;  // taken
    std::string err;
    file_ = sys.CreateExclusive(candidate.c_str(), &err);
    if (!file_) return Failed(why, err);
    path_ = candidate;
    return true;
  }
  *why = Reason(Problem::kNoFreeName, Subject::kTemporary, song_path);
  return false;
}

// Writes the converted text of the song file into `out`, with its permissions.
bool WriteConverted(const char* song_path, os::File* out, std::string* err) {
  os::Os& sys = os::CurrentOs();
  os::ScopedFile in(sys, sys.OpenRead(song_path, err));
  if (!in) return false;
  SongTextWriter writer(out);
  if (!WriteConvertedText(in.get(), writer, err)) return false;
  // Before the flush, so that the new file reaches the disk with them.
  if (!sys.CopyPermissions(in.get(), out, err)) return false;
  if (writer.Finish()) return true;
  *err = writer.error();
  return false;
}

// Whether two files hold the same bytes (*same); false with *err set when
// either cannot be read to its end, as then nothing is known.
bool SameBytes(const char* a, const char* b, bool* same, std::string* err) {
  os::Os& sys = os::CurrentOs();
  os::ScopedFile fa(sys, sys.OpenRead(a, err));
  if (!fa) return false;
  os::ScopedFile fb(sys, sys.OpenRead(b, err));
  if (!fb) return false;
  constexpr size_t kChunk = 65536;
  std::unique_ptr<char[]> buffers(new char[2 * kChunk]);
  char* buffer_a = buffers.get();
  char* buffer_b = buffer_a + kChunk;
  bool read = true;
  *same = true;
  while (read && *same) {
    size_t got_a = 0, got_b = 0;
    read = sys.Read(fa.get(), buffer_a, kChunk, &got_a, err);
    // Reads of a file may come short: the second is filled to the first's count.
    while (read && *same && got_b < got_a) {
      size_t n = 0;
      read = sys.Read(fb.get(), buffer_b + got_b, got_a - got_b, &n, err);
      if (read && n == 0) *same = false;  // b is shorter
      got_b += n;
    }
    if (!read || !*same) break;
    if (got_a == 0) {
      size_t n = 0;
      read = sys.Read(fb.get(), buffer_b, 1, &n, err);
      if (read && n != 0) *same = false;  // b is longer
      break;
    }
    if (std::memcmp(buffer_a, buffer_b, got_a) != 0) *same = false;
  }
  return read;
}

// Where hard links are refused: an exact copy of the song file, complete and
// flushed under a temporary name with the song file's permissions, takes the
// backup copy path (never replacing anything), and then its attributes.
bool CopyToBackup(const char* song_path, uint32_t attributes, const char* backup, Reason* why) {
  os::Os& sys = os::CurrentOs();
  TemporaryFile copy;
  if (!copy.Create(song_path, why)) return false;
  std::string err;
  bool ok;
  {
    os::ScopedFile in(sys, sys.OpenRead(song_path, &err));
    ok = static_cast<bool>(in);
    constexpr size_t kChunk = 65536;
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (size_t got = 1; ok && got > 0;) {
      ok = sys.Read(in.get(), buffer.get(), kChunk, &got, &err) &&
           sys.Write(copy.file(), buffer.get(), got, &err);
    }
    ok = ok && sys.CopyPermissions(in.get(), copy.file(), &err) && sys.Flush(copy.file(), &err);
  }
  if (!copy.Close(ok, err, why)) return false;
  if (!sys.RenameNoReplace(copy.path(), backup, &err)) return Failed(why, err);
  copy.Placed();
  // Set once the copy is in place, as Windows deletes no read-only temporary
  // file; a run that finds the copy without them gives them (see below).
  if ((attributes & kCopiedAttributes) && !sys.SetAttributes(backup, attributes, &err)) {
    std::string remove_err;
    if (sys.RemoveFile(backup, &remove_err)) return Failed(why, err);
    // The copy stays without them, which the next run gives it.
    *why = ReadOnlyLostOnTheWay(Subject::kBackup, backup, remove_err, err);
    return false;
  }
  return true;
}

// The backup copy this call makes: a second name of the song file, or an
// exact copy where the volume has no hard links or where it must hold the
// attribute the song file lends (*copied). Removed when the guard goes unless
// the new content took the song file's place or it is kept as what holds
// that attribute.
class NewBackup {
 public:
  explicit NewBackup(const char* path) : path_(path) {}
  NewBackup(const NewBackup&) = delete;
  NewBackup& operator=(const NewBackup&) = delete;
  ~NewBackup() {
    std::string ignored;
    Remove(&ignored);
  }

  // The step after it failed for `step_err`: it goes, and false. Where it
  // stays, it stays as made (the next run carries on from it), or the reason
  // says that it lost its attributes on the way.
  bool Discard(const std::string& step_err, Reason* why) {
    std::string attr_err;
    if (Remove(&attr_err)) return Failed(why, step_err);
    *why = ReadOnlyLostOnTheWay(Subject::kBackup, path_, step_err, attr_err);
    return false;
  }

  bool Make(const char* song_path, uint32_t attributes, bool copy, bool* copied, Reason* why) {
    attributes_ = attributes;
    bool no_links = copy;
    if (!copy) {
      std::string link_err;
      made_ = os::CurrentOs().HardLink(song_path, path_, &no_links, &link_err);
      if (!made_ && !no_links) *why = Reason::System(link_err);
    }
    if (!made_ && no_links) made_ = copied_ = CopyToBackup(song_path, attributes, path_, why);
    *copied = copied_;
    return made_;
  }
  void Kept() { kept_ = true; }

 private:
  // Removes it unless kept; false with *attr_err set only where a copy that
  // stays could not get back the attributes it gave up for the removal.
  bool Remove(std::string* attr_err) {
    if (!made_ || kept_) return true;
    made_ = false;
    os::Os& sys = os::CurrentOs();
    // Windows deletes no read-only copy; a link shares the song file's attributes.
    const bool cleared =
        copied_ && sys.ReplaceRefusesReadOnly() && sys.SetAttributes(path_, 0, nullptr);
    if (sys.RemoveFile(path_, nullptr) || !cleared) return true;
    return sys.SetAttributes(path_, attributes_ & kCopiedAttributes, attr_err);
  }

  const char* path_;
  uint32_t attributes_ = 0;
  bool made_ = false, copied_ = false, kept_ = false;
};

}  // namespace

bool WriteConvertedText(os::File* in, SongTextWriter& writer, std::string* err) {
  SongTextReader reader(in);
  // Room for the converted line, one byte longer, and its line feed.
  char line[kLineBufferSize + 2];
  size_t length;
  while (reader.ReadLine(line, &length)) {
    if (IsXaDeclaration(line, length)) {
      if (line[length - 1] == '\n') --length;  // the name ends before it
      line[length - 2] = 'W';
      line[length - 1] = 'A';
      line[length] = 'V';
      line[length + 1] = '\n';
      length += 2;
    }
    if (!writer.WriteLine(line, length)) {
      *err = writer.error();
      return false;
    }
  }
  if (reader.failed()) {
    *err = reader.error();
    return false;
  }
  return true;
}

bool BackupCopyPath(const char* song_path, PathBuffer* backup) {
  if (!backup->Assign(song_path) || backup->empty()) return false;
  char* last = backup->data() + backup->size() - 1;
  if (*last == '_') return false;
  *last = '_';
  return true;
}

namespace {

// What the refusals made before anything is written found out.
struct Convertible {
  PathBuffer backup;
  os::EntryStatus song;     // the song file's entry
  os::EntryStatus earlier;  // the backup path's entry, when one is there
  bool linked_before = false;
  bool copied_before = false;
};

// A backup copy that is the song file itself was linked, one that holds the
// song file's very bytes was copied, by a rewrite that was interrupted before
// the new content took its place: carry on from there. (Should the user have
// made that copy, nothing is lost either: it is the exact backup.) Anything
// else under its name refuses the song file.
bool CheckEarlierBackup(const char* path, Convertible* state, Reason* why) {
  os::Os& sys = os::CurrentOs();
  const char* backup = state->backup.c_str();
  std::string err;
  os::ErrorCode code = os::ErrorCode::kNone;
  if (!sys.GetEntryStatus(backup, &state->earlier, &err, &code)) {
    state->earlier = os::EntryStatus();
    return code == os::ErrorCode::kNotFound || Failed(why, err);
  }
  Reason exists(Problem::kExists, Subject::kBackup, backup);
  if (state->earlier.attributes & os::kAttrReparsePoint) {
    exists.entry = EntryType::kLink;
    *why = exists;
    return false;
  }
  if (sys.SameFile(path, backup)) {
    state->linked_before = true;
    return true;
  }
  bool same = false;
  if (state->earlier.regular_file && state->earlier.size == state->song.size &&
      !SameBytes(path, backup, &same, &err))
    return Failed(why, err);
  if (!same) {
    *why = exists;
    return false;
  }
  state->copied_before = true;
  return true;
}

// The refusals made before anything is written.
bool CheckConvertible(const char* path, Convertible* state, Reason* why) {
  os::Os& sys = os::CurrentOs();
  if (!BackupCopyPath(path, &state->backup)) {
    *why = Reason(Problem::kNoBackupName, Subject::kSongFile, path);
    return false;
  }
  // Every temporary name has the same length: one that fits is all fit.
  PathBuffer temporary;
  const size_t folder_length = FolderPrefixLength(path, os::kSeparator);
  if (folder_length > 0 && (!temporary.Assign(std::string(path, folder_length).c_str()) ||
                            !JoinPath(temporary, RewriteTemporaryName(0).c_str()))) {
    *why = Reason(Problem::kTooLong, Subject::kTemporary, path);
    return false;
  }
  // The entries themselves: nothing is ever written through a link.
  std::string err;
  if (!sys.GetEntryStatus(path, &state->song, &err)) return Failed(why, err);
  const uint32_t a = state->song.attributes;
  if ((a & os::kAttrReparsePoint) || (a & os::kAttrDirectory) || !state->song.regular_file) {
    *why = Reason::NotPlain(Subject::kSongFile,
                            (a & os::kAttrReparsePoint) ? EntryType::kLink
                            : (a & os::kAttrDirectory)  ? EntryType::kFolder
                                                        : EntryType::kOther,
                            path);
    return false;
  }
  return CheckEarlierBackup(path, state, why);
}

// Where the backup copy is a second name of the song file that a killed run
// left, the attribute was lent with it: the old file, now under the backup
// copy path alone, gets it back. If it cannot, the call is undone (the old
// file back under its own name with its attribute); where that fails too, the
// reason says what stands.
bool SettleLentAttribute(const char* path, const char* backup, uint32_t attributes, Reason* why) {
  os::Os& sys = os::CurrentOs();
  std::string attr_err;
  if (sys.SetAttributes(backup, attributes, &attr_err)) return true;
  // What stands decides the reason; the first failure is its line.
  Reason lost(Problem::kReadOnlyLost, Subject::kBackup, backup);
  if (!sys.RenameOver(backup, path, nullptr)) {
    lost.after = Outcome::kDone;
  } else if (!sys.SetAttributes(path, attributes, nullptr)) {
    lost = Reason(Problem::kReadOnlyLost, Subject::kSongFile, path);
  }
  lost.system = attr_err;
  *why = lost;
  return false;
}

}  // namespace

bool SongFileConvertible(const char* path, Reason* why) {
  Convertible state;
  return CheckConvertible(path, &state, why);
}

bool ConvertSongFile(const char* path, Reason* why) {
  os::Os& sys = os::CurrentOs();
  Convertible state;
  if (!CheckConvertible(path, &state, why)) return false;
  const char* backup = state.backup.c_str();
  const uint32_t attributes = state.song.attributes;
  // The attributes a copy was about to get when the run was interrupted.
  const uint32_t missing = attributes & kCopiedAttributes & ~state.earlier.attributes;
  std::string err;
  if (state.copied_before && missing &&
      !sys.SetAttributes(backup, (state.earlier.attributes | attributes) & kCopiedAttributes, &err))
    return Failed(why, err);

  TemporaryFile temp;
  if (!temp.Create(path, why) || !temp.Close(WriteConverted(path, temp.file(), &err), err, why))
    return false;

  // The song file path holds the old or the new content at every moment: the
  // backup copy is a second name of the song file (or, without hard links, an
  // exact copy of it), then the new file is renamed over the song file path.
  // A song file that lends its read-only attribute for that step gets an exact
  // copy, complete with the attribute before the loan: a second name would
  // lend it too, and the attribute would then be nowhere on the disk.
  const bool lend = LentReadOnly::Needed(attributes);
  NewBackup made(backup);
  bool copied = state.copied_before;
  if (!state.linked_before && !copied && !made.Make(path, attributes, lend, &copied, why))
    return false;
  LentReadOnly read_only(path, attributes);
  if (!read_only.Lend(&err)) return made.Discard(err, why);
  if (!sys.RenameOver(temp.path(), path, &err)) {
    std::string attr_err;
    if (read_only.GiveBack(&attr_err)) return made.Discard(err, why);
    // Until the song file has its attribute back, the copy is what holds it:
    // it stays, and the next run carries on from it.
    made.Kept();
    *why = ReadOnlyLostOnTheWay(Subject::kSongFile, path, err, attr_err);
    return false;
  }
  temp.Placed();
  made.Kept();
  read_only.Done();
  if (copied || !lend) return true;  // a copy has its attributes already
  return SettleLentAttribute(path, backup, attributes, why);
}

int RemoveRewriteLeftovers(const char* folder, std::vector<FileReason>* stuck) {
  return RemoveLeftovers(
      folder, kRewriteTemporaryPattern,
      [](const std::string& name) { return IsRewriteTemporaryName(name.c_str()); }, stuck);
}
