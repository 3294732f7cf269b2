/*
 * Decodes XA files into WAV files in real temporary folders and checks what is on the disk
 * afterwards: the bytes under the WAV's name, the kind of entry there and the names in the folder.
 * The expected bytes are built by ExpectedWav from the fixture's samples, not taken from a decode.
 * The first two tests call DecodeFile; the other two go through DecodeWith, which takes settings
 * and an Existing value and reports how the WAV was placed. The sweep needs a clean run first,
 * since the number of calls counted there sets how many failures are tried after it.
 */
#include "xa/decode_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/fault_os.h"
#include "tests/support/test_fs.h"
#include "xa/test_util.h"
#include "xa/wav_header.h"

namespace {

using xa::testing::FileKind;

// The samples are 16-bit, so the data size is twice their number over all channels: 1000 samples
// give 2000 bytes after the header. They are copied in memory order, which is the WAV order on a
// little-endian machine.
std::string ExpectedWav(const xatest::Fixture& f, int channels, int rate) {
  uint8_t header[xa::kWavHeaderSize];
  xa::MakeWavHeader(channels, rate, static_cast<uint32_t>(f.expected.size() * 2), header);
  return std::string(reinterpret_cast<char*>(header), sizeof header) +
         std::string(reinterpret_cast<const char*>(f.expected.data()), f.expected.size() * 2);
}

TEST(DecodeFile, WritesTheWholeWavAndNothingElse) {
  testfs::TempDir dir;
  xa::testing::StreamOptions o;
  o.channels = 1;
  // The channel count and rate must agree with those given to ExpectedWav below, since the
  // expected header is made from those arguments.
  o.sample_rate = 18900;
  // Long enough for several read and write rounds.
  const xatest::Fixture f = xatest::MakeFixture(o, 20.0);
  testfs::WriteBytes(dir / "A.XA", xa::testing::WriteXaFile(FileKind::kRiffCdxa, f.sectors));
  testfs::WriteBytes(dir / "A.WAV", "an older WAV");
  xa::StreamReport report;
  std::string err;
  ASSERT_TRUE(xa::DecodeFile((dir / "A.XA").c_str(), (dir / "A.WAV").c_str(), &report, &err))
      << err;
  EXPECT_EQ(ExpectedWav(f, 1, 18900), testfs::ReadBytes(dir / "A.WAV"));
  // Comparing the whole list, not looking for one name, makes a leftover temporary file fail the
  // test whatever its name is.
  EXPECT_EQ((std::vector<std::string>{"A.WAV", "A.XA"}), testfs::List(dir.path()));
}

TEST(DecodeFile, MalformedInputLeavesNoWavAndSaysWhy) {
  testfs::TempDir dir;
  xa::testing::StreamOptions o;
  const std::vector<xa::testing::Sector> sectors = xatest::MakeFixture(o).sectors;
  struct Case {
    std::string bytes;
    const char* says;
  };
  // The inputs fail at different stages. The fourth is cut to 1000 bytes, less than one 2352-byte
  // sector, so no sector is complete; the fifth has a complete sector, but it holds data and no
  // audio.
  const Case cases[] = {
      {"", "empty file"},
      {"plain text, not audio\n", "not an XA file"},
      {xa::testing::WriteXaFile(FileKind::kIso2048, sectors), "2048-byte"},
      {xa::testing::WriteXaFile(FileKind::kRaw2352, sectors).substr(0, 1000), "no complete"},
      {xa::testing::WriteXaFile(FileKind::kRaw2352, {xa::testing::DataSector()}), "no audio"},
  };
  for (const Case& c : cases) {
    testfs::WriteBytes(dir / "B.XA", c.bytes);
    xa::StreamReport report;
    std::string err;
    EXPECT_FALSE(xa::DecodeFile((dir / "B.XA").c_str(), (dir / "B.WAV").c_str(), &report, &err));
    EXPECT_NE(std::string::npos, err.find(c.says)) << err;
    EXPECT_EQ(std::vector<std::string>{"B.XA"}, testfs::List(dir.path())) << c.says;
  }
  std::string err;
  xa::StreamReport report;
  EXPECT_FALSE(
      xa::DecodeFile((dir / "missing.XA").c_str(), (dir / "m.WAV").c_str(), &report, &err));
  EXPECT_NE(std::string::npos, err.find("missing.XA")) << err;
}

// Both halves with the given settings.
bool DecodeWith(const xa::DecodeSettings& settings, xa::Existing existing,
                const std::string& xa_path, const std::string& wav_path, xa::Placed* placed,
                std::string* err) {
  // The local wav owns the temporary file. If the first half fails, && skips FlushIntoPlace and
  // *placed keeps the caller's value; either way wav is destroyed before the caller looks at the
  // folder.
  xa::UnflushedWav wav;
  xa::StreamReport report;
  return xa::DecodeUnflushed(xa_path.c_str(), wav_path.c_str(), settings, existing, &wav, &report,
                             err) &&
         wav.FlushIntoPlace(placed, err);
}

// Every file call that can fail on the way, one at a time: no WAV unless all
// succeeded, never a temporary file left, a file already there intact unless
// it was to be replaced and the WAV took its place. With the longest rounds
// written behind the decode, and with the shortest written by the decoding
// thread itself, as when many decodes run at once; with a file to replace,
// none, the user's own to keep and one that holds the decode already.
TEST(DecodeFile, AFailedCallAnywhereLeavesNoHalfWrittenWav) {
  testfs::TempDir dir;
  xa::testing::StreamOptions o;
  const xatest::Fixture f = xatest::MakeFixture(o, 3.0);
  testfs::WriteBytes(dir / "C.XA", xa::testing::WriteXaFile(FileKind::kRaw2352, f.sectors));
  const std::string xa_path = dir / "C.XA", wav_path = dir / "C.WAV";
  const std::string decoded = ExpectedWav(f, 2, 37800);
  xa::DecodeSettings shortest;
  shortest.round_sectors = xa::kMinRoundSectors;
  shortest.write_behind = false;
  struct Case {
    const char* what;
    xa::Existing existing;
    const char* before;  // null: no file there
    xa::Placed placed;
  };
  const Case cases[] = {
      {"replaced", xa::Existing::kReplace, "older", xa::Placed::kRenamed},
      {"new", xa::Existing::kKeep, nullptr, xa::Placed::kRenamed},
      {"kept", xa::Existing::kKeep, "the user's", xa::Placed::kKept},
      {"there already", xa::Existing::kKeep, "", xa::Placed::kSame},
  };
  for (const xa::DecodeSettings& settings : {xa::DecodeSettings(), shortest}) {
    for (const Case& c : cases) {
      const std::string label =
          std::to_string(settings.round_sectors) + "-sector rounds, " + c.what;
      // Null leaves no file, a text is written as it stands, and a text without characters stands
      // for the decode's own bytes, which are known only at run time.
      const std::string before = !c.before ? "" : *c.before ? c.before : decoded;
      // Every run, clean or failing, starts from the same folder: a WAV renamed into place by the
      // last run is removed, or the next would find decoded bytes where it expects the old ones or
      // none.
      const auto set_up = [&] {
        std::remove(wav_path.c_str());
        if (c.before) testfs::WriteBytes(wav_path, before);
      };
      os::FaultOs faults(os::SystemOs());
      os::ScopedOs scope(faults);
      std::string err;
      set_up();
      xa::Placed placed = xa::Placed::kRenamed;
      ASSERT_TRUE(DecodeWith(settings, c.existing, xa_path, wav_path, &placed, &err)) << err;
      EXPECT_EQ(c.placed, placed) << label;
      const std::string after = c.placed == xa::Placed::kRenamed ? decoded : before;
      EXPECT_EQ(after, testfs::ReadBytes(wav_path)) << label;
      const int calls = faults.total_calls();
      std::set<os::CallKind> failed;
      for (int n = 1; n <= calls; ++n) {
        // The files are put back before the counter is reset and the failure armed, so the set-up
        // cannot use up the failure.
        set_up();
        faults.Reset();
        faults.FailNthOfAny(n);
        const bool ok = DecodeWith(settings, c.existing, xa_path, wav_path, &placed, &err);
        // Each run met its failure: a sweep whose injections never fire passes nothing.
        EXPECT_EQ(1, faults.failures()) << label << ", call " << n;
        failed.insert(faults.last_failed());
        // A failed call need not fail the decode, but a run that reports success must end as the
        // clean run did.
        if (ok) {
          EXPECT_EQ(c.placed, placed) << label << ", call " << n;
        }
        if (c.before || ok) {
          EXPECT_EQ(ok ? after : before, testfs::ReadBytes(wav_path))
              << label << ", call " << n << ": " << err;
        }
        std::vector<std::string> left = c.before || ok ? std::vector<std::string>{"C.WAV", "C.XA"}
                                                       : std::vector<std::string>{"C.XA"};
        // Only a failed removal of the temporary file leaves it (a leftover
        // of the decoder's own name, which the clean-up removes).
        std::vector<std::string> listed = testfs::List(dir.path());
        if (faults.last_failed() == os::CallKind::kDelete && listed.size() == left.size() + 1) {
          // In name order the temporary name, C.WAV followed by ~, sits between C.WAV and C.XA, so
          // it is the second entry.
          const std::string temp = listed[1];
          EXPECT_EQ(0u, temp.find("C.WAV~")) << label << ", call " << n;
          // Removed here so that the next run's list does not show it, and taken out of this list
          // so that the comparison below still holds for the rest.
          std::remove((dir / temp).c_str());
          listed.erase(listed.begin() + 1);
        }
        EXPECT_EQ(left, listed) << label << ", call " << n;
      }
      // The set of failed kinds shows that the sweep reached each stage. Flush and rename are
      // asked for only when the WAV goes into place, because a file that is kept or already the
      // same is left without a flush.
      std::vector<os::CallKind> kinds = {os::CallKind::kOpen,  os::CallKind::kCreate,
                                         os::CallKind::kRead,  os::CallKind::kWrite,
                                         os::CallKind::kClose, os::CallKind::kAttributes};
      if (c.placed == xa::Placed::kRenamed)
        kinds.insert(kinds.end(), {os::CallKind::kFlush, os::CallKind::kRename});
      for (os::CallKind kind : kinds)
        EXPECT_TRUE(failed.count(kind))
            << label << ": no " << os::CallKindName(kind) << " call failed";
      std::printf("decode sweep, %s: %d calls failed in turn\n", label.c_str(), calls);
    }
  }
}

// What is under the WAV's name decides: nothing, or a regular file to replace,
// is the WAV's place; a file of other bytes beside its XA file is the user's
// and stays, one of the same bytes stays too; whatever is no regular file is
// refused, never renamed over, and keeps what it is.
TEST(DecodeFile, TheWavGoesOnlyWhereNothingButAFileToReplaceIs) {
  testfs::TempDir dir;
  xa::testing::StreamOptions o;
  const xatest::Fixture f = xatest::MakeFixture(o);
  testfs::WriteBytes(dir / "D.XA", xa::testing::WriteXaFile(FileKind::kRaw2352, f.sectors));
  const std::string decoded = ExpectedWav(f, 2, 37800);
  testfs::MakeFolder(dir / "links");
  enum Before {
    kNothing,
    kOther,
    kSame,
    kFolder,
    kFifo,
    kLinkToDevice,
    kLinkToFolder,
    kLinkToOther
  };
  struct Case {
    const char* what;
    Before before;
    xa::Existing existing;
    bool ok;
    xa::Placed placed;
  };
  std::vector<Case> cases = {
      {"nothing, kept", kNothing, xa::Existing::kKeep, true, xa::Placed::kRenamed},
      {"nothing, replaced", kNothing, xa::Existing::kReplace, true, xa::Placed::kRenamed},
      {"other bytes, kept", kOther, xa::Existing::kKeep, true, xa::Placed::kKept},
      {"other bytes, replaced", kOther, xa::Existing::kReplace, true, xa::Placed::kRenamed},
      {"the same bytes, kept", kSame, xa::Existing::kKeep, true, xa::Placed::kSame},
      {"a folder, kept", kFolder, xa::Existing::kKeep, false, xa::Placed::kRenamed},
      {"a folder, replaced", kFolder, xa::Existing::kReplace, false, xa::Placed::kRenamed},
  };
#ifndef _WIN32
  for (xa::Existing e : {xa::Existing::kKeep, xa::Existing::kReplace}) {
    cases.push_back({"a fifo", kFifo, e, false, xa::Placed::kRenamed});
    cases.push_back({"a link to a device", kLinkToDevice, e, false, xa::Placed::kRenamed});
    cases.push_back({"a link to a folder", kLinkToFolder, e, false, xa::Placed::kRenamed});
  }
  // The kind is judged through links, so a link to a regular file counts as one and can be kept.
  cases.push_back(
      {"a link to other bytes, kept", kLinkToOther, xa::Existing::kKeep, true, xa::Placed::kKept});
#endif
  for (const Case& c : cases) {
    const std::string label =
        std::string(c.what) + (c.existing == xa::Existing::kKeep ? " (keep)" : " (replace)");
    const std::string wav = dir / "D.WAV";
    // The last case may have left a folder, a file, a pipe or a link. A folder needs RemoveTree;
    // for the rest the result of RemoveFile is not looked at, since at the first case there is
    // nothing to remove.
    if (testfs::KindOf(wav) == testfs::Kind::kFolder)
      testfs::RemoveTree(wav);
    else
      os::SystemOs().RemoveFile(wav.c_str(), nullptr);
    testfs::WriteBytes(dir / "links" + os::kSeparator + "other", "the user's");
    switch (c.before) {
      case kNothing:
        break;
      case kOther:
        testfs::WriteBytes(wav, "the user's");
        break;
      case kSame:
        testfs::WriteBytes(wav, decoded);
        break;
      case kFolder:
        testfs::MakeFolder(wav);
        break;
#ifndef _WIN32
      case kFifo:
        ASSERT_EQ(0, mkfifo(wav.c_str(), 0644));
        break;
      case kLinkToDevice:
        testfs::MakeLink("/dev/null", wav);
        break;
      case kLinkToFolder:
        // A relative target is resolved from the folder that holds the link, so this means the
        // folder made beside D.WAV.
        testfs::MakeLink("links", wav);
        break;
      case kLinkToOther:
        testfs::MakeLink("links/other", wav);
        break;
#endif
      default:
        break;
    }
    const testfs::Kind kind = testfs::KindOf(wav);
    std::string err;
    const bool checked = xa::CheckOutputKind(wav, &err);
    EXPECT_EQ(c.ok, checked) << label << ": " << err;
    xa::Placed placed = xa::Placed::kRenamed;
    const bool ok = DecodeWith(xa::DecodeSettings(), c.existing, dir / "D.XA", wav, &placed, &err);
    EXPECT_EQ(c.ok, ok) << label << ": " << err;
    if (!ok) {
      EXPECT_NE(std::string::npos, err.find("not a regular file")) << label << ": " << err;
      // The kind is compared with the one noted before the decode: a refused folder, pipe or link
      // must not have been turned into a file.
      EXPECT_EQ(kind, testfs::KindOf(wav)) << label;
    } else {
      EXPECT_EQ(c.placed, placed) << label;
      EXPECT_EQ(c.placed == xa::Placed::kRenamed ? testfs::Kind::kFile : kind, testfs::KindOf(wav))
          << label;
      const std::string held = c.placed == xa::Placed::kRenamed ? decoded
                               : c.placed == xa::Placed::kSame  ? decoded
                                                                : "the user's";
      EXPECT_EQ(held, testfs::ReadBytes(wav)) << label;
    }
    // Asked in every case, though only the links point at this file: a WAV written through a link
    // would change it here and leave D.WAV looking right.
    EXPECT_EQ("the user's", testfs::ReadBytes(dir / "links" + os::kSeparator + "other")) << label;
    // No temporary file left.
    for (const std::string& name : testfs::List(dir.path()))
      EXPECT_TRUE(name == "D.XA" || name == "D.WAV" || name == "links") << label << ": " << name;
  }
#ifdef _WIN32
  // A device answers in every folder.
  std::string err;
  EXPECT_FALSE(xa::CheckOutputKind(dir / "NUL", &err));
  EXPECT_NE(std::string::npos, err.find("not a regular file")) << err;
#endif
}

}  // namespace
