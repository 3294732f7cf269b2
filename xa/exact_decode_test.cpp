/*
 * Runs CheckExactDecode on pairs of an XA file and a WAV file and checks its verdict and the
 * numbers that go with it. Xa turns sectors into the bytes of a container, and Decoded runs
 * DecodeFile on them to get the WAV that must pass; the WAV files that must not pass are edits of
 * that one or decodes of other sounds. The reference thus comes from the decoder itself, so the
 * tests show that check and decoder agree, not that the samples are right. The last test fails the
 * check's file calls one at a time.
 */
#include "xa/exact_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fault_os.h"
#include "tests/support/test_fs.h"
#include "xa/decode_file.h"
#include "xa/test_util.h"
#include "xa/wav_header.h"

namespace {

using xa::ExactCheck;
using xa::testing::FileKind;
using xa::testing::Sector;
using xa::testing::StreamOptions;
using Verdict = ExactCheck::Verdict;

std::vector<Sector> Tone(const StreamOptions& o, double seconds, double hz = 500) {
  return xatest::MakeFixture(o, seconds, hz).sectors;
}

std::string Xa(const std::vector<Sector>& sectors, FileKind kind = FileKind::kRaw2352) {
  return xa::testing::WriteXaFile(kind, sectors);
}

// What our decoder writes of `xa_bytes`.
std::string Decoded(const std::string& xa_bytes) {
  // Works in a folder of its own, so the files of the calling test are not touched. EXPECT_TRUE is
  // used because the ASSERT macros return without a value and cannot stand in a function that
  // returns a string.
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "in.XA", xa_bytes);
  xa::StreamReport report;
  std::string err;
  EXPECT_TRUE(xa::DecodeFile((dir / "in.XA").c_str(), (dir / "in.WAV").c_str(), &report, &err))
      << err;
  return testfs::ReadBytes(dir / "in.WAV");
}

// Overwrites four bytes in place, lowest byte first as WAV sizes are stored: 1000 goes in as E8 03
// 00 00. The string must already reach past at + 3.
void Put32(std::string* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(v >> (8 * i));
}

class ExactDecodeTest : public ::testing::Test {
 protected:
  ExactCheck Check(const std::string& xa_bytes, const std::string& wav_bytes) {
    testfs::WriteBytes(xa_path_, xa_bytes);
    testfs::WriteBytes(wav_path_, wav_bytes);
    return xa::CheckExactDecode(xa_path_.c_str(), wav_path_.c_str());
  }
  testfs::TempDir dir_;
  const std::string xa_path_ = dir_ / "drum.XA", wav_path_ = dir_ / "drum.WAV";
};

// Each format and container, a file shorter than the container test reads and
// one of many rounds: the decoder's own output passes.
TEST_F(ExactDecodeTest, OurDecodersOutputIsExact) {
  struct Case {
    FileKind kind;
    int channels, rate, bits;
    double seconds;
  };
  const Case cases[] = {
      {FileKind::kRaw2352, 2, 37800, 4, 8.5},
      {FileKind::kRiffCdxa, 1, 18900, 4, 0.05},
      {FileKind::kMode2_2336, 2, 18900, 8, 1},
      {FileKind::kRaw2352, 1, 37800, 8, 0.01},
  };
  for (const Case& c : cases) {
    StreamOptions o;
    o.channels = c.channels, o.sample_rate = c.rate, o.bits = c.bits;
    const std::string xa_bytes = Xa(Tone(o, c.seconds), c.kind);
    const ExactCheck r = Check(xa_bytes, Decoded(xa_bytes));
    EXPECT_EQ(Verdict::kExact, r.verdict) << c.seconds;
    EXPECT_TRUE(r.same_bytes);
    EXPECT_EQ(1, r.streams);
    EXPECT_EQ(c.channels, r.format.channels);
  }
}

// Everything else is told apart, each with what it found.
TEST_F(ExactDecodeTest, EveryOtherWavFileSaysHowItDiffers) {
  const StreamOptions stereo;
  StreamOptions mono;
  mono.channels = 1, mono.sample_rate = 18900;
  // Long enough that the last rounds come long after the first.
  const std::string xa_bytes = Xa(Tone(stereo, 8.5));
  const std::string exact = Decoded(xa_bytes);
  const uint64_t frames = (exact.size() - 44) / 4;

  std::string truncated = exact.substr(0, exact.size() - 100);
  // Eight zero bytes are two more stereo frames. Both sizes in the header, the file's less 8 at
  // offset 4 and the data's at 40, are raised to match; otherwise the verdict would be
  // kSizesDisagree before the length is looked at.
  std::string longer = exact + std::string(8, '\0');
  Put32(&longer, 4, static_cast<uint32_t>(longer.size() - 8));
  Put32(&longer, 40, static_cast<uint32_t>(longer.size() - 44));
  // The RIFF size at offset 4 stays right, so the check goes on to the data size and reports where
  // the data would end: 44 + 1000 = 1044.
  std::string data_size_wrong = exact;
  Put32(&data_size_wrong, 40, 1000);
  // One sample of the right channel changed in one of the last rounds.
  const uint64_t late = frames - 1000;
  std::string edited = exact;
  // Past the header and the whole frames before this one, 2 more bytes skip the left sample.
  // Flipping the lowest bit always changes the value, and the check finds sample 2 * late + 1,
  // which it splits into frame late and channel 1.
  edited[44 + 4 * late + 2] ^= 0x01;
  // The same sound with a chunk of its own, as another program writes it.
  std::string foreign =
      exact.substr(0, 36) + "LIST" + std::string("\4\0\0\0info", 8) + exact.substr(36);
  // The 12-byte chunk goes in between the format and the data, and the RIFF size is raised with
  // it, so the layout is what is wrong here and not the size.
  Put32(&foreign, 4, static_cast<uint32_t>(foreign.size() - 8));
  const std::string shorter = Decoded(Xa(Tone(stereo, 2)));
  std::string not_pcm = exact;
  not_pcm[20] = 3;  // floating point

  struct Case {
    const char* what;
    std::string wav;
    Verdict verdict;
    uint64_t number;  // what the verdict counts, where it counts anything
  };
  // The order of the checks decides where a file differs in several ways: the mono file also has
  // another length, but the format is reported first. The 30-byte piece is known as RIFF/WAVE yet
  // too short for the 44-byte header, so its layout is blamed.
  const Case cases[] = {
      {"empty", "", Verdict::kWavEmpty, 0},
      {"no WAV file", "R", Verdict::kNotWav, 0},
      {"text", std::string(100, 'x'), Verdict::kNotWav, 0},
      {"a header alone", exact.substr(0, 30), Verdict::kHeaderDiffers, 0},
      {"another layout", foreign, Verdict::kHeaderDiffers, 0},
      {"not 16-bit PCM", not_pcm, Verdict::kHeaderDiffers, 0},
      {"another format", Decoded(Xa(Tone(mono, 1))), Verdict::kFormatDiffers, 18900},
      {"cut short", truncated, Verdict::kSizesDisagree, exact.size()},
      {"its data size wrong", data_size_wrong, Verdict::kSizesDisagree, 1044},
      {"a longer one", longer, Verdict::kLengthDiffers, frames + 2},
      {"an older, shorter sound", shorter, Verdict::kLengthDiffers, (shorter.size() - 44) / 4},
      {"another sound of the same length", Decoded(Xa(Tone(stereo, 8.5, 700))),
       Verdict::kSamplesDiffer, 0},
      {"edited late", edited, Verdict::kSamplesDiffer, late},
  };
  for (const Case& c : cases) {
    const ExactCheck r = Check(xa_bytes, c.wav);
    EXPECT_EQ(c.verdict, r.verdict) << c.what;
    EXPECT_FALSE(r.same_bytes) << c.what;
    switch (c.verdict) {
      case Verdict::kFormatDiffers:
        EXPECT_EQ(1, r.wav_channels) << c.what;
        EXPECT_EQ(static_cast<int>(c.number), r.wav_rate) << c.what;
        EXPECT_EQ(2, r.format.channels) << c.what;
        break;
      case Verdict::kSizesDisagree:
        EXPECT_EQ(c.number, r.header_bytes) << c.what;
        EXPECT_EQ(c.wav.size(), r.wav_bytes) << c.what;
        break;
      case Verdict::kLengthDiffers:
        EXPECT_EQ(c.number, r.wav_frames) << c.what;
        EXPECT_EQ(frames, r.frames) << c.what;
        break;
      case Verdict::kSamplesDiffer:
        // Zero means that the place of the first difference is not foretold, as with the other
        // tone, where just the verdict is checked.
        if (c.number) {
          EXPECT_EQ(c.number, r.frame) << c.what;
          EXPECT_EQ(1, r.channel) << c.what;
        }
        break;
      default:
        break;
    }
  }
}

TEST_F(ExactDecodeTest, AWavFileThatIsNoFileOrAnXaFileThatDoesNotDecodeIsNoExactDecode) {
  const std::string xa_bytes = Xa(Tone({}, 0.1)), wav = Decoded(xa_bytes);
  testfs::WriteBytes(xa_path_, xa_bytes);
  EXPECT_EQ(Verdict::kNoWav, xa::CheckExactDecode(xa_path_.c_str(), wav_path_.c_str()).verdict);
  testfs::MakeFolder(wav_path_);
  EXPECT_EQ(Verdict::kWavNotAFile,
            xa::CheckExactDecode(xa_path_.c_str(), wav_path_.c_str()).verdict);
#ifndef _WIN32
  // A link to the exact decode is no WAV file of this folder.
  testfs::WriteBytes(dir_ / "elsewhere.WAV", wav);
  const std::string linked = dir_ / "linked.WAV";
  testfs::MakeLink("elsewhere.WAV", linked);
  EXPECT_EQ(Verdict::kWavNotAFile, xa::CheckExactDecode(xa_path_.c_str(), linked.c_str()).verdict);
#endif

  testfs::WriteBytes(dir_ / "other.WAV", wav);
  const std::string missing_xa = dir_ / "none.XA";
  // The WAV file is looked at before the XA file, so a good one has to be there for the XA file's
  // failure to be what is reported.
  ExactCheck r = xa::CheckExactDecode(missing_xa.c_str(), (dir_ / "other.WAV").c_str());
  EXPECT_EQ(Verdict::kXaUnreadable, r.verdict);
  EXPECT_NE(std::string::npos, r.detail.find(missing_xa)) << r.detail;

  testfs::WriteBytes(xa_path_, "plain text, not audio\n");
  r = xa::CheckExactDecode(xa_path_.c_str(), (dir_ / "other.WAV").c_str());
  EXPECT_EQ(Verdict::kXaUnreadable, r.verdict);
  EXPECT_NE(std::string::npos, r.detail.find(xa_path_ + ": not an XA file")) << r.detail;
  EXPECT_FALSE(r.same_bytes);
}

// The streams are counted as the decoder meets them: audio sectors of complete
// sectors by file and channel, whatever lies between.
TEST_F(ExactDecodeTest, CountsTheAudioStreamsOfCompleteSectors) {
  StreamOptions second;
  second.channel = 1;
  const std::vector<Sector> first = Tone({}, 0.3), other = Tone(second, 0.3, 800);
  std::vector<Sector> both, with_fillers;
  for (size_t i = 0; i < first.size(); ++i) {
    both.insert(both.end(), {first[i], other[i]});
    with_fillers.insert(with_fillers.end(),
                        {xa::testing::DataSector(), first[i], xa::testing::FillerSector()});
  }
  for (const auto kind : {FileKind::kRaw2352, FileKind::kMode2_2336, FileKind::kRiffCdxa}) {
    const std::string two = Xa(both, kind);
    ExactCheck r = Check(two, Decoded(two));
    EXPECT_EQ(Verdict::kManyStreams, r.verdict);
    EXPECT_EQ(2, r.streams);
    EXPECT_TRUE(r.same_bytes);  // the first stream alone, as the decoder writes it

    const std::string one = Xa(with_fillers, kind);
    r = Check(one, Decoded(one));
    EXPECT_EQ(1, r.streams);
    EXPECT_TRUE(r.same_bytes);
  }
  // The start of another stream's sector that the file ends in is no stream.
  const std::string cut = Xa(first) + Xa({other[0]}).substr(0, 600);
  // 600 bytes are less than a 2352-byte raw sector, so the last one is incomplete and its stream
  // is not counted, in the check as in the decode.
  const ExactCheck r = Check(cut, Decoded(cut));
  EXPECT_EQ(1, r.streams);
  EXPECT_TRUE(r.same_bytes);
}

// Whichever call fails, the check passes nothing and blames the call's file.
TEST_F(ExactDecodeTest, AFailedCallNeverPasses) {
  const std::string xa_bytes = Xa(Tone({}, 4));
  testfs::WriteBytes(xa_path_, xa_bytes);
  testfs::WriteBytes(wav_path_, Decoded(xa_bytes));
  int calls = 0;
  {
    os::FaultOs counting(os::SystemOs());
    os::ScopedOs scope(counting);
    ASSERT_TRUE(xa::CheckExactDecode(xa_path_.c_str(), wav_path_.c_str()).exact());
    calls = counting.total_calls();
  }
  ASSERT_GT(calls, 6);
  for (int n = 1; n <= calls; ++n) {
    os::FaultOs faults(os::SystemOs());
    os::ScopedOs scope(faults);
    faults.FailNthOfAny(n);
    const ExactCheck r = xa::CheckExactDecode(xa_path_.c_str(), wav_path_.c_str());
    ASSERT_EQ(1, faults.failures()) << n;
    // By the time a file is closed its bytes have been compared, so a failed close leaves the
    // verdict as it was.
    if (faults.last_failed() == os::CallKind::kClose) {
      EXPECT_TRUE(r.exact()) << n;  // a file that was only read
      continue;
    }
    // An XA failure is reported in detail, a WAV failure in system, so the verdict picks which
    // text and which path to look for; a failure blamed on the wrong file would lack the path
    // expected here.
    const std::string& line = r.verdict == Verdict::kXaUnreadable ? r.detail : r.system;
    const std::string& path = r.verdict == Verdict::kXaUnreadable ? xa_path_ : wav_path_;
    EXPECT_FALSE(r.same_bytes) << n;
    EXPECT_TRUE(r.verdict == Verdict::kXaUnreadable || r.verdict == Verdict::kWavUnreadable ||
                r.verdict == Verdict::kWavUnqueried)
        << n << " " << static_cast<int>(r.verdict);
    EXPECT_NE(std::string::npos, line.find("(injected)")) << n << " " << line;
    EXPECT_NE(std::string::npos, line.find(path)) << n << " " << line;
  }
}

}  // namespace
