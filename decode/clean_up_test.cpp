#include "decode/clean_up.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "platform/fault_os.h"
#include "platform/os.h"
#include "tests/support/fake_decoder.h"
#include "tests/support/reason_dump.h"
#include "tests/support/test_fs.h"
#include "xa/testing/xa_encoder.h"

namespace {

using xa::testing::FileKind;
using xa::testing::Sector;
using xa::testing::StreamOptions;

const std::string kSep(1, os::kSeparator);

std::vector<Sector> Sectors(const StreamOptions& o, double seconds, double hz = 500) {
  return xa::testing::EncodeStream(
      o, xa::testing::Tone(hz, seconds, o.channels, o.sample_rate, 0.5), nullptr);
}

std::string XaBytes(const StreamOptions& o = {}, double seconds = 0.1, double hz = 500) {
  return xa::testing::WriteXaFile(FileKind::kRaw2352, Sectors(o, seconds, hz));
}

using fakedecoder::DecodedWav;

// Each XA file that stays, with the note that says why; the others go.
TEST(DeleteMatchingFiles, DeletesOnlyXaFilesWhoseSoundIsSafeElsewhere) {
  testfs::TempDir dir;
  auto file = [&](const std::string& name, const std::string& bytes) {
    testfs::WriteBytes(dir / name, bytes);
  };
  const std::string xa = XaBytes(), wav = DecodedWav(xa);
  auto decoded = [&](const std::string& stem, const std::string& xa_ext) {
    file(stem + xa_ext, xa), file(stem + ".WAV", wav);
  };
  decoded("a", ".XA");
  decoded("b", ".xa");  // lower-case extension
  decoded("r", ".XA"), testfs::SetReadOnly(dir / "r.XA", true);
  decoded("named", ".XA");  // a song file names it yet
  file("c.XA", xa);         // never decoded
  file("d.XA", xa), file("d.WAV", "");
  file("e.XA", xa), testfs::MakeFolder(dir / "e.WAV");
  file("one.XA", xa), file("one.WAV", "R");
  file("partial.XA", xa), file("partial.WAV", wav.substr(0, wav.size() - 100));
  file("stale.XA", xa), file("stale.WAV", DecodedWav(XaBytes({}, 0.3)));  // an older, longer XA
  StreamOptions mono;
  mono.channels = 1;
  file("mono.XA", xa), file("mono.WAV", DecodedWav(XaBytes(mono, 0.05)));
  file("junk.XA", "x"), file("junk.WAV", wav);
  // Two interleaved streams: the WAV holds the first alone.
  StreamOptions second;
  second.channel = 1;
  std::vector<Sector> both, first = Sectors({}, 0.1), other = Sectors(second, 0.1);
  for (size_t i = 0; i < first.size(); ++i) both.insert(both.end(), {first[i], other[i]});
  const std::string two = xa::testing::WriteXaFile(FileKind::kRaw2352, both);
  file("two.XA", two), file("two.WAV", DecodedWav(two));
  // Another recording of the same length in place of the XA file decoded.
  file("replaced.XA", XaBytes({}, 0.1, 700)), file("replaced.WAV", wav);
  // The WAV file edited, its length kept.
  std::string edited = wav;
  edited[edited.size() - 7] ^= 0x10;
  file("edited.XA", xa), file("edited.WAV", edited);
  // Made elsewhere with an extra chunk: the same sound, but no proof of it.
  std::string foreign =
      wav.substr(0, 36) + "LIST" + std::string("\x04\0\0\0info", 8) + wav.substr(36);
  const uint32_t riff_size = static_cast<uint32_t>(foreign.size() - 8);
  for (int i = 0; i < 4; ++i) foreign[4 + i] = static_cast<char>(riff_size >> (8 * i));
  file("foreign.XA", xa), file("foreign.WAV", foreign);
  testfs::MakeFolder(dir / "sub.XA"), file("sub.WAV", wav);  // a folder is no XA file
#ifdef _WIN32
  file("h.XA", xa), file("h.WAV", wav), testfs::SetHidden(dir / "h.XA");
  file("s.XA", xa), file("s.wav", wav);  // the file system ignores case
#else
  file(".h.XA", xa), file(".h.WAV", wav);  // hidden
  file("s.XA", xa), file("s.wav", wav);    // not the name the decoder writes
  // Both decode to p.WAV, so one of them is not in it.
  file("p.xa", XaBytes({}, 0.2)), file("p.XA", xa), file("p.WAV", wav);
  // Two WAV files here, but one file where letter case does not count.
  file("q.xa", xa), file("q.WAV", wav), file("Q.XA", xa), file("Q.WAV", wav);
#endif

  CleanUpResult result;
  DeleteMatchingFiles(dir.path().c_str(), "*.XA", {"NAMED.XA", "OTHER.XA"}, &result);
  EXPECT_TRUE(result.error.empty()) << ReasonDump(result.error);
  // What each kept file's reason says, and the details that tell the case.
  struct Expected {
    Problem problem;
    Subject subject;
    std::string path;
    std::function<bool(const Reason&)> details;
  };
  const auto about_wav = [](Problem p, const std::string& name,
                            std::function<bool(const Reason&)> details = nullptr) {
    return Expected{p, Subject::kWav, name, details};
  };
  const auto about_xa = [](Problem p, const std::string& path = "") {
    return Expected{p, Subject::kXa, path, nullptr};
  };
  std::map<std::string, Expected> expected = {
      {"r.XA", about_xa(Problem::kReadOnly)},
      {"named.XA", about_xa(Problem::kNamedBySong)},
      {"c.XA", about_wav(Problem::kNotThere, "c.WAV")},
      {"d.XA", about_wav(Problem::kEmpty, "d.WAV")},
      {"e.XA", about_wav(Problem::kNotPlainFile, "e.WAV")},
      {"one.XA", about_wav(Problem::kNotWav, "one.WAV")},
      {"partial.XA", about_wav(Problem::kSizeDisagrees, "partial.WAV")},
      {"stale.XA",
       about_wav(Problem::kLengthDiffers, "stale.WAV",
                 [](const Reason& r) { return r.wav_samples == 12096 && r.xa_samples == 4032; })},
      {"mono.XA", about_wav(Problem::kFormatDiffers, "mono.WAV",
                            [](const Reason& r) {
                              return r.wav.channels == 1 && r.wav.rate == 37800 &&
                                     r.xa.channels == 2 && r.xa.rate == 37800 && r.xa.bits == 4;
                            })},
      {"junk.XA", about_xa(Problem::kUndecodable)},
      {"two.XA",
       about_wav(Problem::kManyStreams, "two.WAV", [](const Reason& r) { return r.streams == 2; })},
      {"replaced.XA", about_wav(Problem::kSamplesDiffer, "replaced.WAV")},
      {"edited.XA", about_wav(Problem::kSamplesDiffer, "edited.WAV",
                              [](const Reason& r) { return r.first_sample == 4030; })},
      {"foreign.XA", about_wav(Problem::kLayoutDiffers, "foreign.WAV")},
#ifndef _WIN32
      {"s.XA", about_wav(Problem::kNotThere, "s.WAV")},
      {"p.xa", about_xa(Problem::kSharesWav, "p.WAV")},
      {"p.XA", about_xa(Problem::kSharesWav, "p.WAV")},
      {"q.xa", about_xa(Problem::kSharesWav, "q.WAV")},
      {"Q.XA", about_xa(Problem::kSharesWav, "Q.WAV")},
#endif
  };
  std::map<std::string, Reason> kept;
  for (const FileReason& k : result.kept) kept[k.name] = k.why;
  for (const auto& e : expected) {
    ASSERT_TRUE(kept.count(e.first)) << e.first;
    const Reason& why = kept[e.first];
    EXPECT_EQ(e.second.problem, why.problem) << e.first << ": " << ReasonDump(why);
    EXPECT_EQ(e.second.subject, why.subject) << e.first << ": " << ReasonDump(why);
    EXPECT_EQ(e.second.path, why.path) << e.first << ": " << ReasonDump(why);
    if (e.second.details) {
      EXPECT_TRUE(e.second.details(why)) << e.first << ": " << ReasonDump(why);
    }
    EXPECT_TRUE(testfs::Exists(dir / e.first)) << e.first;
  }
  EXPECT_EQ(expected.size(), result.kept.size());
  for (const char* gone : {"a.XA", "b.xa"}) EXPECT_FALSE(testfs::Exists(dir / gone));
  EXPECT_TRUE(testfs::IsFolder(dir / "sub.XA"));
#ifdef _WIN32
  EXPECT_EQ(4, result.deleted);
#else
  EXPECT_EQ(3, result.deleted);
#endif
  testfs::SetReadOnly(dir / "r.XA", false);
}

// A WAV file that is there but cannot be looked at keeps its XA file, and the
// reason says so rather than that the WAV file is missing.
TEST(DeleteMatchingFiles, AWavFileThatCannotBeQueriedIsNotCalledMissing) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "a.XA", XaBytes());
  testfs::WriteBytes(dir / "a.WAV", DecodedWav(XaBytes()));
  os::FaultOs faults(os::SystemOs());
  os::ScopedOs scope(faults);
  faults.FailNth(os::CallKind::kAttributes, 1);
  CleanUpResult result;
  DeleteMatchingFiles(dir.path().c_str(), "*.XA", {}, &result);
  EXPECT_EQ(0, result.deleted);
  ASSERT_EQ(1u, result.kept.size());
  const Reason& why = result.kept[0].why;
  EXPECT_EQ(Problem::kUnqueried, why.problem) << ReasonDump(why);
  EXPECT_EQ(Subject::kWav, why.subject) << ReasonDump(why);
  EXPECT_EQ("a.WAV", why.path) << ReasonDump(why);
  EXPECT_NE(std::string::npos, why.system.find("(injected)")) << ReasonDump(why);
}

// Behind a search that stopped may lie another XA file of the same WAV name.
TEST(DeleteMatchingFiles, ASearchThatStopsDeletesNothing) {
  testfs::TempDir dir;
  for (const char* stem : {"a", "b", "c"}) {
    testfs::WriteBytes(dir / (std::string(stem) + ".XA"), XaBytes());
    testfs::WriteBytes(dir / (std::string(stem) + ".WAV"), DecodedWav(XaBytes()));
  }
  os::FaultOs faults(os::SystemOs());
  os::ScopedOs scope(faults);
  faults.FailNth(os::CallKind::kSearch, 3);
  CleanUpResult result;
  DeleteMatchingFiles(dir.path().c_str(), "*.XA", {}, &result);
  EXPECT_FALSE(result.error.empty());
  EXPECT_EQ(0, result.deleted);
  EXPECT_EQ(6u, testfs::List(dir.path()).size());  // every XA file and WAV file stays
}

TEST(DeleteMatchingFiles, JoinsNamesByTheSeparatorRule) {
  testfs::TempDir dir;
  // The folder as handed over, and where its files lie.
  struct Case {
    std::string folder, inside;
  };
  std::vector<Case> cases = {{dir.path() + kSep, dir.path() + kSep}};  // no second separator
#ifdef _WIN32
  // A final 0x5C that is the second half of a double-byte character gets one.
  cases.push_back({dir / "\x95\x5C", dir / "\x95\x5C\\"});
  testfs::MakeFolder(cases.back().folder);
#endif
  for (const Case& c : cases) {
    testfs::WriteBytes(c.inside + "a.XA", XaBytes());
    testfs::WriteBytes(c.inside + "a.WAV", DecodedWav(XaBytes()));
    CleanUpResult result;
    DeleteMatchingFiles(c.folder.c_str(), "*.XA", {}, &result);
    EXPECT_EQ(1, result.deleted) << c.folder << " " << ReasonDump(result.error);
    EXPECT_FALSE(testfs::Exists(c.inside + "a.XA")) << c.folder;
  }
}

TEST(KeepMatchingFiles, ListsEveryXaFileAndDeletesNone) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "a.XA", "x");
  testfs::WriteBytes(dir / "a.WAV", "riff");
  testfs::WriteBytes(dir / "b.XA", "x");
  CleanUpResult result;
  const Reason not_converted(Problem::kNotConverted, Subject::kFolderSongFile);
  KeepMatchingFiles(dir.path().c_str(), "*.XA", not_converted, &result);
  std::vector<std::string> kept;
  for (const FileReason& k : result.kept) {
    EXPECT_EQ(Problem::kNotConverted, k.why.problem) << k.name;
    kept.push_back(k.name);
  }
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ((std::vector<std::string>{"a.XA", "b.XA"}), kept);
  EXPECT_TRUE(testfs::Exists(dir / "a.XA"));
  EXPECT_EQ(0, result.deleted);
}

}  // namespace
