/*
 * Exercises the decoder's front end from the raw command line to the exit status, in the order the
 * program goes through it: splitting, option parsing, naming the WAV, expanding a pattern into
 * jobs, running them. The job tests work on real files in a temporary folder and capture what the
 * console prints, so that counts, messages and the folder's contents can be checked against one
 * another. Those checks belong together: a refusal has to show up as a failed count, as a message,
 * and as files left as they were.
 */
#include "xa/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/os.h"
#include "tests/support/test_fs.h"
#include "xa/batch.h"
#include "xa/decode_file.h"
#include "xa/test_util.h"

namespace {

using Args = std::vector<std::string>;

// A line that starts with a space has no program name, otherwise the first word, quoted or not, is
// dropped. After -d an unquoted pattern runs on through its spaces to the end, less trailing
// blanks, while a quoted one ends at its closing quote, so that the -j 3 behind it is still split
// off.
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
  // One Options object goes through the whole test, so nothing left by an earlier call may decide
  // a later one: the -o call must pass although a pattern was set before it, and the empty list
  // must be refused although files were.
  xa::Options o;
  std::string err;
  // The quotes around the pattern are part of the argument here and must be gone from o.pattern;
  // the job count may be joined to its letter.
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
  ASSERT_TRUE(xa::ParseOptions({"-f", "a.xa"}, &o, &err)) << err;
  EXPECT_TRUE(o.force);
  // In turn: nothing to decode, -d without a pattern, two patterns, zero jobs, a count that is no
  // number, an unknown option, one output for two files, one output for a pattern, and an output
  // without an input.
  const Args bad[] = {{},          {"-d"},      {"-d", "a", "-d", "b"}, {"-j", "0", "a"},
                      {"-j", "x"}, {"-q", "a"}, {"-o", "w", "a", "b"},  {"-o", "w", "-d", "p"},
                      {"-o", "w"}};
  for (const Args& args : bad) {
    // The message must not index an empty list, hence the test before args[0].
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
  // A dot in the folder's name must not be taken for the start of an extension, or the result here
  // would be x.WAV.
  const std::string dotted = std::string("x.y") + sep;
  EXPECT_EQ(dotted + "song.WAV", xa::WavPathFor(dotted + "song"));
}

TEST(ExpandPattern, MatchesFilesWithoutRegardToCase) {
  testfs::TempDir dir;
  // The first three differ only in case and must match; e.XAX and f.XA.txt contain .XA without
  // ending in it and must not.
  for (const char* name : {"A.XA", "b.xa", "c.Xa", "d.WAV", "e.XAX", "f.XA.txt"})
    testfs::WriteBytes(dir / name, "x");
  // A folder whose name fits the pattern must not become a job, while the hidden file h.XA must.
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
  // The order of the jobs is left open, so the paths are sorted; the expected list is already in
  // byte order.
  std::sort(found.begin(), found.end());
  std::vector<std::string> expected = {dir / "A.XA", dir / "b.xa", dir / "c.Xa", dir / "h.XA"};
  EXPECT_EQ(expected, found);
  // Emptied by hand, so that the check below does not depend on whether the call clears the list.
  jobs.clear();
  // A pattern without a match succeeds with no jobs; a missing folder, tested further down, is a
  // failure.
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
  // Compared from the last backslash on, so the folder part may come back in either form; the
  // backslash itself makes sure the whole name is compared.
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
  // A regular file in the folder's place is an error as well. The / binds before the +, so the
  // file's path is complete when the separator is added.
  EXPECT_FALSE(xa::ExpandPattern(dir / "file" + os::kSeparator + "*.XA", &jobs, &err));
  EXPECT_TRUE(jobs.empty());
}

// What one run of jobs prints, stdout then stderr.
struct Printed {
  xa::RunCounts counts;
  std::string out, err;
};

// A console whose lines are kept, stdout's and stderr's apart.
xa::Console::Writer Keeping(std::string* out, std::string* err) {
  // The writer holds bare pointers, so both strings must outlive the console. Returning true
  // reports the bytes as written.
  return [out, err](os::Stream stream, const std::string& bytes) {
    *(stream == os::Stream::kOut ? out : err) += bytes;
    return true;
  };
}

Printed RunPrinting(const std::vector<xa::Job>& jobs) {
  Printed p;
  xa::Console console(Keeping(&p.out, &p.err));
  p.counts = xa::RunJobs(jobs, xa::RunPlan(), console);
  return p;
}

TEST(RunJobs, RefusesOutputsItCannotWriteBeforeWritingAnything) {
  testfs::TempDir dir;
  // A recording that decodes, so that a refusal can only come from the paths.
  const std::string xa_bytes = xa::testing::WriteXaFile(
      xa::testing::FileKind::kRaw2352, xatest::MakeFixture(xa::testing::StreamOptions()).sectors);
  testfs::WriteBytes(dir / "x.XA", xa_bytes);
  // Reads as the folder, then ./x.XA: the same file, which a comparison of the path texts would
  // miss.
  const std::string same_file_other_text =
      dir.path() + os::kSeparator + "." + os::kSeparator + "x.XA";
  testfs::MakeHardLink(dir / "x.XA", dir / "hard.XA");
  testfs::MakeFolder(dir / "folder.WAV");
  // The input under another text of its path, through a hard link (either
  // way round), and outputs that are no regular file: refused before a decode.
  std::vector<xa::Job> jobs = {{dir / "x.XA", same_file_other_text, xa::Existing::kReplace},
                               {dir / "hard.XA", dir / "x.XA", xa::Existing::kReplace},
                               {dir / "x.XA", dir / "hard.XA", xa::Existing::kReplace},
                               {dir / "x.XA", dir / "folder.WAV", xa::Existing::kReplace}};
  // The names expected in the folder afterwards, in the order of the listing they are compared
  // with.
  std::vector<std::string> left = {"folder.WAV", "hard.XA", "x.XA"};
  // One folder so far, and three outputs that are the input; the platform branches below add their
  // own.
  int refused_by_kind = 1, refused_as_input = 3;
#ifdef _WIN32
  jobs.push_back({dir / "x.XA", "NUL", xa::Existing::kReplace});
  ++refused_by_kind;
#else
  // A symbolic link to the input, an output that is a link to the input, a
  // pipe, a link to a device: the same.
  testfs::MakeLink("x.XA", dir / "L.XA");
  ASSERT_EQ(0, mkfifo((dir / "fifo.WAV").c_str(), 0644));
  testfs::MakeLink("/dev/null", dir / "null.WAV");
  jobs.push_back({dir / "L.XA", dir / "x.XA", xa::Existing::kReplace});
  jobs.push_back({dir / "x.XA", dir / "L.XA", xa::Existing::kReplace});
  jobs.push_back({dir / "x.XA", dir / "fifo.WAV", xa::Existing::kReplace});
  // Refused under kKeep too: the kind is looked at before any question of keeping or comparing the
  // file there.
  jobs.push_back({dir / "x.XA", dir / "null.WAV", xa::Existing::kKeep});
  refused_as_input += 2;
  refused_by_kind += 2;
  // The longest name that fits, and one byte more (Windows' path limit of the
  // ANSI calls comes first there).
  const std::string fits(xa::MaxOutputNameBytes() - 4, 'n');
  // Four bytes were taken off for .WAV, so fits.WAV has exactly MaxOutputNameBytes() bytes, a
  // limit that leaves room for the temporary file's suffix. The .WAV name made from too_long is
  // one byte over it, yet its .XA name is a byte shorter and can still be created.
  const std::string too_long = fits + "n";
  testfs::WriteBytes(dir / (fits + ".XA"), xa_bytes);
  testfs::WriteBytes(dir / (too_long + ".XA"), xa_bytes);
  jobs.push_back({dir / (too_long + ".XA"), dir / (too_long + ".WAV")});
  jobs.push_back({dir / (fits + ".XA"), dir / (fits + ".WAV")});
  left = {"L.XA",       "fifo.WAV", "folder.WAV",     "hard.XA", fits + ".WAV",
          fits + ".XA", "null.WAV", too_long + ".XA", "x.XA"};
  std::sort(left.begin(), left.end());
#endif
  const Printed p = RunPrinting(jobs);
  // Only the name that fits decodes.
  EXPECT_EQ(jobs.size() > 8 ? 1 : 0, p.counts.decoded);
  // Elsewhere than on Windows there are ten jobs: five refused as the input, three by kind, one
  // for its name and one decoded, so nine fail. On Windows there are five, three and two of those
  // kinds, and none decodes.
  EXPECT_EQ(static_cast<int>(jobs.size()) - p.counts.decoded, p.counts.failed);
  size_t as_input = 0, by_kind = 0;
  // Counts the occurrences: find leaves the position of a match in at, and stepping one on keeps
  // the same match from being found again.
  for (size_t at = 0; (at = p.err.find("would replace the input itself", at)) != std::string::npos;
       ++at)
    ++as_input;
  for (size_t at = 0; (at = p.err.find("is not a regular file", at)) != std::string::npos; ++at)
    ++by_kind;
  EXPECT_EQ(static_cast<size_t>(refused_as_input), as_input) << p.err;
  EXPECT_EQ(static_cast<size_t>(refused_by_kind), by_kind) << p.err;
#ifndef _WIN32
  EXPECT_NE(std::string::npos, p.err.find("too long")) << p.err;
  // A rename over the pipe or the link would have put a regular file there, so both are checked to
  // be what they were.
  EXPECT_EQ(testfs::Kind::kOther, testfs::KindOf(dir / "fifo.WAV"));
  EXPECT_EQ("/dev/null", testfs::LinkTarget(dir / "null.WAV"));
#endif
  EXPECT_EQ(xa_bytes, testfs::ReadBytes(dir / "x.XA"));
  EXPECT_TRUE(testfs::IsFolder(dir / "folder.WAV"));
  // Also shows that no temporary file and no WAV under the overlong name was left behind.
  EXPECT_EQ(left, testfs::List(dir.path()));
}

// Each file's losses on stderr, one line per kind with the sector where it
// begins; its WAV written all the same. A file already under a WAV's name
// stays when it is not the decode (said why, with what replaces it) and when
// it is; a named output replaces it.
TEST(RunJobs, TellsEachLossAndKeepsTheUsersFiles) {
  testfs::TempDir dir;
  std::vector<xa::Job> jobs;
  std::vector<xatest::LossCase> cases = xatest::LossCases();
  int lossy = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "L" + std::to_string(i);
    testfs::WriteBytes(dir / (name + ".XA"), cases[i].bytes);
    jobs.push_back({dir / (name + ".XA"), dir / (name + ".WAV")});
    // Adds one for a file with losses, however many it has, as counts.lossy counts files.
    lossy += !cases[i].losses.empty();
  }
  const xatest::LossCase& whole = cases[0];
  ASSERT_TRUE(whole.losses.empty());
  std::string err;
  xa::StreamReport report;
  // The reference decode, made apart from RunJobs; again.WAV gets these bytes beforehand, and
  // forced.WAV must end up with them.
  ASSERT_TRUE(xa::DecodeFile((dir / "L0.XA").c_str(), (dir / "decoded.WAV").c_str(), &report, &err))
      << err;
  const std::string decoded = testfs::ReadBytes(dir / "decoded.WAV");
  // Six more files, which with decoded.WAV make the seven that the final count adds to two for
  // each case.
  for (const char* name : {"mine", "again", "forced"}) {
    testfs::WriteBytes(dir / (std::string(name) + ".XA"), whole.bytes);
    testfs::WriteBytes(dir / (std::string(name) + ".WAV"),
                       std::string(name) == "again" ? decoded : "the user's");
  }
  jobs.push_back({dir / "mine.XA", dir / "mine.WAV", xa::Existing::kKeep});
  jobs.push_back({dir / "again.XA", dir / "again.WAV", xa::Existing::kKeep});
  jobs.push_back({dir / "forced.XA", dir / "forced.WAV", xa::Existing::kReplace});

  const Printed p = RunPrinting(jobs);
  // The two are again and forced: finding the same bytes already there counts as decoded, whereas
  // mine counts as kept.
  EXPECT_EQ(static_cast<int>(cases.size()) + 2, p.counts.decoded);
  EXPECT_EQ(0, p.counts.failed);
  EXPECT_EQ(lossy, p.counts.lossy);
  EXPECT_EQ(1, p.counts.kept);
  EXPECT_EQ(xa::kExitIncomplete, xa::RunExitStatus(p.counts, false));
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const std::string xa_path = dir / ("L" + std::to_string(i) + ".XA");
    // The match runs from the path to the newline, so a line that says more than expected fails.
    for (const std::string& line : cases[i].losses)
      EXPECT_NE(std::string::npos, p.err.find(xa_path + ": lost: " + line + "\n")) << p.err;
    if (cases[i].losses.empty()) {
      EXPECT_EQ(std::string::npos, p.err.find(xa_path + ": lost")) << p.err;
    }
    EXPECT_EQ(cases[i].pcm,
              xatest::WavSamples(testfs::ReadBytes(dir / ("L" + std::to_string(i) + ".WAV"))));
  }
  EXPECT_EQ("the user's", testfs::ReadBytes(dir / "mine.WAV"));
  EXPECT_NE(std::string::npos,
            p.err.find(dir / "mine.XA" + ": " + dir / "mine.WAV" +
                       " kept: it holds other bytes than this decode; -f replaces it"))
      << p.err;
  EXPECT_EQ(decoded, testfs::ReadBytes(dir / "again.WAV"));
  EXPECT_NE(std::string::npos, p.out.find(dir / "again.WAV" + ": stereo 37800 Hz 4-bit, 0.3 s "
                                                              "(there already)"))
      << p.out;
  EXPECT_EQ(decoded, testfs::ReadBytes(dir / "forced.WAV"));
  // No temporary file left.
  EXPECT_EQ(2 * cases.size() + 7, testfs::List(dir.path()).size());
}

// What the options make of the user's file under the WAV's name, and of a
// pattern that matches nothing.
TEST(RunDecoder, TheOptionsDecideWhatBecomesOfAFileThere) {
  testfs::TempDir dir;
  const xatest::Fixture f = xatest::MakeFixture(xa::testing::StreamOptions());
  testfs::WriteBytes(dir / "A.XA",
                     xa::testing::WriteXaFile(xa::testing::FileKind::kRaw2352, f.sectors));
  struct Case {
    const char* what;
    Args args;
    xa::ExitStatus status;
    // Whether A.WAV must hold the decode afterwards instead of the user's bytes.
    bool replaced;
    const char* says;
  };
  const std::string pattern = dir / "*.XA";
  const Case cases[] = {
      {"beside", {dir / "A.XA"}, xa::kExitIncomplete, false, "kept: it holds other bytes"},
      {"beside, -f", {"-f", dir / "A.XA"}, xa::kExitOk, true, ""},
      {"-o", {"-o", dir / "A.WAV", dir / "A.XA"}, xa::kExitOk, true, ""},
      {"-d", {"-d", pattern}, xa::kExitIncomplete, false, "-f replaces it"},
      {"-d, -f", {"-f", "-d", pattern}, xa::kExitOk, true, ""},
      {"-d, no match", {"-d", dir / "*.NONE"}, xa::kExitOk, false, "*.NONE: no file matches"},
      {"-d, no folder",
       {"-d", dir / "none" + os::kSeparator + "*.XA"},
       xa::kExitFailed,
       false,
       "error"},
  };
  for (const Case& c : cases) {
    // Written afresh for each case, since a case that replaces it would otherwise leave its decode
    // for the next one to find.
    testfs::WriteBytes(dir / "A.WAV", "the user's");
    xa::Options options;
    std::string err;
    // Parsing has to succeed even for the missing folder, whose failure belongs to the run.
    ASSERT_TRUE(xa::ParseOptions(c.args, &options, &err)) << c.what << ": " << err;
    std::string printed, said;
    xa::Console console(Keeping(&printed, &said));
    const xa::ExitStatus status = xa::RunDecoder(options, console);
    EXPECT_EQ(c.status, status) << c.what << ": " << said;
    EXPECT_NE(std::string::npos, said.find(c.says)) << c.what << ": " << said;
    const std::string wav = testfs::ReadBytes(dir / "A.WAV");
    if (c.replaced)
      EXPECT_EQ(f.expected, xatest::WavSamples(wav)) << c.what;
    else
      EXPECT_EQ("the user's", wav) << c.what;
    // The inner parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ((std::vector<std::string>{"A.WAV", "A.XA"}), testfs::List(dir.path())) << c.what;
  }
}

// A failure wins over an incomplete run.
TEST(RunExitStatus, FailureOverIncompleteOverSuccess) {
  struct Case {
    xa::RunCounts counts;
    bool run_failed;
    xa::ExitStatus status;
  };
  // The first count alone is a success, the third or the fourth makes the run incomplete, and the
  // second or run_failed makes it failed whatever the others say, even with no job counted.
  const Case cases[] = {
      {{3, 0, 0, 0}, false, xa::kExitOk},         {{3, 0, 1, 0}, false, xa::kExitIncomplete},
      {{3, 0, 0, 1}, false, xa::kExitIncomplete}, {{3, 1, 1, 1}, false, xa::kExitFailed},
      {{3, 0, 1, 0}, true, xa::kExitFailed},      {{0, 0, 0, 0}, true, xa::kExitFailed},
  };
  for (const Case& c : cases) EXPECT_EQ(c.status, xa::RunExitStatus(c.counts, c.run_failed));
}

}  // namespace
