#include "xa/decode_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "platform/fault_os.h"
#include "tests/support/test_fs.h"
#include "xa/test_util.h"
#include "xa/wav_header.h"

namespace {

using xa::testing::FileKind;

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
bool DecodeWith(const xa::DecodeSettings& settings, const std::string& xa_path,
                const std::string& wav_path, std::string* err) {
  xa::UnflushedWav wav;
  xa::StreamReport report;
  return xa::DecodeUnflushed(xa_path.c_str(), wav_path.c_str(), settings, &wav, &report, err) &&
         wav.FlushIntoPlace(err);
}

// Every file call that can fail on the way, one at a time: no WAV unless all
// succeeded, never a temporary file left, an older WAV kept intact. With the
// longest rounds written behind the decode, and with the shortest written by
// the decoding thread itself, as when many decodes run at once.
TEST(DecodeFile, AFailedCallAnywhereLeavesNoHalfWrittenWav) {
  testfs::TempDir dir;
  xa::testing::StreamOptions o;
  const xatest::Fixture f = xatest::MakeFixture(o, 3.0);
  testfs::WriteBytes(dir / "C.XA", xa::testing::WriteXaFile(FileKind::kRaw2352, f.sectors));
  const std::string xa_path = dir / "C.XA", wav_path = dir / "C.WAV";
  xa::DecodeSettings shortest;
  shortest.round_sectors = xa::kMinRoundSectors;
  shortest.write_behind = false;
  for (const xa::DecodeSettings& settings : {xa::DecodeSettings(), shortest}) {
    const std::string label = std::to_string(settings.round_sectors) + "-sector rounds";
    os::FaultOs faults(os::SystemOs());
    os::ScopedOs scope(faults);
    std::string err;
    ASSERT_TRUE(DecodeWith(settings, xa_path, wav_path, &err)) << err;
    EXPECT_EQ(ExpectedWav(f, 2, 37800), testfs::ReadBytes(wav_path)) << label;
    const int calls = faults.total_calls();
    std::set<os::CallKind> failed;
    for (int n = 1; n <= calls; ++n) {
      testfs::WriteBytes(wav_path, "older");
      faults.Reset();
      faults.FailNthOfAny(n);
      const bool ok = DecodeWith(settings, xa_path, wav_path, &err);
      // Each run met its failure: a sweep whose injections never fire passes nothing.
      EXPECT_EQ(1, faults.failures()) << label << ", call " << n;
      failed.insert(faults.last_failed());
      const std::string wav = testfs::ReadBytes(wav_path);
      if (ok)
        EXPECT_EQ(ExpectedWav(f, 2, 37800), wav) << label << ", call " << n;
      else
        EXPECT_EQ("older", wav) << label << ", call " << n << ": " << err;
      EXPECT_EQ((std::vector<std::string>{"C.WAV", "C.XA"}), testfs::List(dir.path()))
          << label << ", call " << n;
    }
    for (os::CallKind kind :
         {os::CallKind::kOpen, os::CallKind::kCreate, os::CallKind::kRead, os::CallKind::kWrite,
          os::CallKind::kFlush, os::CallKind::kClose, os::CallKind::kRename})
      EXPECT_TRUE(failed.count(kind)) << label << ": no " << os::CallKindName(kind) << " call failed";
    std::printf("decode sweep, %s: %d calls failed in turn\n", label.c_str(), calls);
  }
}

}  // namespace
