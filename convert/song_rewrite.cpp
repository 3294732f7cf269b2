#include "convert/song_rewrite.h"

#include <cstring>
#include <memory>

#include "common/file_names.h"
#include "common/leftovers.h"
#include "convert/song_scan.h"
#include "convert/song_text.h"
#include "platform/os.h"

namespace {

// A new, empty temporary file beside the song file, created exclusively.
os::File* CreateTemporary(const char* song_path, PathBuffer* temp, std::string* err) {
  // Each process starts elsewhere among the names, so that runs side by side
  // seldom try the same one.
  static unsigned next = static_cast<unsigned>(os::CurrentProcessId());
  os::Os& sys = os::CurrentOs();
  PathBuffer folder;
  size_t folder_length = FolderPrefixLength(song_path, os::kSeparator);
  std::string folder_text(song_path, folder_length);
  if (folder_length == 0 || !folder.Assign(folder_text.c_str())) {
    *err = std::string("no folder in the song file path ") + song_path;
    return nullptr;
  }
  for (int attempt = 0; attempt < 64; ++attempt) {
    const std::string name = RewriteTemporaryName(next++ * 40503u + attempt);
    PathBuffer candidate = folder;
    if (!JoinPath(candidate, name.c_str())) {
      *err = std::string("the path of a temporary file beside ") + song_path + " would be too long";
      return nullptr;
    }
    uint32_t attributes;
    if (sys.GetAttributes(candidate.c_str(), &attributes, nullptr)) continue;  // taken
    os::File* file = sys.CreateExclusive(candidate.c_str(), err);
    if (!file) return nullptr;
    *temp = candidate;
    return file;
  }
  *err = std::string("no free name for a temporary file beside ") + song_path;
  return nullptr;
}

// Writes the converted text of the song file into `out`, with its permissions.
bool WriteConverted(const char* song_path, os::File* out, std::string* err) {
  os::Os& sys = os::CurrentOs();
  os::File* in = sys.OpenRead(song_path, err);
  if (!in) return false;
  bool ok;
  {
    SongTextWriter writer(out);
    ok = WriteConvertedText(in, writer, err);
    // Before the flush, so that the new file reaches the disk with them.
    if (ok && !sys.CopyPermissions(in, out, err)) ok = false;
    if (ok && !writer.Finish()) {
      *err = writer.error();
      ok = false;
    }
  }
  sys.Close(in, nullptr);
  return ok;
}

// Whether two files hold the same bytes; false too when either cannot be read.
bool SameBytes(const char* a, const char* b) {
  os::Os& sys = os::CurrentOs();
  os::File* fa = sys.OpenRead(a, nullptr);
  if (!fa) return false;
  os::File* fb = sys.OpenRead(b, nullptr);
  if (!fb) {
    sys.Close(fa, nullptr);
    return false;
  }
  constexpr size_t kChunk = 65536;
  std::unique_ptr<char[]> buffers(new char[2 * kChunk]);
  char* buffer_a = buffers.get();
  char* buffer_b = buffer_a + kChunk;
  bool same = true;
  for (;;) {
    size_t got_a = 0, got_b = 0;
    if (!sys.Read(fa, buffer_a, kChunk, &got_a, nullptr)) same = false;
    // Reads of a file may come short: the second is filled to the first's count.
    while (same && got_b < got_a) {
      size_t n = 0;
      if (!sys.Read(fb, buffer_b + got_b, got_a - got_b, &n, nullptr) || n == 0) same = false;
      got_b += n;
    }
    if (same && got_a == 0) {
      size_t n = 0;
      if (!sys.Read(fb, buffer_b, 1, &n, nullptr) || n != 0) same = false;  // b is longer
    }
    if (!same || got_a == 0) break;
    if (std::memcmp(buffer_a, buffer_b, got_a) != 0) {
      same = false;
      break;
    }
  }
  sys.Close(fb, nullptr);
  sys.Close(fa, nullptr);
  return same;
}

// Where hard links are refused: an exact copy of the song file, complete and
// flushed under a temporary name with the song file's permissions, takes the
// backup copy path (never replacing anything), and then its attributes.
bool CopyToBackup(const char* song_path, uint32_t attributes, const char* backup,
                  std::string* err) {
  os::Os& sys = os::CurrentOs();
  PathBuffer copy;
  os::File* out = CreateTemporary(song_path, &copy, err);
  if (!out) return false;
  os::File* in = sys.OpenRead(song_path, err);
  bool ok = in != nullptr;
  constexpr size_t kChunk = 65536;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (size_t got = 1; ok && got > 0;) {
    ok = sys.Read(in, buffer.get(), kChunk, &got, err) && sys.Write(out, buffer.get(), got, err);
  }
  ok = ok && sys.CopyPermissions(in, out, err) && sys.Flush(out, err);
  if (in) sys.Close(in, nullptr);
  std::string close_err;
  if (!sys.Close(out, &close_err) && ok) {
    *err = close_err;
    ok = false;
  }
  if (!ok || !sys.RenameNoReplace(copy.c_str(), backup, err)) {
    sys.RemoveFile(copy.c_str(), nullptr);
    return false;
  }
  // Set once the copy is in place, as Windows deletes no read-only temporary
  // file; a run that finds the copy without them gives them (see below).
  constexpr uint32_t kCopied = os::kAttrReadOnly | os::kAttrHidden | os::kAttrSystem;
  if ((attributes & kCopied) && !sys.SetAttributes(backup, attributes, err)) {
    sys.RemoveFile(backup, nullptr);
    return false;
  }
  return true;
}

}  // namespace

bool WriteConvertedText(os::File* in, SongTextWriter& writer, std::string* err) {
  SongTextReader reader(in);
  // Room for the converted line, one byte longer, and its line feed.
  char line[kLineBufferSize + 2];
  size_t length;
  while (reader.ReadLine(line, &length)) {
    size_t read_length = length;
    if (IsXaDeclaration(line, &length)) {
      line[length - 2] = 'W';
      line[length - 1] = 'A';
      line[length] = 'V';
      line[length + 1] = '\n';
      length += 2;
    } else if (length != read_length) {
      line[length] = '\n';  // the test took the line feed; the line goes back as read
      length = read_length;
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

// The refusals made before anything is written.
bool CheckConvertible(const char* path, Convertible* state, std::string* err) {
  os::Os& sys = os::CurrentOs();
  if (!BackupCopyPath(path, &state->backup)) {
    *err = "the song file name ends in \"_\", so its backup copy would bear the same name";
    return false;
  }
  // The entries themselves: nothing is ever written through a link.
  if (!sys.GetEntryStatus(path, &state->song, err)) return false;
  if (state->song.attributes & os::kAttrReparsePoint) {
    *err = std::string(path) + " is a link, which is not followed";
    return false;
  }
  if (state->song.attributes & os::kAttrDirectory) {
    *err = std::string(path) + " is a folder";
    return false;
  }
  if (!state->song.regular_file) {
    *err = std::string(path) + " is no plain file";
    return false;
  }
  // A backup copy that is the song file itself was linked, one that holds the
  // song file's very bytes was copied, by a rewrite that was interrupted
  // before the new content took its place: carry on from there. (Should the
  // user have made that copy, nothing is lost either: it is the exact backup.)
  if (sys.GetEntryStatus(state->backup.c_str(), &state->earlier, nullptr)) {
    if (state->earlier.attributes & os::kAttrReparsePoint) {
      *err = std::string("the backup copy ") + state->backup.c_str() + " exists already (a link)";
      return false;
    }
    if (sys.SameFile(path, state->backup.c_str())) {
      state->linked_before = true;
    } else if (state->earlier.regular_file && state->earlier.size == state->song.size &&
               SameBytes(path, state->backup.c_str())) {
      state->copied_before = true;
    } else {
      *err = std::string("the backup copy ") + state->backup.c_str() + " exists already";
      return false;
    }
  }
  return true;
}

}  // namespace

bool SongFileConvertible(const char* path, std::string* err) {
  Convertible state;
  return CheckConvertible(path, &state, err);
}

bool ConvertSongFile(const char* path, std::string* err) {
  os::Os& sys = os::CurrentOs();
  Convertible state;
  if (!CheckConvertible(path, &state, err)) return false;
  const PathBuffer& backup = state.backup;
  const uint32_t attributes = state.song.attributes;
  const bool backup_linked_before = state.linked_before;
  const bool backup_copied_before = state.copied_before;
  // The attributes a copy was about to get when the run was interrupted.
  constexpr uint32_t kKept = os::kAttrReadOnly | os::kAttrHidden | os::kAttrSystem;
  if (backup_copied_before && (attributes & kKept & ~state.earlier.attributes) &&
      !sys.SetAttributes(backup.c_str(), (state.earlier.attributes | attributes) & kKept, err))
    return false;

  PathBuffer temp;
  os::File* out = CreateTemporary(path, &temp, err);
  if (!out) return false;
  bool written = WriteConverted(path, out, err);
  std::string close_err;
  bool closed = sys.Close(out, &close_err);
  if (written && !closed) *err = close_err;
  if (!written || !closed) {
    sys.RemoveFile(temp.c_str(), nullptr);
    return false;
  }

  // Windows replaces no read-only file, and deletes no name of one: the
  // attribute is cleared before the backup copy's link is made, and the backup
  // copy gets it back at the end. Every failure before that gives it back to
  // the song file.
  bool clear_read_only = (attributes & os::kAttrReadOnly) && sys.ReplaceRefusesReadOnly();
  if (clear_read_only &&
      !sys.SetAttributes(path, attributes & ~static_cast<uint32_t>(os::kAttrReadOnly), err)) {
    sys.RemoveFile(temp.c_str(), nullptr);
    return false;
  }
  auto give_back = [&] {
    if (clear_read_only) sys.SetAttributes(path, attributes, nullptr);
  };

  // The song file path holds the old or the new content at every moment: the
  // backup copy is a second name of the song file (or, without hard links, an
  // exact copy of it), then the new file is renamed over the song file path.
  bool linked = backup_linked_before, copied = backup_copied_before, made_backup = false;
  if (!linked && !copied) {
    bool no_links = false;
    std::string link_err;
    linked = sys.HardLink(path, backup.c_str(), &no_links, &link_err);
    if (!linked && !no_links) *err = link_err;
    if (!linked && (!no_links || !CopyToBackup(path, attributes, backup.c_str(), err))) {
      give_back();
      sys.RemoveFile(temp.c_str(), nullptr);
      return false;
    }
    copied = !linked;
    made_backup = true;
  }

  if (!sys.RenameOver(temp.c_str(), path, err)) {
    if (made_backup) {
      if (copied) sys.SetAttributes(backup.c_str(), 0, nullptr);  // a read-only copy stays else
      sys.RemoveFile(backup.c_str(), nullptr);
    }
    give_back();
    sys.RemoveFile(temp.c_str(), nullptr);
    return false;
  }
  if (copied) return true;  // the copy has its attributes already
  // The old file now lives on under the backup copy path alone and gets back
  // the attribute it lent for the step. If it cannot, the call is undone: the
  // old file goes back under its own name with its attribute.
  if (clear_read_only) {
    std::string attr_err;
    if (!sys.SetAttributes(backup.c_str(), attributes, &attr_err)) {
      if (sys.RenameOver(backup.c_str(), path, nullptr) &&
          sys.SetAttributes(path, attributes, nullptr)) {
        *err = "the backup copy could not keep the read-only attribute: " + attr_err;
        return false;
      }
      // The conversion stands; only the attribute is lost.
    }
  }
  return true;
}

int RemoveRewriteLeftovers(const char* folder) {
  return RemoveLeftovers(folder, kRewriteTemporaryPattern, [](const std::string& name) {
    return IsRewriteTemporaryName(name.c_str());
  });
}
