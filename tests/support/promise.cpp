/*
 * Judges what a run did to a folder tree by comparing snapshots taken before and after it, and
 * returns one line for each finding, so an empty list means that all is well. Walk fills a Tree
 * keyed by paths relative to the root. Checker first works out from the earlier tree which folders
 * and WAV paths the run may touch, then goes through the old entries and after them the new ones.
 * That order matters, because SongFile notes in explained_ the backup copies that need no further
 * judging. Differences compares two trees without any such rules.
 */
#include "tests/support/promise.h"

#include <set>

#include "common/file_names.h"
#include "common/path.h"
#include "platform/os.h"
#include "tests/support/song_model.h"
#include "tests/support/test_fs.h"
#include "xa/stream_decoder.h"
#include "xa/wav_header.h"

namespace promise {
namespace {

// PCM gathered as a decode hands it on.
class PcmBytes final : public xa::PcmSink {
 public:
  bool Begin(const xa::AudioFormat& format, std::string*) override {
    format_ = format;
    return true;
  }
  bool Write(const int16_t* samples, size_t count, std::string*) override {
    pcm_.append(reinterpret_cast<const char*>(samples), 2 * count);
    return true;
  }
  // The WAV file our decoder writes of them.
  std::string Wav() const {
    uint8_t header[xa::kWavHeaderSize];
    // The header holds the size of the data, so it can be made only once all samples are in.
    xa::MakeWavHeader(format_.channels, format_.sample_rate, static_cast<uint32_t>(pcm_.size()),
                      header);
    return std::string(reinterpret_cast<const char*>(header), sizeof header) + pcm_;
  }

 private:
  xa::AudioFormat format_;
  std::string pcm_;
};

// What our decoder writes of an XA file holding `xa_bytes`; "" when it cannot
// decode them, or its decode loses some of them.
std::string ExactWav(const std::string& xa_bytes) {
  xa::MemorySource source(xa_bytes.data(), xa_bytes.size());
  PcmBytes sink;
  xa::StreamReport report;
  std::string err;
  // The empty result cannot equal a WAV file that GoodWav accepted, since that one has content. An
  // XA file that decodes with losses is therefore reported if it was deleted.
  if (!xa::DecodeStream(source, sink, &report, &err) || !report.losses.empty()) return "";
  return sink.Wav();
}

// Walk masks off all other attribute bits, so a change in those is not reported.
constexpr uint32_t kKeptAttributes = os::kAttrReadOnly | os::kAttrHidden | os::kAttrSystem;

// Calls itself for real folders only. A link is recorded with its target but not entered, so a
// link back to a parent folder cannot make the walk endless.
void Walk(const std::string& root, const std::string& rel, Tree* tree) {
  std::string folder = rel.empty() ? root : testfs::Join(root, rel);
  for (const std::string& name : testfs::List(folder)) {
    std::string child = rel.empty() ? name : testfs::Join(rel, name);
    std::string full = testfs::Join(root, child);
    Entry e;
    const testfs::Kind kind = testfs::KindOf(full);
    e.folder = kind == testfs::Kind::kFolder;
    e.link = kind == testfs::Kind::kLink;
    e.other = kind == testfs::Kind::kOther;
    if (e.link) e.target = testfs::LinkTarget(full);
    os::EntryStatus status;
    if (!e.link && os::SystemOs().GetEntryStatus(full.c_str(), &status, nullptr))
      e.attributes = status.attributes & kKeptAttributes;
    if (kind == testfs::Kind::kFile) {
      e.bytes = testfs::ReadBytes(full);
      e.permissions = testfs::Permissions(full);
    }
    (*tree)[child] = e;
    if (e.folder) Walk(root, child, tree);
  }
}

// Names may hold Shift-JIS characters whose second byte is 0x5C.
std::string Parent(const std::string& path) {
  // The prefix length counts the separator: "C1/01/a.XA" has the parent "C1/01", and a name
  // directly under the root has "".
  size_t prefix = FolderPrefixLength(path.c_str(), os::kSeparator);
  return prefix == 0 ? "" : path.substr(0, prefix - 1);
}

std::string BaseName(const std::string& path) {
  return path.substr(FolderPrefixLength(path.c_str(), os::kSeparator));
}

bool Matches(const std::string& path, const char* pattern) {
  return os::WildcardMatch(pattern, BaseName(path).c_str());
}

// Case does not matter and no dot is asked for: "a.xa" counts, and so does "DATAXA".
bool EndsInXa(const std::string& name) {
  size_t n = name.size();
  return n >= 2 && os::AsciiUpper(name[n - 2]) == 'X' && os::AsciiUpper(name[n - 1]) == 'A';
}

std::string BackupOf(const std::string& path) {
  std::string b = path;
  // Only the last character changes, so "SONG.KSQ" gives "SONG.KS_". The path must not be empty.
  b.back() = '_';
  return b;
}

bool IsRewriteTemporary(const std::string& path) {
  return IsRewriteTemporaryName(BaseName(path).c_str());
}

// One of the decoder's temporary files, for a WAV file it may write.
bool IsDecoderTemporary(const std::string& path, const std::set<std::string>& wav_paths) {
  size_t tilde = path.rfind('~');
  return tilde != std::string::npos && wav_paths.count(path.substr(0, tilde)) &&
         IsDecoderTemporaryName(BaseName(path));
}

class Checker {
 public:
  // The scope comes from the earlier tree alone, so a folder that appears during the run is never
  // in it. With "C1" dropped, files directly in "C1" and in "C1/01" are in scope, but those in
  // "C1/01/x" are not.
  Checker(const Tree& before, const Tree& after, const Rules& rules)
      : before_(before), after_(after), rules_(rules) {
    std::vector<std::string> dropped = rules.dropped;
    // Without dropped folders the root itself is taken, under the name Parent gives it.
    if (dropped.empty()) dropped.push_back("");
    for (const std::string& d : dropped) {
      walked_.insert(d);  // its own files, through the entry "."
      for (const auto& [path, e] : before_) {
        // Its visible sub-folders are song folders; ".." is never walked.
        if (e.folder && Parent(path) == d && !(e.attributes & (os::kAttrHidden | os::kAttrSystem)))
          walked_.insert(path);
      }
    }
    // InScope reads walked_, so this pass has to wait until the loop above has filled it.
    for (const auto& [path, e] : before_) {
      if (!e.folder && InScope(path) && EndsInXa(BaseName(path)))
        wav_paths_.insert(path.substr(0, path.size() - 2) + "WAV");
    }
  }

  std::vector<std::string> Run() {
    // Must come first: it fills explained_, which the next loop consults. A converted song's
    // backup copy would otherwise be reported as a new file.
    for (const auto& [path, old] : before_) Old(path, old);
    for (const auto& [path, cur] : after_) {
      if (!before_.count(path) && !explained_.count(path)) New(path, cur);
    }
    return broken_;
  }

 private:
  bool InScope(const std::string& path) const { return walked_.count(Parent(path)) > 0; }
  const Entry* Now(const std::string& path) const {
    auto it = after_.find(path);
    return it == after_.end() ? nullptr : &it->second;
  }
  void Broken(const std::string& path, const std::string& what) {
    broken_.push_back(path + ": " + what);
  }
  // Whether `cur` is the WAV file the decoder makes at `path`.
  bool GoodWav(const std::string& path, const Entry* cur) const {
    if (!cur || cur->folder || cur->bytes.empty()) return false;
    // Where the reference run made it, it must be that very file.
    if (rules_.reference) {
      auto it = rules_.reference->find(path);
      if (it != rules_.reference->end()) return it->second.bytes == cur->bytes;
    }
    // Without a reference file only the first four bytes are looked at. A deleted XA file gets the
    // stricter comparison with ExactWav in Old.
    return cur->bytes.compare(0, 4, "RIFF") == 0;
  }
  // Stops at the first difference in kind or content, but can report attributes and permissions
  // both.
  void Unchanged(const std::string& path, const Entry& old, const Entry* cur) {
    if (!cur) return Broken(path, "deleted");
    if (cur->folder) return Broken(path, "became a folder");
    if (cur->link != old.link || cur->target != old.target || cur->other != old.other)
      return Broken(path, "replaced by another kind of entry");
    if (cur->bytes != old.bytes) return Broken(path, "changed");
    if (cur->attributes != old.attributes) Broken(path, "attributes changed");
    if (cur->permissions != old.permissions) Broken(path, "permissions changed");
  }

  // The order of the cases counts: links and special files come before the scope test, so they
  // must stay as they were even in walked folders. Whatever no case allows to change ends in
  // Unchanged.
  void Old(const std::string& path, const Entry& old) {
    const Entry* cur = Now(path);
    // Neither written through, replaced nor removed, wherever they are.
    if (old.link || old.other) return Unchanged(path, old, cur);
    if (old.folder) {
      if (!cur || !cur->folder) Broken(path, "folder gone");
      return;
    }
    if (!InScope(path)) return Unchanged(path, old, cur);
    if (Matches(path, "*.KSQ")) return SongFile(path, old, cur);
    // An XA file that is still there does not enter here and goes on to Unchanged: it may be
    // deleted under conditions, but not altered.
    if (EndsInXa(BaseName(path)) && !cur) {
      const std::string wav = path.substr(0, path.size() - 2) + "WAV";
      if (!GoodWav(wav, Now(wav))) Broken(path, "XA file deleted without its WAV file");
      // Its sound lives on only where the WAV file is exactly its decode.
      else if (Now(wav)->bytes != ExactWav(old.bytes))
        Broken(path, "XA file deleted, but its WAV file is not exactly its decode");
      // (Where the complete run made no WAV file, it may not have walked there.)
      if (rules_.reference && rules_.reference->count(path) && rules_.reference->count(wav))
        Broken(path, "XA file deleted that a complete run keeps");
      // One WAV file can hold the decode of only one of the two. The earlier tree is searched, so
      // the finding stands even if the run deleted both.
      for (const auto& [other, e] : before_) {
        // "a.xa" beside "a.XA": the same name up to its final "XA".
        if (other != path && !e.folder && other.size() == path.size() &&
            EndsInXa(BaseName(other)) &&
            other.compare(0, path.size() - 2, path, 0, path.size() - 2) == 0)
          Broken(path, "XA file deleted while " + other + " decodes to the same WAV file");
      }
      return;
    }
    // A WAV file that was there before may be overwritten by a decode. One that was deleted, or
    // kept its bytes, goes on to Unchanged.
    if (wav_paths_.count(path) && cur && cur->bytes != old.bytes) {
      if (!GoodWav(path, cur)) Broken(path, "not the decoded WAV file");
      return;
    }
    Unchanged(path, old, cur);
  }

  // Accepts two outcomes: the song file kept its bytes, or it holds the converted text beside a
  // new backup copy of the old bytes.
  void SongFile(const std::string& path, const Entry& old, const Entry* cur) {
    if (!cur) return Broken(path, "song file gone");
    if (cur->folder) return Broken(path, "song file became a folder");
    std::string backup = BackupOf(path);
    const Entry* b = Now(backup);
    // Judged by the earlier tree: a backup copy that already existed is not this run's, and its
    // song file must then stay unconverted.
    bool backup_new = !before_.count(backup);
    if (cur->bytes == old.bytes) {
      if (cur->attributes != old.attributes) Broken(path, "attributes changed");
      if (b && backup_new) {
        // A run cut short after making the backup copy, but before replacing the song file, leaves
        // this state; a complete run must not.
        if (rules_.interrupted && b->bytes == old.bytes)
          explained_.insert(backup);
        else
          Broken(backup, "backup copy made, song file not converted");
      }
      return;
    }
    bool uses_xa = false;
    // The expected text is worked out from the old bytes, and the same call sets uses_xa, so the
    // test of that flag has to follow.
    if (cur->bytes != model::Rewrite(old.bytes, &uses_xa))
      return Broken(path, "new content is not the converted old content");
    if (!uses_xa) return Broken(path, "converted although it names no XA file");
#ifdef _WIN32
    if (cur->attributes & os::kAttrReadOnly) Broken(path, "the new song file is read-only");
#else
    if (cur->permissions != old.permissions)
      Broken(path, "the new song file has other permissions");
#endif
    if (!backup_new) return Broken(path, "converted although a backup copy existed");
    if (!b || b->folder || b->link || b->bytes != old.bytes)
      return Broken(backup, "not the exact former content");
    if (b->attributes != old.attributes) Broken(backup, "not the former attributes");
    if (b->permissions != old.permissions) Broken(backup, "not the former permissions");
    // Keeps Run from passing the backup copy on to New.
    explained_.insert(backup);
  }

  // Every new entry is a finding unless it is a decoded WAV file in a walked folder or, after an
  // interrupted run, a temporary file or an empty lock file.
  void New(const std::string& path, const Entry& cur) {
    if (cur.folder) return Broken(path, "new folder");
    if (cur.link || cur.other) return Broken(path, "new link or special file");
    if (!InScope(path)) return Broken(path, "new file outside the walked folders");
    if (wav_paths_.count(path)) {
      if (!GoodWav(path, &cur)) Broken(path, "not the decoded WAV file");
      return;
    }
    if (IsRewriteTemporary(path) || IsDecoderTemporary(path, wav_paths_)) {
      if (!rules_.interrupted) Broken(path, "temporary file left");
      return;
    }
    // A run killed while it held the folder leaves its lock file (or the name
    // it sets it aside under), empty; the next run takes it over and removes it.
    if (os::IsFolderLockName(BaseName(path))) {
      if (!rules_.interrupted) Broken(path, "lock file left");
      if (!cur.bytes.empty()) Broken(path, "a lock file with content");
      return;
    }
    Broken(path, "new file");
  }

  // The trees and rules are held by reference and must outlive the Checker; Check builds and runs
  // it in one expression.
  const Tree& before_;
  const Tree& after_;
  const Rules& rules_;
  std::set<std::string> walked_;     // folders whose files the tool may change
  std::set<std::string> wav_paths_;  // the WAV file of each XA file in them
  std::set<std::string> explained_;  // new paths that a kept promise accounts for
  std::vector<std::string> broken_;
};

}  // namespace

std::string WavNameFor(const std::string& xa_name) {
  return xa_name.substr(0, xa_name.size() - 2) + "WAV";
}

// Paths leave out the root, so snapshots of trees at different places can be compared. The root
// itself gets no entry.
Tree Snapshot(const std::string& root) {
  Tree tree;
  Walk(root, "", &tree);
  return tree;
}

std::vector<std::string> Check(const Tree& before, const Tree& after, const Rules& rules) {
  return Checker(before, after, rules).Run();
}

// Gives at most one line for each path, for the first difference found: a file with other bytes
// and other permissions is listed as "other bytes" only. Paths found only in the actual tree come
// last.
std::vector<std::string> Differences(const Tree& expected, const Tree& actual) {
  std::vector<std::string> lines;
  for (const auto& [path, e] : expected) {
    auto it = actual.find(path);
    if (it == actual.end())
      lines.push_back(path + ": missing");
    else if (it->second.folder != e.folder || it->second.link != e.link ||
             it->second.target != e.target || it->second.other != e.other)
      lines.push_back(path + ": other kind");
    else if (it->second.bytes != e.bytes)
      lines.push_back(path + ": other bytes");
    else if (it->second.attributes != e.attributes || it->second.permissions != e.permissions)
      lines.push_back(path + ": other attributes");
  }
  for (const auto& [path, e] : actual) {
    if (!expected.count(path)) lines.push_back(path + ": unexpected");
  }
  return lines;
}

}  // namespace promise
