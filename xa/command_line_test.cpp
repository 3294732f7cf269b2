#include "xa/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/os.h"
#include "tests/support/test_fs.h"
#include "xa/batch.h"
#include "xa/decode_file.h"
#include "xa/test_util.h"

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

TEST(ExpandPattern, AMissingFolderIsAnError) {
  testfs::TempDir dir;
  std::vector<xa::Job> jobs;
  std::string err;
  const std::string missing = dir / "no such folder";
  EXPECT_FALSE(xa::ExpandPattern(missing + os::kSeparator + "*.XA", &jobs, &err));
  EXPECT_NE(std::string::npos, err.find("no such folder")) << err;
  testfs::WriteBytes(dir / "file", "x");
  EXPECT_FALSE(xa::ExpandPattern(dir / "file" + os::kSeparator + "*.XA", &jobs, &err));
  EXPECT_TRUE(jobs.empty());
}

// What one run of jobs prints, stdout then stderr.
struct Printed {
  xa::RunCounts counts;
  std::string out, err;
};

std::string Contents(std::FILE* f) {
  std::string text;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

Printed RunPrinting(const std::vector<xa::Job>& jobs) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Printed p;
  {
    xa::Console console(out, err);
    p.counts = xa::RunJobs(jobs, 1, console);
  }
  p.out = Contents(out);
  p.err = Contents(err);
  return p;
}

TEST(RunJobs, RefusesOutputsItCannotWriteBeforeWritingAnything) {
  testfs::TempDir dir;
  const std::string xa_bytes = xa::testing::WriteXaFile(
      xa::testing::FileKind::kRaw2352, xatest::MakeFixture(xa::testing::StreamOptions()).sectors);
  testfs::WriteBytes(dir / "x.XA", xa_bytes);
  const std::string same_file_other_text =
      dir.path() + os::kSeparator + "." + os::kSeparator + "x.XA";
  std::vector<xa::Job> jobs = {{dir / "x.XA", same_file_other_text}};
  std::vector<std::string> left = {"x.XA"};
#ifndef _WIN32
  // The longest name that fits, and one byte more (Windows' path limit of the
  // ANSI calls comes first there).
  const std::string fits(xa::MaxOutputNameBytes() - 4, 'n');
  const std::string too_long = fits + "n";
  testfs::WriteBytes(dir / (fits + ".XA"), xa_bytes);
  testfs::WriteBytes(dir / (too_long + ".XA"), xa_bytes);
  jobs.push_back({dir / (too_long + ".XA"), dir / (too_long + ".WAV")});
  jobs.push_back({dir / (fits + ".XA"), dir / (fits + ".WAV")});
  left = {fits + ".WAV", fits + ".XA", too_long + ".XA", "x.XA"};
#endif
  const Printed p = RunPrinting(jobs);
  // Only the name that fits decodes.
  EXPECT_EQ(jobs.size() > 1 ? 1 : 0, p.counts.decoded);
  EXPECT_NE(std::string::npos, p.err.find("would replace the input itself")) << p.err;
#ifndef _WIN32
  EXPECT_EQ(2, p.counts.failed);
  EXPECT_NE(std::string::npos, p.err.find("too long")) << p.err;
#endif
  EXPECT_EQ(xa_bytes, testfs::ReadBytes(dir / "x.XA"));
  EXPECT_EQ(left, testfs::List(dir.path()));
}

TEST(RunJobs, SaysHowManyStreamsItFoundAndWhichItWrote) {
  testfs::TempDir dir;
  xa::testing::StreamOptions first, second;
  second.channel = 1;
  const xatest::Fixture a = xatest::MakeFixture(first), b = xatest::MakeFixture(second);
  std::vector<xa::testing::Sector> both;
  for (size_t i = 0; i < a.sectors.size(); ++i)
    both.insert(both.end(), {a.sectors[i], b.sectors[i]});
  testfs::WriteBytes(dir / "two.XA",
                     xa::testing::WriteXaFile(xa::testing::FileKind::kRaw2352, both));
  const Printed p = RunPrinting({{dir / "two.XA", dir / "two.WAV"}});
  EXPECT_EQ(1, p.counts.decoded);
  EXPECT_NE(
      std::string::npos,
      p.err.find("warning: 2 audio streams: wrote file 1 channel 0, skipped file 1 channel 1"))
      << p.err;
}

}  // namespace
