#include "convert/song_restore.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "convert/lent_read_only.h"
#include "convert/song_rewrite.h"
#include "convert/song_text.h"
#include "platform/os.h"
#include "platform/scoped_file.h"

namespace {

constexpr size_t kChunk = 65536;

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

// Holds the song file against what `feed` writes into the sink: *same when
// they match to the last byte. A difference stops the feed and is an answer,
// not a failure.
template <typename Feed>
bool Compare(const char* song, bool* same, std::string* err, Feed feed) {
  *same = false;
  os::Os& sys = os::CurrentOs();
  os::ScopedFile file(sys, sys.OpenRead(song, err));
  if (!file) return false;
  bool ok;
  {
    CompareSink sink(file.get(), song);
    std::string feed_err;
    ok = feed(sink, &feed_err);
    if (!ok && sink.differs()) {
      ok = true;
    } else if (!ok) {
      *err = feed_err;
    } else {
      ok = sink.AtEnd(err);
      *same = ok && !sink.differs();
    }
  }
  return ok;
}

// Whether `path` is a plain file of its own (no link, folder, device or pipe).
bool PlainFile(const char* path, Subject subject, Reason* why) {
  os::EntryStatus status;
  std::string err;
  if (!os::CurrentOs().GetEntryStatus(path, &status, &err)) return Failed(why, err);
  if (status.regular_file) return true;
  *why = Reason::NotPlain(
      subject, (status.attributes & os::kAttrReparsePoint) ? EntryType::kLink : EntryType::kOther,
      path);
  return false;
}

}  // namespace

bool IsConversionOf(const char* song, const char* backup, bool* same, std::string* err) {
  return Compare(song, same, err, [&](CompareSink& sink, std::string* feed_err) {
    os::Os& sys = os::CurrentOs();
    os::ScopedFile in(sys, sys.OpenRead(backup, feed_err));
    if (!in) return false;
    SongTextWriter writer(&sink);
    if (!WriteConvertedText(in.get(), writer, feed_err)) return false;
    if (writer.Finish()) return true;
    *feed_err = writer.error();
    return false;
  });
}

bool IsCopyOf(const char* song, const char* backup, bool* same, std::string* err) {
  return Compare(song, same, err, [&](CompareSink& sink, std::string* feed_err) {
    os::Os& sys = os::CurrentOs();
    os::ScopedFile in(sys, sys.OpenRead(backup, feed_err));
    if (!in) return false;
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    bool ok = true;
    for (size_t got = 1; ok && got > 0;)
      ok = sys.Read(in.get(), buffer.get(), kChunk, &got, feed_err) &&
           sink.Put(buffer.get(), got, feed_err);
    return ok;
  });
}

bool RestoreSongFile(const char* song, const char* backup, Reason* why) {
  os::Os& sys = os::CurrentOs();
  // Nothing is renamed through a link or over one, nor is anything else than
  // a file put in a song file's place.
  if (!PlainFile(song, Subject::kSongFile, why) || !PlainFile(backup, Subject::kBackup, why))
    return false;
  std::string err;
  uint32_t attributes = 0;
  if (!sys.GetAttributes(song, &attributes, &err)) return Failed(why, err);
  // The converted song file lends its read-only attribute for the rename.
  LentReadOnly read_only(song, attributes);
  if (!read_only.Lend(&err)) return Failed(why, err);
  if (!sys.RenameOver(backup, song, &err)) {
    std::string attr_err;
    if (read_only.GiveBack(&attr_err)) return Failed(why, err);
    *why = ReadOnlyLostOnTheWay(Subject::kSongFile, song, err, attr_err);
    return false;
  }
  read_only.Done();
  return true;
}

bool RemoveSpareBackup(const char* song, const char* backup, Reason* why) {
  os::Os& sys = os::CurrentOs();
  if (!PlainFile(backup, Subject::kBackup, why)) return false;
  std::string err;
  uint32_t attributes = 0;
  if (!sys.GetAttributes(backup, &attributes, &err)) return Failed(why, err);
  // Windows deletes no name of a read-only file: the attribute goes first, and
  // comes back should the removal fail. A second name of the song file shares
  // it with the song file, which gets it back afterwards.
  const bool lend = LentReadOnly::Needed(attributes);
  const bool shared = lend && sys.SameFile(song, backup);
  // A copy holding the attribute that the song file lacks holds what the song
  // file lent to a rewrite cut short: the song file gets it back first.
  if (lend && !shared && !ReturnReadOnly(song, &err)) return Failed(why, err);
  LentReadOnly read_only(backup, attributes);
  if (!read_only.Lend(&err)) return Failed(why, err);
  std::string attr_err;
  if (!sys.RemoveFile(backup, &err)) {
    if (read_only.GiveBack(&attr_err)) return Failed(why, err);
    // The backup copy stays, without the attribute it lent for the removal.
    *why = ReadOnlyLostOnTheWay(Subject::kBackup, backup, err, attr_err);
    return false;
  }
  read_only.Done();
  if (shared && !sys.SetAttributes(song, attributes, &attr_err)) {
    *why = Reason(Problem::kReadOnlyLost, Subject::kSongFile, song);
    why->after = Outcome::kDone;
    why->system = attr_err;
    return false;
  }
  return true;
}
