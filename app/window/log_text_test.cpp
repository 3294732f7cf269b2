/*
 * Checks the log's layout, and that saving either replaces the file whole or fails without leaving
 * anything behind.
 */
#include "app/window/log_text.h"

#include <gtest/gtest.h>

#include "tests/support/test_fs.h"

namespace {

TEST(LogTextTest, NodesByLevelWithCrLf) {
  // Shift-JIS bytes pass as they are; a trail byte 0x5C is no separator here.
  const std::string folder = "Z:\\\x95\x5C\\s1";
  EXPECT_EQ("Z:\\col\r\n  " + folder + "\r\n    note\r\nsummary\r\n",
            LogText({{0, "Z:\\col"}, {1, folder}, {2, "note"}, {0, "summary"}}));
}

TEST(LogTextTest, SavedWholeOverAnEarlierFile) {
  testfs::TempDir dir;
  const std::string path = dir / "log.txt";
  // Longer than the new text, so that old bytes left at the end would show.
  testfs::WriteBytes(path, "an older, longer log file\r\n");
  std::string err;
  const std::string text = LogText({{0, "\x8F\x88\x97\x9D"}, {1, "x"}});
  ASSERT_TRUE(SaveLogFile(path, text, &err)) << err;
  EXPECT_EQ(text, testfs::ReadBytes(path));
  // The listing also proves that the temporary file is gone.
  EXPECT_EQ(std::vector<std::string>{"log.txt"}, testfs::List(dir.path()));
}

TEST(LogTextTest, AFolderThatIsNotThereIsAnErrorAndLeavesNothing) {
  testfs::TempDir dir;
  std::string err;
  // The parent folder is missing, so creating the temporary file already fails.
  EXPECT_FALSE(SaveLogFile(dir / "gone/log.txt", "x\r\n", &err));
  EXPECT_FALSE(err.empty());
  EXPECT_TRUE(testfs::List(dir.path()).empty());
}

}  // namespace
