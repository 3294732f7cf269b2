#include "convert/song_rewrite.h"

#include <cstdio>
#include <cstring>

#include "common/leftovers.h"
#include "convert/song_scan.h"
#include "convert/song_text.h"
#include "platform/os.h"

namespace {

// "~kqv" + four hex digits + ".tmp": an 8.3 name of its own, so neither the long
// nor a short name can match "*.KSQ" or "*.XA".
constexpr char kTempPrefix[] = "~kqv";
constexpr char kTempSuffix[] = ".tmp";
constexpr char kTempPattern[] = "~kqv*.tmp";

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
    char name[16];
    std::snprintf(name, sizeof name, "%s%04x%s", kTempPrefix, (next++ * 40503u + attempt) & 0xFFFF,
                  kTempSuffix);
    PathBuffer candidate = folder;
    if (!JoinPath(candidate, name)) {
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

// Writes the converted text of the song file into `out`.
bool WriteConverted(const char* song_path, os::File* out, std::string* err) {
  os::Os& sys = os::CurrentOs();
  os::File* in = sys.OpenRead(song_path, err);
  if (!in) return false;
  bool ok = true;
  {
    SongTextReader reader(in);
    SongTextWriter writer(out);
    // Room for the converted line, one byte longer, and its line feed.
    char line[kLineBufferSize + 2];
    size_t length;
    while (ok && reader.ReadLine(line, &length)) {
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
        ok = false;
      }
    }
    if (ok && reader.failed()) {
      *err = reader.error();
      ok = false;
    }
    if (ok && !writer.Finish()) {
      *err = writer.error();
      ok = false;
    }
  }
  sys.Close(in, nullptr);
  return ok;
}

}  // namespace

bool BackupCopyPath(const char* song_path, PathBuffer* backup) {
  if (!backup->Assign(song_path) || backup->empty()) return false;
  char* last = backup->data() + backup->size() - 1;
  if (*last == '_') return false;
  *last = '_';
  return true;
}

bool IsRewriteTemporaryName(const char* name) {
  const size_t prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1;
  if (std::strlen(name) != prefix + 4 + suffix) return false;
  if (std::strncmp(name, kTempPrefix, prefix) != 0) return false;
  for (size_t i = prefix; i < prefix + 4; ++i) {
    if (!std::strchr("0123456789abcdef", name[i])) return false;
  }
  return std::strcmp(name + prefix + 4, kTempSuffix) == 0;
}

namespace {

// The refusals made before anything is written.
bool CheckConvertible(const char* path, PathBuffer* backup, uint32_t* attributes,
                      bool* backup_linked_before, std::string* err) {
  os::Os& sys = os::CurrentOs();
  if (!BackupCopyPath(path, backup)) {
    *err = "the song file name ends in \"_\", so its backup copy would bear the same name";
    return false;
  }
  if (!sys.GetAttributes(path, attributes, err)) return false;
  if (*attributes & os::kAttrDirectory) {
    *err = std::string(path) + " is a folder";
    return false;
  }
  // A backup copy that is the song file itself was linked by a rewrite that
  // was interrupted before the new content took its place: carry on from there.
  uint32_t backup_attributes;
  *backup_linked_before = false;
  if (sys.GetAttributes(backup->c_str(), &backup_attributes, nullptr)) {
    if (!sys.SameFile(path, backup->c_str())) {
      *err = std::string("the backup copy ") + backup->c_str() + " exists already";
      return false;
    }
    *backup_linked_before = true;
  }
  return true;
}

}  // namespace

bool SongFileConvertible(const char* path, std::string* err) {
  PathBuffer backup;
  uint32_t attributes;
  bool linked;
  return CheckConvertible(path, &backup, &attributes, &linked, err);
}

bool ConvertSongFile(const char* path, std::string* err) {
  os::Os& sys = os::CurrentOs();
  PathBuffer backup;
  uint32_t attributes;
  bool backup_linked_before;
  if (!CheckConvertible(path, &backup, &attributes, &backup_linked_before, err)) return false;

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
  // backup copy is a second name of the song file, then the new file is
  // renamed over the song file path.
  bool linked = backup_linked_before;
  bool no_links = false;
  if (!linked) {
    std::string link_err;
    linked = sys.HardLink(path, backup.c_str(), &no_links, &link_err);
    if (!linked && !no_links) {
      *err = link_err;
      give_back();
      sys.RemoveFile(temp.c_str(), nullptr);
      return false;
    }
  }

  if (!linked) {
    // No hard links on this volume: two renames, undone if the second fails.
    // A read-only file can be renamed, so it keeps its attribute throughout.
    give_back();
    if (!sys.RenameNoReplace(path, backup.c_str(), err)) {
      sys.RemoveFile(temp.c_str(), nullptr);
      return false;
    }
    if (!sys.RenameNoReplace(temp.c_str(), path, err)) {
      sys.RenameNoReplace(backup.c_str(), path, nullptr);
      sys.RemoveFile(temp.c_str(), nullptr);
      return false;
    }
    return true;
  }

  if (!sys.RenameOver(temp.c_str(), path, err)) {
    if (!backup_linked_before) sys.RemoveFile(backup.c_str(), nullptr);
    give_back();
    sys.RemoveFile(temp.c_str(), nullptr);
    return false;
  }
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
  return RemoveLeftovers(folder, kTempPattern, [](const std::string& name) {
    return IsRewriteTemporaryName(name.c_str());
  });
}
