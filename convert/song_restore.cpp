#include "convert/song_restore.h"

#include <algorithm>
#include <cstring>

#include "convert/song_rewrite.h"
#include "convert/song_scan.h"
#include "convert/song_text.h"
#include "platform/os.h"

namespace {

// Takes the rewrite's bytes and holds them against the song file's, read in
// step; stops the rewrite at the first difference.
class CompareSink : public TextSink {
 public:
  CompareSink(os::File* file, const char* path) : file_(file), path_(path) {}

  bool Put(const char* data, size_t size, std::string* err) override {
    while (size > 0) {
      if (pos_ == end_ && !Refill(err)) return false;
      if (pos_ == end_) return Differ(err);  // the song file is shorter
      size_t n = std::min(size, end_ - pos_);
      if (std::memcmp(data, buffer_ + pos_, n) != 0) return Differ(err);
      pos_ += n;
      data += n;
      size -= n;
    }
    return true;
  }
  // After the rewrite's last byte: whether the song file ends there too.
  bool AtEnd(std::string* err) {
    if (pos_ == end_ && !Refill(err)) return false;
    if (pos_ != end_) differs_ = true;
    return true;
  }
  bool differs() const { return differs_; }

 private:
  bool Refill(std::string* err) {
    pos_ = end_ = 0;
    return os::CurrentOs().Read(file_, buffer_, sizeof buffer_, &end_, err);
  }
  bool Differ(std::string* err) {
    differs_ = true;
    *err = std::string("differs from ") + path_;
    return false;
  }

  os::File* file_;
  const char* path_;
  char buffer_[65536];
  size_t pos_ = 0;
  size_t end_ = 0;
  bool differs_ = false;
};

// The sound file's name in a sound declaration line ("#WAV", two identifier
// characters, a separator, the name), its line feed already gone; false when
// the line is none.
bool SoundDeclarationName(const char* line, size_t length, std::string* name) {
  if (length <= 7 || line[0] != '#' || !StartsWithNoCase(line + 1, "WAV")) return false;
  name->assign(line + 7, length - 7);
  return true;
}

}  // namespace

bool IsConversionOf(const char* song, const char* backup, bool* same, std::string* err) {
  *same = false;
  os::Os& sys = os::CurrentOs();
  os::File* file = sys.OpenRead(song, err);
  if (!file) return false;
  bool ok;
  {
    CompareSink sink(file, song);
    SongTextWriter writer(&sink);
    std::string write_err;
    ok = WriteConvertedText(backup, writer, &write_err);
    if (!ok && sink.differs()) {
      ok = true;  // a difference is an answer, not a failure
    } else if (!ok) {
      *err = write_err;
    } else {
      ok = sink.AtEnd(err);
      *same = ok && !sink.differs();
    }
  }
  sys.Close(file, nullptr);
  return ok;
}

bool DeclaredSoundNames(const char* path, bool xa_only, std::vector<std::string>* names,
                        std::string* err) {
  os::Os& sys = os::CurrentOs();
  os::File* file = sys.OpenRead(path, err);
  if (!file) return false;
  bool ok = true;
  {
    SongTextReader reader(file);
    char line[kLineBufferSize];
    size_t length;
    std::string name;
    while (reader.ReadLine(line, &length)) {
      if (xa_only) {
        if (!IsXaDeclaration(line, &length)) continue;
      } else if (length > 0 && line[length - 1] == '\n') {
        line[--length] = '\0';
      }
      if (SoundDeclarationName(line, length, &name)) names->push_back(name);
    }
    if (reader.failed()) {
      *err = reader.error();
      ok = false;
    }
  }
  sys.Close(file, nullptr);
  return ok;
}

bool RestoreSongFile(const char* song, const char* backup, std::string* err) {
  os::Os& sys = os::CurrentOs();
  uint32_t attributes = 0;
  if (!sys.GetAttributes(song, &attributes, err)) return false;
  // Windows renames over no read-only file: the converted song file lends the
  // attribute for the step and gets it back should the rename fail.
  bool clear_read_only = (attributes & os::kAttrReadOnly) && sys.ReplaceRefusesReadOnly();
  if (clear_read_only &&
      !sys.SetAttributes(song, attributes & ~static_cast<uint32_t>(os::kAttrReadOnly), err))
    return false;
  if (!sys.RenameOver(backup, song, err)) {
    if (clear_read_only) sys.SetAttributes(song, attributes, nullptr);
    return false;
  }
  return true;
}
