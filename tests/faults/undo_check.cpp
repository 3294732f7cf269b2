/*
 * Judges an undo by comparing snapshots of a folder tree taken before and after it, and prepares
 * the trees such runs start from. CheckUndo works on the snapshots alone: a first pass settles the
 * song files and notes which backup copies were right to go, a second uses that set to judge
 * everything else that existed, and a third looks for new entries. MakeConverted builds and
 * converts a collection on disk and returns the snapshots and the set of WAV files the check
 * needs. Materialize and Reset bring the disk back to such a snapshot between runs.
 */
#include "tests/faults/undo_check.h"

#include <gtest/gtest.h>

#include "cli/testing/command_capture.h"
#include "common/file_names.h"
#include "common/path.h"
#include "platform/os.h"
#include "tests/faults/ksqconv_run.h"
#include "tests/support/song_model.h"
#include "tests/support/test_fs.h"

namespace faults {
namespace {

bool SameNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (os::AsciiUpper(a[i]) != os::AsciiUpper(b[i])) return false;
  }
  return true;
}

// Names may hold Shift-JIS characters whose second byte is 0x5C.
std::string Parent(const std::string& path) {
  // The prefix length includes the separator, so one is taken off: with "C1/01/SONG.KSQ" it is 6
  // and the parent is "C1/01". An entry at the root has the parent "".
  size_t prefix = FolderPrefixLength(path.c_str(), os::kSeparator);
  return prefix == 0 ? "" : path.substr(0, prefix - 1);
}

std::string Base(const std::string& path) {
  return path.substr(FolderPrefixLength(path.c_str(), os::kSeparator));
}

bool EndsNoCase(const std::string& name, const std::string& end) {
  // The size test comes first because a shorter name would make the subtraction wrap round and
  // substr throw.
  return name.size() >= end.size() && SameNoCase(name.substr(name.size() - end.size()), end);
}

// Whether a song file's text declares a sound of that name, any letter case.
bool Names(const std::string& bytes, const std::string& sound) {
  std::string text;
  for (char c : bytes) {
    // Byte 26 is the DOS end-of-text mark, so nothing after it counts. Carriage returns are
    // dropped so that a name at the end of a CR LF line compares equal.
    if (c == 26) break;
    if (c != 13) text += c;
  }
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // In "#WAV01 k.WAV" the name starts at index 7, after '#', "WAV", two characters and a
    // separator; those last three are not checked. A size above 7 means the name is not empty.
    if (line.size() > 7 && line[0] == '#' && SameNoCase(line.substr(1, 3), "WAV") &&
        SameNoCase(line.substr(7), sound))
      return true;
  }
  return false;
}

// The pointer leads into the tree itself, so it holds only as long as the tree does; null means
// the path is absent.
const promise::Entry* Find(const promise::Tree& tree, const std::string& path) {
  auto it = tree.find(path);
  return it == tree.end() ? nullptr : &it->second;
}

bool Same(const promise::Entry* a, const promise::Entry* b) {
  // Two absent entries count as the same, an absent and a present one do not.
  if (!a || !b) return a == b;
  return a->folder == b->folder && a->bytes == b->bytes && a->attributes == b->attributes;
}

}  // namespace

std::vector<std::string> CheckUndo(const promise::Tree& before, const promise::Tree& after,
                                   const std::vector<std::string>& dropped,
                                   const std::set<std::string>& ours) {
  // Holds the dropped folders and their direct subfolders, except hidden or system ones; anything
  // deeper is out of scope and must stay untouched.
  std::set<std::string> walked;
  for (const std::string& d : dropped) {
    walked.insert(d);
    for (const auto& [path, e] : before) {
      if (e.folder && Parent(path) == d && !(e.attributes & (os::kAttrHidden | os::kAttrSystem)))
        walked.insert(path);
    }
  }
  auto in_scope = [&](const std::string& path) { return walked.count(Parent(path)) > 0; };
  auto is_song = [](const std::string& path) { return EndsNoCase(Base(path), ".KSQ"); };

  std::vector<std::string> broken;
  auto fail = [&](const std::string& path, const std::string& what) {
    broken.push_back(path + ": " + what);
  };
  std::set<std::string> restored_backups;  // backup copies that went as they should
  for (const auto& [path, old] : before) {
    if (!in_scope(path) || !is_song(path) || old.folder) continue;
    const promise::Entry* now = Find(after, path);
    std::string backup = path;
    // SONG.KSQ has its backup copy in SONG.KS_, in the same folder.
    backup.back() = '_';
    const promise::Entry* old_backup = Find(before, backup);
    const promise::Entry* now_backup = Find(after, backup);
    if (Same(now, &old)) {
      // A killed conversion's exact copy may go: the song file holds its bytes.
      const bool spare = old_backup && !old_backup->folder && old_backup->bytes == old.bytes;
      if (spare && !now_backup)
        restored_backups.insert(backup);
      else if (!Same(now_backup, old_backup))
        fail(backup, "backup copy changed, song file not restored");
      continue;
    }
    if (!now) {
      fail(path, "song file gone");
      continue;
    }
    // Everything below reads old_backup, so a changed song file without one ends here.
    if (!old_backup || old_backup->folder) {
      fail(path, "changed without a backup copy");
      continue;
    }
    // Converting the backup copy again must give exactly the song file the undo found. One edited
    // since, say with a line added, fails this and should have been left alone.
    if (model::Rewrite(old_backup->bytes, nullptr) != old.bytes)
      fail(path, "restored although it was not the conversion of its backup copy");
    if (now->folder || now->bytes != old_backup->bytes) fail(path, "not the backup copy's bytes");
    if (now->attributes != old_backup->attributes) fail(path, "not the backup copy's attributes");
    if (now_backup) fail(backup, "backup copy left after the restore");
    // Noted even when a check above failed, so the second pass does not report the same backup
    // copy again.
    restored_backups.insert(backup);
  }

  for (const auto& [path, old] : before) {
    const promise::Entry* now = Find(after, path);
    if (old.folder) {
      if (!now || !now->folder) fail(path, "folder gone");
      continue;
    }
    // Song files outside the walked folders are not skipped: they fall through and must be
    // unchanged.
    if (in_scope(path) && (is_song(path) || restored_backups.count(path))) continue;
    // A killed conversion's temporary files go before anything else.
    if (!now && in_scope(path) &&
        (IsRewriteTemporaryName(Base(path).c_str()) || IsDecoderTemporaryName(Base(path))))
      continue;
    // A killed run's lock file is taken over and removed.
    if (!now && in_scope(path) && os::IsFolderLockName(Base(path))) continue;
    // Keeping a WAV file is never an error here, even one of ours; it only has to be unchanged.
    if (now) {
      if (!Same(now, &old)) fail(path, "changed");
      continue;
    }
    // Gone: only a WAV file of ours whose XA file is still there, and that no
    // song file names any more.
    if (!in_scope(path) || !ours.count(path)) {
      fail(path, "deleted");
      continue;
    }
    // The XA file must have stood in the same folder before, lead to this WAV name, and still be
    // there unchanged.
    bool source_kept = false;
    for (const auto& [xa, e] : before) {
      if (Parent(xa) == Parent(path) && EndsNoCase(xa, "XA") && promise::WavNameFor(xa) == path &&
          Same(Find(after, xa), &e))
        source_kept = true;
    }
    if (!source_kept) fail(path, "WAV file removed without its XA file");
    // Looks at the song files as they are afterwards: a restored one may have stopped naming the
    // WAV file, while a refused one still does.
    for (const auto& [song, e] : after) {
      if (Parent(song) == Parent(path) && is_song(song) && !e.folder && Names(e.bytes, Base(path)))
        fail(path, "WAV file removed although " + song + " names it");
    }
  }
  for (const auto& [path, e] : after) {
    // An undo killed while it held the folder leaves its lock file, empty.
    if (!before.count(path) && in_scope(path) && os::IsFolderLockName(Base(path)) && !e.folder &&
        e.bytes.empty())
      continue;
    if (!before.count(path)) fail(path, e.folder ? "new folder" : "new file");
  }
  return broken;
}

Converted MakeConverted(const std::string& root, bool spoil, bool byte_names) {
  Converted v;
  v.c = MakeCollection(root, 0, byte_names);
  // Taken before the conversion, because the WAV files our decoder made are found later as those
  // missing from this snapshot.
  v.original = promise::Snapshot(root);
  std::vector<std::string> args = {"--decoder", DecoderPath()};
  args.insert(args.end(), v.c.dropped.begin(), v.c.dropped.end());
  CommandOutput o = RunCommandCaptured(args);
  EXPECT_NE(std::string::npos, o.out.find("SONG.KSQ")) << o.err;
  const std::string s1 = testfs::Join("C1", "01"), sa = testfs::Join("C2", "a");
  if (spoil) {
    // Edited after the conversion: it stays, and keeps bgm.WAV and se.WAV named.
    std::string edited = testfs::Join(root, testfs::Join(s1, "SONG.KSQ"));
    // The added line means that converting the backup copy no longer gives this text, so the undo
    // must refuse it.
    testfs::WriteBytes(edited, testfs::ReadBytes(edited) + "#EDITED\r\n");
    // The clean-up took one of the XA files this song file names.
    EXPECT_TRUE(os::SystemOs().RemoveFile(
        testfs::Join(root, testfs::Join(sa, byte_names ? "\x95\x5c.XA" : "hyo.XA")).c_str(),
        nullptr));
    // A WAV file that is not the decode of the XA file beside it.
    std::string c1 = testfs::Join(root, testfs::Join("C1", "c1.WAV"));
    testfs::WriteBytes(c1, testfs::ReadBytes(testfs::Join(root, testfs::Join(s1, "kick.WAV"))));
    // What a conversion killed after it made the backup copy (without hard
    // links: an exact copy, read-only as the song file) leaves, and its
    // temporary file.
    const std::string killed = testfs::Join(root, testfs::Join("C2", "k"));
    testfs::MakeFolder(killed);
    // Same bytes and both read-only: the spare backup copy that CheckUndo lets go while the song
    // file stays.
    for (const char* name : {"K.KSQ", "K.KS_"}) {
      testfs::WriteBytes(testfs::Join(killed, name), "#WAV01 k.XA\r\n");
      testfs::SetReadOnly(testfs::Join(killed, name), true);
    }
    testfs::WriteBytes(testfs::Join(killed, "k.XA"),
                       testfs::ReadBytes(testfs::Join(root, testfs::Join(s1, "se.xa"))));
    testfs::WriteBytes(testfs::Join(killed, "~kqv0a1f.tmp"), "#WAV01 k.W");
  }
  // Taken after the spoiling, so the spoiled files are part of the state each undo starts from.
  v.converted = promise::Snapshot(root);
  for (const auto& [path, e] : v.converted) {
    if (!v.original.count(path) && EndsNoCase(path, ".WAV")) v.ours.insert(path);
  }
  // The path is new since the original snapshot, but its bytes are now foreign. Left in the set,
  // its removal could pass the check unnoticed.
  if (spoil) v.ours.erase(testfs::Join("C1", "c1.WAV"));
  return v;
}

void Materialize(const std::string& root, const promise::Tree& tree) {
  if (testfs::Exists(root)) testfs::RemoveTree(root);
  testfs::MakeFolder(root);
  for (const auto& [path, e] : tree) {
    std::string full = testfs::Join(root, path);
    if (e.folder)
      testfs::MakeFolder(full);
    else
      testfs::WriteBytes(full, e.bytes);
  }
  // Attributes wait until everything is written, so that a read-only folder cannot hinder the
  // making of its own files.
  for (const auto& [path, e] : tree) {
    std::string full = testfs::Join(root, path);
    if (e.attributes & os::kAttrHidden) testfs::SetHidden(full);
    if (e.attributes & os::kAttrReadOnly) testfs::SetReadOnly(full, true);
  }
}

// The disk is not read: differences are worked out from `now`, which must therefore be exactly
// what the root holds.
void Reset(const std::string& root, const promise::Tree& now, const promise::Tree& tree) {
  auto remove = [&](const std::string& path) {
    std::string full = testfs::Join(root, path);
    // Windows refuses to delete a read-only file.
    testfs::SetReadOnly(full, false);
    EXPECT_TRUE(os::SystemOs().RemoveFile(full.c_str(), nullptr)) << full;
  };
  for (const auto& [path, e] : now) {
    auto it = tree.find(path);
    // A file that differs is removed rather than overwritten, so its old attributes go with it and
    // the loop below starts from nothing.
    if (!e.folder && (it == tree.end() || !Same(&e, &it->second))) remove(path);
  }
  for (const auto& [path, e] : tree) {
    auto it = now.find(path);
    // Writes just what is missing or was removed above. After a restore, SONG.KSQ differs and
    // SONG.KS_ is gone, so both are written and the untouched files are left alone.
    if (e.folder || (it != now.end() && Same(&e, &it->second))) continue;
    std::string full = testfs::Join(root, path);
    testfs::WriteBytes(full, e.bytes);
    if (e.attributes & os::kAttrHidden) testfs::SetHidden(full);
    if (e.attributes & os::kAttrReadOnly) testfs::SetReadOnly(full, true);
  }
}

std::vector<std::string> UndoArguments(const Collection& c) {
  std::vector<std::string> args = JobsOption();
  args.push_back("--undo");
  // These are the same folder arguments the conversion was given; CheckUndo needs the relative
  // ones instead.
  args.insert(args.end(), c.dropped.begin(), c.dropped.end());
  return args;
}

}  // namespace faults
