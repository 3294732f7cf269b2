/*
 * Checks the text rules on real files in temporary folders: the reader's line splitting and
 * dropped bytes, its 999-byte limit, and the writer's line ends across several buffers.
 */
#include "convert/song_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_fs.h"

namespace {

// Collects every line with its byte count, so that zero bytes inside a line survive the
// comparison.
std::vector<std::string> ReadLines(const std::string& bytes) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "s.KSQ", bytes);
  os::File* f = os::CurrentOs().OpenRead((dir / "s.KSQ").c_str(), nullptr);
  EXPECT_NE(nullptr, f);
  std::vector<std::string> lines;
  {
    SongTextReader reader(f);
    char line[kLineBufferSize];
    size_t n;
    while (reader.ReadLine(line, &n)) lines.emplace_back(line, n);
    // ReadLine gives false for the end and for an error alike; this tells them apart.
    EXPECT_FALSE(reader.failed());
  }
  os::CurrentOs().Close(f, nullptr);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(SongTextReader, ReadsByTheTextRules) {
  struct Case {
    std::string bytes;
    Lines lines;
  };
  // Literals are split after \x1a because a following "a" or "b" would be read as another hex
  // digit.
  const Case cases[] = {
      {"a\nb\n", {"a\n", "b\n"}},
      {"a\r\nb", {"a\n", "b"}},  // no line feed on the last line
      {"a\rb\rc\n", {"abc\n"}},  // every carriage return is dropped
      {"a\n\x1a"
       "b\n",
       {"a\n"}},  // Ctrl-Z ends the file
      {"ab\x1a", {"ab"}},
      {"\x1a"
       "a\n",
       {}},
      {"", {}},
      {"\n\n", {"\n", "\n"}},
      {std::string("a\0b\n", 4), {std::string("a\0b\n", 4)}},  // zero bytes are kept
  };
  for (const Case& c : cases) EXPECT_EQ(c.lines, ReadLines(c.bytes)) << c.bytes;
}

TEST(SongTextReader, YieldsAtMost999BytesPerRead) {
  std::string body(2500, 'x');
  Lines lines = ReadLines(body + "\n");
  // 2500 bytes split into 999, 999 and 502, the last with the line feed.
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(999u, lines[0].size());
  EXPECT_EQ(999u, lines[1].size());
  EXPECT_EQ(std::string(502, 'x') + "\n", lines[2]);
  // 999 bytes and the line feed: the line feed comes alone.
  lines = ReadLines(std::string(999, 'y') + "\n");
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("\n", lines[1]);
}

TEST(SongTextWriter, StoresEveryLineFeedAsCarriageReturnLineFeed) {
  testfs::TempDir dir;
  std::string path = dir / "out";
  os::File* f = os::CurrentOs().CreateExclusive(path.c_str(), nullptr);
  ASSERT_NE(nullptr, f);
  // The pairs take 140,000 bytes; with the 4 bytes before them the buffer drains twice and leaves
  // 8,932 bytes for Finish.
  std::string big(70000, '\n');  // more than one buffer of pairs
  {
    SongTextWriter writer(f);
    EXPECT_TRUE(writer.Write("a\nb", 3));
    EXPECT_TRUE(writer.Write(big.data(), big.size()));
    EXPECT_TRUE(writer.Finish());
  }
  ASSERT_TRUE(os::CurrentOs().Close(f, nullptr));
  std::string expected = "a\r\nb";
  for (size_t i = 0; i < big.size(); ++i) expected += "\r\n";
  EXPECT_EQ(expected, testfs::ReadBytes(path));
}

}  // namespace
