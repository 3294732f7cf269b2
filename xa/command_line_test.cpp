#include "xa/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/os.h"
#include "tests/support/test_fs.h"
#include "xa/batch.h"

namespace {

using Args = std::vector<std::string>;

TEST(SplitWindowsCommandLine, TakesTheRestOfTheLineAsThePattern) {
  struct Case {
    const char* line;
    Args args;
  };
  const Case cases[] = {
      // As the window builds it: no program name, no quotes.
      {" -d C:\\SONGS\\A1\\*.XA", {"-d", "C:\\SONGS\\A1\\*.XA"}},
      {" -d C:\\My Songs\\A 1\\*.XA", {"-d", "C:\\My Songs\\A 1\\*.XA"}},
      // A folder ending in a double-byte character whose trail byte is 0x5C.
      {" -d C:\\\x95\x5C\\*.XA", {"-d", "C:\\\x95\x5C\\*.XA"}},
      {"XA.EXE -d C:\\A B\\*.XA  ", {"-d", "C:\\A B\\*.XA"}},
      {"\"C:\\Program Files\\XA.EXE\" -j 2 -d \"C:\\A B\\*.XA\" -j 3",
       {"-j", "2", "-d", "C:\\A B\\*.XA", "-j", "3"}},
      {"xa \"a b.xa\" c.xa", {"a b.xa", "c.xa"}},
      {"xa", {}},
      {" ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.args, xa::SplitWindowsCommandLine(c.line)) << c.line;
}

TEST(ParseOptions, AcceptsTheDocumentedFormsAndRefusesTheRest) {
  xa::Options o;
  std::string err;
  ASSERT_TRUE(xa::ParseOptions({"-d", "\"C:\\A B\\*.XA\"", "-j4"}, &o, &err)) << err;
  EXPECT_EQ("C:\\A B\\*.XA", o.pattern);
  EXPECT_EQ(4, o.jobs);
  ASSERT_TRUE(xa::ParseOptions({"-o", "out.wav", "in.xa"}, &o, &err)) << err;
  EXPECT_EQ("out.wav", o.output);
  EXPECT_EQ(Args{"in.xa"}, o.files);
  ASSERT_TRUE(xa::ParseOptions({"--help"}, &o, &err));
  EXPECT_TRUE(o.help);
  ASSERT_TRUE(xa::ParseOptions({"--version"}, &o, &err));
  EXPECT_TRUE(o.version);
  const Args bad[] = {{},          {"-d"},      {"-d", "a", "-d", "b"}, {"-j", "0", "a"},
                      {"-j", "x"}, {"-q", "a"}, {"-o", "w", "a", "b"},  {"-o", "w", "-d", "p"},
                      {"-o", "w"}};
  for (const Args& args : bad) {
    EXPECT_FALSE(xa::ParseOptions(args, &o, &err)) << (args.empty() ? "" : args[0]);
    EXPECT_FALSE(err.empty());
  }
}

TEST(WavPathFor, ReplacesTheFinalTwoBytes) {
  const char sep = os::kSeparator;
  const std::string folder = std::string("d") + sep;
  EXPECT_EQ("A.WAV", xa::WavPathFor("A.XA"));
  EXPECT_EQ("b.WAV", xa::WavPathFor("b.xa"));
  EXPECT_EQ(folder + "c.x.WAV", xa::WavPathFor(folder + "c.x.Xa"));
  EXPECT_EQ(folder + "song.WAV", xa::WavPathFor(folder + "song.str"));
  EXPECT_EQ(folder + "song.WAV", xa::WavPathFor(folder + "song"));
  const std::string dotted = std::string("x.y") + sep;
  EXPECT_EQ(dotted + "song.WAV", xa::WavPathFor(dotted + "song"));
}

TEST(FolderPartLength, SplitsAtTheLastRealSeparator) {
#ifdef _WIN32
  EXPECT_EQ(9u, xa::FolderPartLength("C:\\SONGS\\*.XA"));
  EXPECT_EQ(6u, xa::FolderPartLength("C:\\\x95\x5C\\*.XA"));
  // The 0x5C of the double-byte name is no separator.
  EXPECT_EQ(3u, xa::FolderPartLength("C:\\\x95\x5C*.XA"));
  EXPECT_EQ(2u, xa::FolderPartLength("C:*.XA"));
  EXPECT_EQ(2u, xa::FolderPartLength("a/b.xa"));
#else
  EXPECT_EQ(6u, xa::FolderPartLength("songs/*.XA"));
  EXPECT_EQ(0u, xa::FolderPartLength("*.XA"));
#endif
}

TEST(ExpandPattern, MatchesFilesWithoutRegardToCase) {
  testfs::TempDir dir;
  for (const char* name : {"A.XA", "b.xa", "c.Xa", "d.WAV", "e.XAX", "f.XA.txt"})
    testfs::WriteBytes(dir / name, "x");
  testfs::MakeFolder(dir / "g.XA");
  testfs::WriteBytes(dir / "h.XA", "x");
  testfs::SetHidden(dir / "h.XA");
  std::vector<xa::Job> jobs;
  std::string err;
  ASSERT_TRUE(xa::ExpandPattern(dir / "*.XA", &jobs, &err)) << err;
  std::vector<std::string> found;
  for (const xa::Job& j : jobs) {
    EXPECT_EQ(xa::WavPathFor(j.xa_path), j.wav_path);
    found.push_back(j.xa_path);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected = {dir / "A.XA", dir / "b.xa", dir / "c.Xa", dir / "h.XA"};
  EXPECT_EQ(expected, found);
  jobs.clear();
  ASSERT_TRUE(xa::ExpandPattern(dir / "*.none", &jobs, &err));
  EXPECT_TRUE(jobs.empty());
#ifdef _WIN32
  // A file named by its short form is found under its long name.
  testfs::WriteBytes(dir / "a long name.XA", "x");
  char short_path[260];
  ASSERT_TRUE(os::SystemOs().ShortPath((dir / "a long name.XA").c_str(), short_path,
                                       sizeof short_path, &err))
      << err;
  jobs.clear();
  ASSERT_TRUE(xa::ExpandPattern(short_path, &jobs, &err)) << err;
  ASSERT_EQ(1u, jobs.size());
  const std::string& hit = jobs[0].xa_path;
  EXPECT_EQ("\\a long name.XA", hit.substr(hit.rfind('\\'))) << hit;
#endif
}

}  // namespace
