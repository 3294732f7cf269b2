// ksqconv --undo over collections converted by the real ksqconv and decoder:
// the way back ends where the collection began, and every refusal says why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/testing/command_capture.h"
#include "platform/os.h"
#include "tests/faults/collection.h"
#include "tests/faults/ksqconv_run.h"
#include "tests/faults/undo_check.h"
#include "tests/support/promise.h"
#include "tests/support/test_fs.h"
#include "xa/testing/xa_encoder.h"
#include "xa/wav_header.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using testfs::Join;

std::string Tone(int hz) {
  xa::testing::StreamOptions o;
  o.channels = 1;
  o.sample_rate = 37800;
  return xa::testing::WriteXaFile(
      xa::testing::FileKind::kRaw2352,
      xa::testing::EncodeStream(o, xa::testing::Tone(hz, 0.02, 1, 37800, 0.5), nullptr));
}

std::string Base(const std::string& path) { return path.substr(path.rfind(os::kSeparator) + 1); }

CommandOutput Convert(const std::vector<std::string>& folders) {
  std::vector<std::string> args = {"--decoder", faults::DecoderPath()};
  args.insert(args.end(), folders.begin(), folders.end());
  return RunCommandCaptured(args);
}

CommandOutput Undo(const std::vector<std::string>& folders, bool dry_run = false) {
  std::vector<std::string> args = {"--undo"};
  if (dry_run) args.push_back("--dry-run");
  args.insert(args.end(), folders.begin(), folders.end());
  return RunCommandCaptured(args);
}

// Every line of `text` that holds `part`, sorted: the search order is the system's.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.find(part) != std::string::npos) lines.push_back(line);
    at = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(Undo, AConvertedCollectionUndoneEndsByteForByteAsItBegan) {
  testfs::TempDir dir(faults::ScratchBase());
  const std::string root = dir / "R";
  testfs::MakeFolder(root);
  faults::Collection c = faults::MakeCollection(root);
  // It names bgm.WAV, which would then stay: that case has a test of its own.
  const std::string s1 = Join("C1", "01");
  ASSERT_TRUE(os::SystemOs().RemoveFile(Join(root, Join(s1, "plain.KSQ")).c_str(), nullptr));
  const promise::Tree before = promise::Snapshot(root);

  CommandOutput converted = Convert(c.dropped);
  const promise::Tree after_conversion = promise::Snapshot(root);
  promise::Rules rules;
  rules.dropped = c.dropped_relative;
  ASSERT_EQ(std::vector<std::string>{}, promise::Check(before, after_conversion, rules))
      << converted.err;
  for (const std::string& song : c.convertible)
    ASSERT_NE(before.at(song).bytes, after_conversion.at(song).bytes) << song;

  // The dry run changes nothing and names what the real run then does.
  CommandOutput dry = Undo(c.dropped, true);
  EXPECT_EQ(std::vector<std::string>{},
            promise::Differences(after_conversion, promise::Snapshot(root)));
  CommandOutput undone = Undo(c.dropped);
  EXPECT_EQ(dry.out, undone.out);
  EXPECT_EQ(LinesWith(dry.err, "would remove").size(), LinesWith(undone.err, "removed ").size());
  EXPECT_EQ(LinesWith(dry.err, "not restored"), LinesWith(undone.err, "not restored"));
  // Each restored song file is listed (those of a dropped folder through ".").
  for (const std::string& song : c.convertible)
    EXPECT_NE(std::string::npos, undone.out.find(os::kSeparator + Base(song) + "\n")) << song;

  // Every song file, XA file and folder as before; no backup copy, and no WAV
  // file but the one decoded from the XA file of two audio streams, which
  // holds only one of them.
  const std::vector<std::string> left = {Join(s1, "two.WAV") + ": unexpected"};
  EXPECT_EQ(left, promise::Differences(before, promise::Snapshot(root)))
      << undone.out << undone.err;
  EXPECT_EQ(1u, LinesWith(undone.err,
                          "two.WAV (not shown to be our decode of two.XA: it holds 2 "
                          "audio streams")
                    .size())
      << undone.err;
  // Its declaration of 999 bytes names an XA file that cannot exist, nor its
  // WAV file: put back all the same, with a note.
  EXPECT_EQ(1u, LinesWith(undone.err,
                          "ksqconv: restored all the same: " + Join(root, Join(s1, "long.ksq")) +
                              " names 1 XA file(s) gone together with their WAV "
                              "files, so nothing is lost: nnn")
                    .size())
      << undone.err;
  // The one song file that had a backup copy of another program's before the
  // conversion is no conversion of it: it stays, and says so.
  const std::string older = Join(root, Join(Join("C1", "03"), "SONG.KSQ"));
  EXPECT_EQ(std::vector<std::string>{"ksqconv: not restored: " + older +
                                     ": it is not what the conversion made of " +
                                     older.substr(0, older.size() - 1) +
                                     "_: changed since, or converted by another program"},
            LinesWith(undone.err, "not restored"));
  EXPECT_EQ(kExitFailed, undone.status);

  // A second undo changes nothing.
  CommandOutput again = Undo(c.dropped);
  EXPECT_EQ("", LinesWith(again.out, "KSQ").empty() ? "" : again.out);
  EXPECT_EQ(left, promise::Differences(before, promise::Snapshot(root)));
}

// A WAV file of 16-bit PCM like our decoder's, of `samples` silent samples.
std::string SilentWav(int samples) {
  uint8_t header[xa::kWavHeaderSize];
  xa::MakeWavHeader(1, 37800, static_cast<uint32_t>(2 * samples), header);
  return std::string(reinterpret_cast<const char*>(header), sizeof header) +
         std::string(static_cast<size_t>(2 * samples), '\0');
}

// One song folder for each refusal and for each state a killed conversion
// leaves, converted, then changed as a user, the clean-up or a kill would
// change it.
TEST(Undo, EachRefusalLeavesItsFilesAndSaysWhy) {
  testfs::TempDir dir(faults::ScratchBase());
  const std::string root = dir / "C";
  testfs::MakeFolder(root);
  auto folder = [&](const std::string& name) {
    testfs::MakeFolder(Join(root, name));
    return Join(root, name);
  };
  const std::string edited = folder("edited"), gone = folder("gone"), lost = folder("lost"),
                    foreign = folder("foreign"), named = folder("named"), copied = folder("copied"),
                    linked = folder("linked");
  const std::string text = "#TITLE t\n#WAV01 a.XA\n#WAV02 b.XA\n";
  int hz = 300;
  for (const std::string& f : {edited, gone, lost, foreign, named, copied, linked}) {
    testfs::WriteBytes(Join(f, "SONG.KSQ"), text);
    testfs::WriteBytes(Join(f, "a.XA"), Tone(hz += 50));
    testfs::WriteBytes(Join(f, "b.XA"), Tone(hz += 50));
  }
  testfs::WriteBytes(Join(named, "OTHER.KSQ"), "#WAV01 A.wav\n");
  CommandOutput converted = Convert({root});
  ASSERT_EQ(kExitOk, converted.status) << converted.err;

  testfs::WriteBytes(Join(edited, "SONG.KSQ"),
                     testfs::ReadBytes(Join(edited, "SONG.KSQ")) + "#BPM 140\r\n");
  // The clean-up took b.XA, whose sound lives on in b.WAV alone.
  ASSERT_TRUE(os::SystemOs().RemoveFile(Join(gone, "b.XA").c_str(), nullptr));
  // b.XA and b.WAV both gone: the converted song file names no sound either.
  ASSERT_TRUE(os::SystemOs().RemoveFile(Join(lost, "b.XA").c_str(), nullptr));
  ASSERT_TRUE(os::SystemOs().RemoveFile(Join(lost, "b.WAV").c_str(), nullptr));
  testfs::WriteBytes(Join(foreign, "a.WAV"), SilentWav(100));
  // Killed before the new content took the song file's place: the song file
  // as it was, its backup copy an exact copy of it, or a second name of it.
  for (const std::string& f : {copied, linked}) {
    for (const char* name : {"SONG.KSQ", "SONG.KS_", "a.WAV", "b.WAV"})
      ASSERT_TRUE(os::SystemOs().RemoveFile(Join(f, name).c_str(), nullptr));
    testfs::WriteBytes(Join(f, "SONG.KSQ"), text);
  }
  testfs::WriteBytes(Join(copied, "SONG.KS_"), text);
  bool unsupported = false;
  const bool have_link = os::SystemOs().HardLink(
      Join(linked, "SONG.KSQ").c_str(), Join(linked, "SONG.KS_").c_str(), &unsupported, nullptr);
  if (!have_link) testfs::WriteBytes(Join(linked, "SONG.KS_"), text);
  const promise::Tree before = promise::Snapshot(root);

  CommandOutput o = Undo({root});
  EXPECT_EQ(kExitFailed, o.status);
  EXPECT_EQ(
      (std::vector<std::string>{"  " + Join(copied, "SONG.KSQ"), "  " + Join(foreign, "SONG.KSQ"),
                                "  " + Join(linked, "SONG.KSQ"), "  " + Join(lost, "SONG.KSQ"),
                                "  " + Join(named, "SONG.KSQ")}),
      LinesWith(o.out, "  "));
  EXPECT_EQ(0u, o.out.find(root + "\n"));
  const std::string backup_of_edited = Join(edited, "SONG.KS_");
  std::vector<std::string> expected_notes = {
      "ksqconv: not restored: " + Join(edited, "SONG.KSQ") +
          ": it is not what the conversion made of " + backup_of_edited +
          ": changed since, or converted by another program",
      "ksqconv: not restored: " + Join(gone, "SONG.KSQ") +
          ": the XA files its backup copy names are gone: b.XA (only b.WAV is there)",
  };
  EXPECT_EQ(expected_notes, LinesWith(o.err, "not restored")) << o.err;
  EXPECT_EQ(std::vector<std::string>{"ksqconv: restored all the same: " + Join(lost, "SONG.KSQ") +
                                     " names 1 XA file(s) gone together with their WAV files, "
                                     "so nothing is lost: b.XA"},
            LinesWith(o.err, "restored all the same"));
  EXPECT_EQ(1u, LinesWith(o.err, "1 WAV file(s) kept in " + foreign +
                                     ": a.WAV (not shown to be our decode of a.XA: a.WAV holds "
                                     "100 samples")
                    .size())
      << o.err;
  EXPECT_EQ(std::vector<std::string>{"ksqconv: 1 WAV file(s) kept in " + named +
                                     ": a.WAV (a song file names it)"},
            LinesWith(o.err, "kept in " + named));
  // The refused song files keep naming their WAV files, which stay with them.
  EXPECT_EQ(1u, LinesWith(o.err, "2 WAV file(s) kept in " + edited).size()) << o.err;
  EXPECT_EQ(1u, LinesWith(o.err, "1 WAV file(s) kept in " + gone + ": a.WAV").size()) << o.err;

  const promise::Tree after = promise::Snapshot(root);
  std::vector<std::string> changes = promise::Differences(before, after);
  std::vector<std::string> expected_changes = {
      Join("copied", "SONG.KS_") + ": missing",    Join("foreign", "SONG.KSQ") + ": other bytes",
      Join("foreign", "SONG.KS_") + ": missing",   Join("foreign", "b.WAV") + ": missing",
      Join("linked", "SONG.KS_") + ": missing",    Join("lost", "SONG.KSQ") + ": other bytes",
      Join("lost", "SONG.KS_") + ": missing",      Join("lost", "a.WAV") + ": missing",
      Join("named", "SONG.KSQ") + ": other bytes", Join("named", "SONG.KS_") + ": missing",
      Join("named", "b.WAV") + ": missing",
  };
  EXPECT_EQ(expected_changes, changes);
  for (const char* f : {"copied", "linked"})
    EXPECT_EQ(text, testfs::ReadBytes(Join(root, Join(f, "SONG.KSQ")))) << f;

  // A second undo changes nothing and refuses alike.
  CommandOutput again = Undo({root});
  EXPECT_EQ(expected_notes, LinesWith(again.err, "not restored"));
  EXPECT_EQ(std::vector<std::string>{}, promise::Differences(after, promise::Snapshot(root)));
}

}  // namespace

#ifndef _WIN32
// The undo writes through no link and renames none into a song file's place.
TEST(Undo, LinksAreLeftAlone) {
  testfs::TempDir dir(faults::ScratchBase());
  const std::string root = dir / "C";
  testfs::MakeFolder(root);
  const std::string f = Join(root, "s"), elsewhere = dir / "elsewhere";
  testfs::MakeFolder(f);
  testfs::MakeFolder(elsewhere);
  testfs::WriteBytes(Join(f, "SONG.KSQ"), "#WAV01 a.XA\n");
  testfs::WriteBytes(Join(f, "a.XA"), Tone(400));
  ASSERT_EQ(kExitOk, Convert({root}).status);
  // The backup copy moved away, a link in its place; the WAV file likewise.
  for (const char* name : {"SONG.KS_", "a.WAV"}) {
    ASSERT_EQ(0, std::rename(Join(f, name).c_str(), Join(elsewhere, name).c_str()));
    ASSERT_EQ(0, symlink(Join(elsewhere, name).c_str(), Join(f, name).c_str()));
  }
  const promise::Tree before = promise::Snapshot(dir.path());
  CommandOutput o = Undo({root});
  EXPECT_EQ(kExitFailed, o.status);
  EXPECT_EQ(std::vector<std::string>{"ksqconv: not restored: " + Join(f, "SONG.KSQ") +
                                     ": its backup copy is a link"},
            LinesWith(o.err, "not restored"));
  EXPECT_EQ(std::vector<std::string>{},
            promise::Differences(before, promise::Snapshot(dir.path())));
}
#endif
