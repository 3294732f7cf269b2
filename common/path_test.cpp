#include "common/path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct JoinCase {
  const char* path;
  char separator;
  const char* expected;
};

TEST(JoinPath, SeparatorRuleLooksOnlyAtTheByteBeforeAFinalBackslash) {
  const JoinCase cases[] = {
      {"C:\\SONGS", '\\', "C:\\SONGS\\X.KSQ"},
      {"C:\\", '\\', "C:\\X.KSQ"},  // a drive's root gets no second one
      {"\\", '\\', "\\X.KSQ"},
      {"C:\\\x95\\", '\\', "C:\\\x95\\\\X.KSQ"},  // 0x95 0x5C is one character
      {"C:\\\x81\\", '\\', "C:\\\x81\\\\X.KSQ"},  // lower end of the first range
      {"C:\\\x9F\\", '\\', "C:\\\x9F\\\\X.KSQ"},
      {"C:\\\xE0\\", '\\', "C:\\\xE0\\\\X.KSQ"},
      {"C:\\\xFC\\", '\\', "C:\\\xFC\\\\X.KSQ"},  // upper end of the second range
      {"C:\\\x80\\", '\\', "C:\\\x80\\X.KSQ"},    // just outside the ranges
      {"C:\\\xA0\\", '\\', "C:\\\xA0\\X.KSQ"},
      {"C:\\\xDF\\", '\\', "C:\\\xDF\\X.KSQ"},
      {"C:\\\xFD\\", '\\', "C:\\\xFD\\X.KSQ"},
      {"/songs", '/', "/songs/X.KSQ"},
      {"/songs/", '/', "/songs/X.KSQ"},
      {"/", '/', "/X.KSQ"},
      {"/\x95/", '/', "/\x95/X.KSQ"},  // '/' is never a trail byte
  };
  for (const JoinCase& c : cases) {
    PathBuffer p;
    ASSERT_TRUE(p.Assign(c.path));
    ASSERT_TRUE(JoinPathWith(p, "X.KSQ", c.separator)) << c.path;
    EXPECT_EQ(std::string(c.expected), p.c_str()) << c.path;
  }
}

TEST(JoinPath, APathThatWouldNotFitIsNeitherBuiltNorCut) {
  PathBuffer p;
  std::string long_folder(250, 'a');
  ASSERT_TRUE(p.Assign(long_folder.c_str()));
  EXPECT_TRUE(JoinPathWith(p, "12345678", '\\'));  // 259 bytes: fits exactly
  EXPECT_EQ(259u, p.size());
  ASSERT_TRUE(p.Assign(long_folder.c_str()));
  EXPECT_FALSE(JoinPathWith(p, "123456789", '\\'));
  EXPECT_EQ(long_folder, p.c_str());
  EXPECT_FALSE(p.Assign(std::string(260, 'b').c_str()));
  EXPECT_EQ(long_folder, p.c_str());
}

// As text the join follows the same rule, and a path no buffer holds is whole.
TEST(JoinedPathText, JoinsAsJoinPathDoesWhateverTheLength) {
  const std::string sep(1, os::kSeparator);
  for (const std::string& folder :
       {std::string("songs"), "songs" + sep, std::string(255, 'a'), "C:" + sep + "\x95" + sep}) {
    const std::string text = JoinedPathText(folder, "X.KSQ");
    PathBuffer p;
    if (p.Assign(folder.c_str()) && JoinPath(p, "X.KSQ")) {
      EXPECT_EQ(std::string(p.c_str()), text) << folder;
    } else {
      EXPECT_EQ(folder + sep + "X.KSQ", text);
    }
  }
}

// `length` by the joining rule, `given` by the rule for a path given on a
// command line, which on Windows also splits at '/' and a drive's ':'.
TEST(FolderPrefixLength, EndsAfterTheLastSeparatorThatIsOne) {
  struct Case {
    const char* path;
    char separator;
    size_t length;
    size_t given;
  };
  const Case cases[] = {
      {"C:\\tools\\ksqconv.exe", '\\', 9, 9},
      {"C:\\ksqconv.exe", '\\', 3, 3},
      {"C:\\\x95\\\\k.exe", '\\', 6, 6},      // the folder is 0x95 0x5C, one character
      {"C:\\tools\\\x95\\.exe", '\\', 9, 9},  // so is the program's first one
      {"C:\\\x95\x5C*.XA", '\\', 3, 3},       // the name's 0x5C too
      {"ksqconv.exe", '\\', 0, 0},
      {"C:*.XA", '\\', 0, 2},
      {"a/b.xa", '\\', 0, 2},
      {"C:\\SONGS/*.XA", '\\', 3, 9},
      {"/usr/bin/ksqconv", '/', 9, 9},
      {"/ksqconv", '/', 1, 1},
      {"songs/*.XA", '/', 6, 6},
      {"*.XA", '/', 0, 0},
      {"/a\x95/b", '/', 4, 4},  // no double-byte reading on POSIX
      {"C:a\\b.xa", '/', 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.length, FolderPrefixLength(c.path, c.separator)) << c.path;
    EXPECT_EQ(c.given, GivenPathFolderPrefixLength(c.path, c.separator)) << c.path;
  }
}

}  // namespace

namespace {

// Only a path from no root is taken from the working folder.
TEST(IsRelativePath, IsAPathFromNoRoot) {
  struct Case {
    const char* path;
    char separator;
    bool relative;
  };
  const Case cases[] = {
      {"coll", '/', true},
      {"./coll", '/', true},
      {"/coll", '/', false},
      {"C:/coll", '/', true},
      {"\\coll", '/', true},
      {"coll", '\\', true},
      {"C:\\coll", '\\', false},
      {"c:/coll", '\\', false},
      {"\\\\server\\s", '\\', false},
      {"\\coll", '\\', false},
      {"/coll", '\\', false},
      {"C:coll", '\\', true},
      {"\x83\x5C"
       "coll",
       '\\', true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.relative, IsRelativePath(c.path, c.separator)) << c.path << " " << c.separator;
}

}  // namespace
