/*
 * Checks that a file's kind is told from its leading bytes, with fixtures written in each layout
 * and then cut to the size the detector asks for. Accepted files are compared field by field with
 * the expected layout; refused ones must give a reason that names what they are. The last test
 * bends a RIFF header to show which of its parts are relied on.
 */
#include "xa/container.h"

#include <gtest/gtest.h>

#include "xa/test_util.h"

namespace {

using xa::testing::FileKind;

// The detector expects the first kDetectBytes bytes or the whole file if shorter; substr gives
// just that.
std::string Head(const std::string& bytes) { return bytes.substr(0, xa::kDetectBytes); }

bool Detect(const std::string& bytes, xa::Layout* layout, std::string* err) {
  const std::string head = Head(bytes);
  return xa::DetectContainer(reinterpret_cast<const uint8_t*>(head.data()), head.size(), layout,
                             err);
}

TEST(DetectContainer, ReadsEachContainerByContent) {
  struct Case {
    FileKind kind;
    xa::Container container;
    size_t first, size, sub;
  };
  const Case cases[] = {
      {FileKind::kRaw2352, xa::Container::kRaw2352, 0, 2352, 16},
      {FileKind::kRiffCdxa, xa::Container::kRiffCdxa, 44, 2352, 16},
      {FileKind::kMode2_2336, xa::Container::kMode2_2336, 0, 2336, 0},
  };
  // Eight sectors are more than kDetectBytes: with 2336 bytes each the cut at 16384 falls 32 bytes
  // into the eighth, whose subheader is still seen.
  for (size_t sectors : {1u, 8u}) {
    xa::testing::StreamOptions o;
    // One sector of this stream lasts 2016 / 37800 seconds, so the duration sets the sector count.
    xatest::Fixture f = xatest::MakeFixture(o, sectors * 2016.0 / 37800);
    ASSERT_EQ(sectors, f.sectors.size());
    for (const Case& c : cases) {
      xa::Layout layout;
      std::string err;
      ASSERT_TRUE(Detect(xa::testing::WriteXaFile(c.kind, f.sectors), &layout, &err)) << err;
      EXPECT_EQ(c.container, layout.container);
      EXPECT_EQ(c.first, layout.first_sector);
      EXPECT_EQ(c.size, layout.sector_size);
      EXPECT_EQ(c.sub, layout.subheader_offset);
    }
  }
}

TEST(DetectContainer, RefusesWhatItCannotDecodeAndSaysWhatItIs) {
  xa::testing::StreamOptions o;
  const xatest::Fixture f = xatest::MakeFixture(o, 1.0);
  std::string raw = xa::testing::WriteXaFile(FileKind::kRaw2352, f.sectors);
  std::string mode1 = raw;
  // The mode byte follows 12 sync bytes and 3 of address. The sync stays whole, so the refusal
  // comes from the mode.
  mode1[15] = 1;
  // The length is given because the literal contains zero bytes, at which the string would
  // otherwise end.
  std::string wav = std::string("RIFF\x24\0\0\0", 8) + "WAVEfmt ";
  wav.resize(64, '\0');
  struct Case {
    std::string bytes;
    const char* says;
  };
  // The 5000 zero bytes pass as matching subheader copies, but no type bit is set and the sound
  // groups are all zero, so both guesses fail.
  const Case cases[] = {
      {"", "empty file"},
      {xa::testing::WriteXaFile(FileKind::kIso2048, f.sectors), "2048-byte sectors"},
      {xa::testing::WriteXaFile(FileKind::kForm2_2324, f.sectors), "2324-byte sectors"},
      {wav, "a WAV file"},
      {mode1, "mode 1"},
      {std::string("#KSQ song file\r\n#WAV01 A.XA\r\n"), "not an XA file"},
      {std::string(5000, '\0'), "not an XA file"},
      {std::string("RIFF\x10\0\0\0", 8) + "CDXA", "without any sector"},
  };
  for (const Case& c : cases) {
    xa::Layout layout;
    std::string err;
    EXPECT_FALSE(Detect(c.bytes, &layout, &err)) << c.says;
    EXPECT_NE(std::string::npos, err.find(c.says)) << err;
  }
}

TEST(DetectContainer, FindsRiffDataBehindExtraChunksAndIgnoresSizes) {
  xa::testing::StreamOptions o;
  const std::string raw =
      xa::testing::WriteXaFile(FileKind::kRaw2352, xatest::MakeFixture(o).sectors);
  std::string riff = xa::testing::WriteXaFile(FileKind::kRiffCdxa, xatest::MakeFixture(o).sectors);
  std::string extra =
      riff.substr(0, 36) + std::string("LIST\x04\0\0\0", 8) + "abcd" + riff.substr(36);
  xa::Layout layout;
  std::string err;
  // The added chunk takes 8 + 4 bytes, moving the first sector from 44 to 56, where the fallback
  // to 44 would not find it.
  ASSERT_TRUE(Detect(extra, &layout, &err)) << err;
  EXPECT_EQ(56u, layout.first_sector);
  // Overwrites bytes 4 to 7 and 40 to 43, the RIFF size and the data chunk's size.
  for (int i = 4; i < 8; ++i) riff[i] = riff[40 + i - 4] = '\xFF';  // claims ~4 GiB
  ASSERT_TRUE(Detect(riff, &layout, &err)) << err;
  EXPECT_EQ(44u, layout.first_sector);
}

}  // namespace
