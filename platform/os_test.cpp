#include "platform/os.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/console.h"
#include "platform/dir_search.h"
#include "platform/fault_os.h"
#include "tests/support/fake_decoder.h"
#include "tests/support/lock_probe.h"
#include "tests/support/self_child.h"
#include "tests/support/test_fs.h"

#ifdef _WIN32
#include "platform/windows_support.h"
#endif

KSQ_FAKE_DECODER_HOOK;

namespace {

TEST(WildcardMatch, IgnoresAsciiCaseOnly) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.KSQ", "song.ksq", true},
      {"*.KSQ", "SONG.KSQ", true},
      {"*.KSQ", "song.ksqx", false},
      {"*.KSQ", "song.KS_", false},
      {"*.XA", "a.Xa", true},
      {"*.XA", "xa", false},
      {"*.*", "noext", true},
      {"*.*", ".", true},
      {"*", "", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*.XA", "\x82\x60.XA", true},
      {"\x82\x60", "\x82\x81", false},  // bytes of 128 or more are compared unchanged
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.match, os::WildcardMatch(c.pattern, c.name)) << c.pattern << " " << c.name;
}

TEST(AsciiUpper, FoldsTheTwentySixLettersAndNoOtherByte) {
  EXPECT_EQ("AZAZ09@[`{_~", os::AsciiUpper(std::string("azAZ09@[`{_~")));
  EXPECT_EQ("\x82\x81\xE0\x80 .XA", os::AsciiUpper(std::string("\x82\x81\xE0\x80 .xa")));
  static_assert(os::AsciiUpper('q') == 'Q' && os::AsciiUpper('\xFA') == '\xFA');
}

TEST(DirSearch, AttributeMaskLeavesOutFoldersAndHiddenEntries) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "a.XA", "x");
  testfs::MakeFolder(dir / "b.XA");
  std::string pattern = dir / "*.XA";
  os::DirSearch s;
  int files = 0, all = 0;
  for (bool ok = s.First(pattern.c_str(), os::kAttrReadOnly | os::kAttrArchive); ok; ok = s.Next())
    ++files;
  for (bool ok = s.First(pattern.c_str(), os::kEveryAttribute); ok; ok = s.Next()) ++all;
  EXPECT_EQ(1, files);
  EXPECT_EQ(2, all);
  std::string err;
  EXPECT_FALSE(s.First((dir / "missing" + std::string(1, os::kSeparator) + "*").c_str(),
                       os::kEveryAttribute, &err));
}

// Entries are chosen by their long names: on Windows "*.KSQ" also matches
// "song.ksqx" through its 8.3 alias SONG~1.KSQ, which the search leaves out.
// The folder "ソ" ends in a 0x5C trail byte, which starts no last part.
TEST(DirSearch, ChoosesEntriesByTheirLongNamesOnly) {
  testfs::TempDir dir;
  const std::string folder = dir / "\x83\x5C";
  testfs::MakeFolder(folder);
  const std::string sep(1, os::kSeparator);
  for (const char* name : {"a.ksq", "B.KSQ", "song.ksqx", "long name song file.KSQ1",
                           "long name song file.KS_", "b.KSQ.bak", "c.XA", "c.xa1", "noext"})
    testfs::WriteBytes(folder + sep + name, "x");
  struct Case {
    const char* wildcard;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"*.KSQ", {"B.KSQ", "a.ksq"}},
      {"*.KS_", {"long name song file.KS_"}},
      {"*.XA", {"c.XA"}},
      {"?.XA", {"c.XA"}},
      {"*.*",
       {"B.KSQ", "a.ksq", "b.KSQ.bak", "c.XA", "c.xa1", "long name song file.KSQ1",
        "long name song file.KS_", "noext", "song.ksqx"}},
      {"c.xa", {"c.XA"}},  // no wildcard: the system's own answer
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    os::DirSearch search;
    std::string err;
    for (bool more = search.First((folder + sep + c.wildcard).c_str(), 0, &err); more;
         more = search.Next(&err))
      found.push_back(search.name());
    EXPECT_EQ("", err);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(c.found, found) << c.wildcard;
  }
#ifdef _WIN32
  // The system's own search does match the alias here, else the case above proves nothing.
  char short_name[MAX_PATH];
  if (GetShortPathNameA((folder + "\\song.ksqx").c_str(), short_name, MAX_PATH) &&
      std::string(short_name).find('~') != std::string::npos) {
    WIN32_FIND_DATAA data;
    bool raw = false;
    HANDLE h = FindFirstFileA((folder + "\\*.KSQ").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    do raw = raw || std::string(data.cFileName) == "song.ksqx";
    while (FindNextFileA(h, &data));
    ::FindClose(h);
    EXPECT_TRUE(raw);
  }
#endif
}

TEST(Os, RenameAndLinkNeverReplace) {
  testfs::TempDir dir;
  std::string a = dir / "a", b = dir / "b";
  testfs::WriteBytes(a, "A");
  testfs::WriteBytes(b, "B");
  std::string err;
  EXPECT_FALSE(os::SystemOs().RenameNoReplace(a.c_str(), b.c_str(), &err));
  EXPECT_NE(std::string::npos, err.find(a));
  bool unsupported = true;
  EXPECT_FALSE(os::SystemOs().HardLink(a.c_str(), b.c_str(), &unsupported, &err));
  EXPECT_FALSE(unsupported);
  EXPECT_EQ("A", testfs::ReadBytes(a));
  EXPECT_EQ("B", testfs::ReadBytes(b));
  std::string c = dir / "c";
  ASSERT_TRUE(os::SystemOs().HardLink(a.c_str(), c.c_str(), &unsupported, &err)) << err;
  EXPECT_TRUE(os::SystemOs().SameFile(a.c_str(), c.c_str()));
  EXPECT_FALSE(os::SystemOs().SameFile(a.c_str(), b.c_str()));
  ASSERT_TRUE(os::SystemOs().RenameOver(b.c_str(), a.c_str(), &err)) << err;
  EXPECT_EQ("B", testfs::ReadBytes(a));
  EXPECT_EQ("A", testfs::ReadBytes(c));
}

// A started program gets its command line (Windows) or arguments (POSIX) and
// working folder unchanged; on Windows a console window asked to be shown
// comes with the start-up settings for that, and none otherwise.
TEST(Os, StartProcessGivesTheProgramWhatTheCallerAsked) {
  testfs::TempDir dir;
  const std::string record = dir / "runs.txt", folder = dir / "a b";
  testfs::MakeFolder(folder);
  const std::string program = fakedecoder::Program();
  const std::string pattern = testfs::Join(folder, "*.XA"), line = " -d " + pattern;
  const char* const argv[] = {program.c_str(), "-d", pattern.c_str(), nullptr};
  fakedecoder::Arm({record, 0, false, ""});
  for (bool shown : {true, false}) {
    os::ProcessStart start;
    start.program = program.c_str();
    start.command_line = line.c_str();
    start.argv = argv;
    start.working_folder = folder.c_str();
    start.show_console_window = shown;
    std::string err;
    os::Process* p = os::SystemOs().StartProcess(start, &err);
    ASSERT_NE(nullptr, p) << err;
    int code = -1;
    ASSERT_TRUE(os::SystemOs().WaitProcess(p, &code, &err)) << err;
    EXPECT_EQ(0, code);
  }
  fakedecoder::Disarm();
  const std::vector<fakedecoder::Run> runs = fakedecoder::ReadRuns(record);
  ASSERT_EQ(2u, runs.size());
  for (const fakedecoder::Run& run : runs) {
#ifdef _WIN32
    EXPECT_EQ(line, run.command_line);
#else
    EXPECT_EQ((std::vector<std::string>{"-d", pattern}), run.args);
#endif
    EXPECT_EQ(folder, run.working_folder);
  }
#ifdef _WIN32
  EXPECT_EQ(65u, runs[0].startup_flags);  // STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK
  EXPECT_EQ(5u, runs[0].show_window);     // SW_SHOW
  EXPECT_EQ(0u, runs[1].startup_flags);
  EXPECT_EQ(0u, runs[1].show_window);
#endif
}

TEST(Os, WriteAtPatchesWithoutMovingTheWritePosition) {
  testfs::TempDir dir;
  std::string err;
  os::File* f = os::SystemOs().CreateExclusive((dir / "f").c_str(), &err);
  ASSERT_NE(nullptr, f) << err;
  EXPECT_TRUE(os::SystemOs().Write(f, "....tail", 8, &err)) << err;
  EXPECT_TRUE(os::SystemOs().WriteAt(f, 0, "HEAD", 4, &err)) << err;
  EXPECT_TRUE(os::SystemOs().Write(f, "!", 1, &err)) << err;
  EXPECT_TRUE(os::SystemOs().Close(f, &err)) << err;
  EXPECT_EQ("HEADtail!", testfs::ReadBytes(dir / "f"));
}

TEST(Os, ReadAtReadsWithoutMovingTheReadPosition) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "f", "0123456789");
  std::string err;
  os::File* f = os::SystemOs().OpenRead((dir / "f").c_str(), &err);
  ASSERT_NE(nullptr, f) << err;
  char text[8] = {};
  size_t got = 0;
  ASSERT_TRUE(os::SystemOs().Read(f, text, 2, &got, &err)) << err;
  ASSERT_TRUE(os::SystemOs().ReadAt(f, 7, text, 5, &got, &err)) << err;
  EXPECT_EQ("789", std::string(text, got));  // short only at the end
  ASSERT_TRUE(os::SystemOs().Read(f, text, 3, &got, &err)) << err;
  EXPECT_EQ("234", std::string(text, got));
  EXPECT_TRUE(os::SystemOs().Close(f, &err)) << err;
}

TEST(FaultOs, FailsTheChosenCallAndCountsAll) {
  testfs::TempDir dir;
  os::FaultOs faults(os::SystemOs());
  os::ScopedOs scope(faults);
  faults.FailNth(os::CallKind::kWrite, 2);
  std::string err;
  os::File* f = os::CurrentOs().CreateExclusive((dir / "f").c_str(), &err);
  ASSERT_NE(nullptr, f) << err;
  EXPECT_TRUE(os::CurrentOs().Write(f, "ab", 2, &err));
  EXPECT_FALSE(os::CurrentOs().Write(f, "cd", 2, &err));
  EXPECT_NE(std::string::npos, err.find("injected"));
  EXPECT_TRUE(os::CurrentOs().Write(f, "ef", 2, &err));
  EXPECT_TRUE(os::CurrentOs().Close(f, &err));
  // Like a full disk, the failed write took what fitted.
  EXPECT_EQ("abcef", testfs::ReadBytes(dir / "f"));
  EXPECT_EQ(1, faults.failures());
  EXPECT_EQ(5, faults.total_calls());
  EXPECT_EQ(os::CallKind::kWrite, faults.last_failed());
}

// A failed query says with its code whether nothing is there, so that no
// second call is needed to tell a missing entry from one that could not be looked at.
TEST(OsQueries, TellNothingThereFromAFailedLook) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "file", "x");
  os::FaultOs faults(os::SystemOs());
  os::ScopedOs scope(faults);
  os::Os& sys = os::CurrentOs();
  const std::string sep(1, os::kSeparator);
  for (const std::string& path :
       {dir / "missing", dir / "file" + sep + "x", dir / "gone" + sep + "x"}) {
    uint32_t attributes = 0;
    os::EntryStatus status;
    std::string err;
    os::ErrorCode code = os::ErrorCode::kNone;
    EXPECT_FALSE(sys.GetAttributes(path.c_str(), &attributes, &err, &code));
    EXPECT_EQ(os::ErrorCode::kNotFound, code) << path << ": " << err;
    code = os::ErrorCode::kNone;
    EXPECT_FALSE(sys.GetStatus(path.c_str(), &status, &err, &code));
    EXPECT_EQ(os::ErrorCode::kNotFound, code) << path << ": " << err;
    code = os::ErrorCode::kNone;
    EXPECT_FALSE(sys.GetEntryStatus(path.c_str(), &status, &err, &code));
    EXPECT_EQ(os::ErrorCode::kNotFound, code) << path << ": " << err;
    EXPECT_NE(std::string::npos, err.find(path)) << err;
  }
  // A look the system refuses is no missing entry, injected or not.
  faults.FailNth(os::CallKind::kAttributes, 1);
  os::EntryStatus status;
  std::string err;
  os::ErrorCode code = os::ErrorCode::kNone;
  EXPECT_FALSE(sys.GetEntryStatus((dir / "file").c_str(), &status, &err, &code));
  EXPECT_EQ(os::ErrorCode::kAccessDenied, code) << err;
  EXPECT_NE(std::string::npos, err.find("injected")) << err;
}

// Every kind fails, in the form the system's own failures take: the call, the
// path where there is one, and the reason.
TEST(FaultOs, EveryKindFailsAsTheSystemWould) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "a", "abc");
  const std::string a = dir / "a", b = dir / "b";
  os::FaultOs faults(os::SystemOs());
  os::ScopedOs scope(faults);
  os::Os& sys = os::CurrentOs();
  for (int k = 0; k < static_cast<int>(os::CallKind::kCount); ++k) {
    const os::CallKind kind = static_cast<os::CallKind>(k);
    faults.Reset();
    std::string err;
    os::File* f = kind >= os::CallKind::kRead && kind <= os::CallKind::kClose
                      ? sys.CreateExclusive(b.c_str(), &err)
                      : nullptr;
    faults.FailNth(kind, 1);
    char buffer[4];
    size_t got = 0;
    uint32_t attributes = 0;
    bool unsupported = false;
    bool failed = false;
    switch (kind) {
      case os::CallKind::kOpen:
        failed = !sys.OpenRead(a.c_str(), &err);
        break;
      case os::CallKind::kCreate:
        failed = !sys.CreateExclusive((dir / "c").c_str(), &err);
        break;
      case os::CallKind::kRead:
        failed = !sys.Read(f, buffer, 4, &got, &err);
        break;
      case os::CallKind::kWrite:
        failed = !sys.Write(f, "x", 1, &err);
        break;
      case os::CallKind::kFlush:
        failed = !sys.Flush(f, &err);
        break;
      case os::CallKind::kClose:
        failed = !sys.Close(f, &err), f = nullptr;
        break;
      case os::CallKind::kRename:
        failed = !sys.HardLink(a.c_str(), (dir / "l").c_str(), &unsupported, &err);
        break;
      case os::CallKind::kDelete:
        failed = !sys.RemoveFile(a.c_str(), &err);
        break;
      case os::CallKind::kSearch:
        failed = !sys.FindFirst((dir / "*").c_str(), nullptr, &err);
        break;
      case os::CallKind::kAttributes:
        failed = !sys.GetAttributes(a.c_str(), &attributes, &err);
        break;
      case os::CallKind::kStart: {
        os::ProcessStart start;
        start.program = a.c_str();
        failed = !sys.StartProcess(start, &err);
        break;
      }
      case os::CallKind::kWait: {
        // This test program lists its tests and ends.
        char self[4096];
        ASSERT_TRUE(os::SystemOs().ModulePath(self, sizeof self, &err)) << err;
        const char* const argv[] = {self, "--gtest_list_tests", nullptr};
        os::ProcessStart start;
        start.program = self;
        start.command_line = " --gtest_list_tests";
        start.argv = argv;
        start.working_folder = dir.path().c_str();
        faults.FailNth(kind, 0);
        os::Process* p = sys.StartProcess(start, &err);
        ASSERT_NE(nullptr, p) << err;
        faults.FailNth(kind, 1);
        int code = 0;
        failed = !sys.WaitProcess(p, &code, &err);
        break;
      }
      case os::CallKind::kLock: {
        bool busy = false;
        failed = !sys.LockFolder(dir.path().c_str(), false, &busy, &err);
        break;
      }
      case os::CallKind::kFullPath: {
        std::string full;
        failed = !sys.FullPath(a.c_str(), &full, &err);
        break;
      }
      case os::CallKind::kCount:
        break;
    }
    if (f) sys.Close(f, nullptr);
    if (testfs::Exists(b)) sys.RemoveFile(b.c_str(), nullptr);
    EXPECT_TRUE(failed) << os::CallKindName(kind);
    EXPECT_EQ(1, faults.failures()) << os::CallKindName(kind);
    EXPECT_NE(std::string::npos, err.find("): ")) << err;
    EXPECT_NE(std::string::npos, err.find("(injected)")) << err;
    if (kind == os::CallKind::kOpen || kind == os::CallKind::kDelete ||
        kind == os::CallKind::kFullPath) {
      EXPECT_NE(std::string::npos, err.find(a)) << err;
    }
  }
  EXPECT_EQ("abc", testfs::ReadBytes(a));  // nothing failed did anything
}

}  // namespace

TEST(Os, StatusTellsSizeAndKind) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "full", "abc");
  testfs::WriteBytes(dir / "empty", "");
  testfs::MakeFolder(dir / "folder");
  struct Case {
    const char* name;
    bool exists;
    uint64_t size;
    bool regular;
  };
  const Case cases[] = {{"full", true, 3, true},
                        {"empty", true, 0, true},
                        {"folder", true, 0, false},
                        {"missing", false, 0, false}};
  for (const Case& c : cases) {
    os::EntryStatus status;
    std::string err;
    bool exists = os::SystemOs().GetStatus((dir / c.name).c_str(), &status, &err);
    ASSERT_EQ(c.exists, exists) << c.name << " " << err;
    if (!exists) continue;
    EXPECT_EQ(c.regular, status.regular_file) << c.name;
    if (c.regular) {
      EXPECT_EQ(c.size, status.size) << c.name;
    }
  }
}

// What a path leads to, through hard and symbolic links: the file object, or
// a folder, device or pipe that is no regular file, or nothing.
TEST(Os, ResolvePathFollowsLinksToTheFileObject) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "file", "abc");
  testfs::WriteBytes(dir / "other", "abc");
  testfs::MakeFolder(dir / "folder");
  bool unsupported = false;
  std::string err;
  ASSERT_TRUE(
      os::SystemOs().HardLink((dir / "file").c_str(), (dir / "hard").c_str(), &unsupported, &err))
      << err;
  struct Case {
    std::string path;
    bool exists, regular, same_as_file;
  };
  std::vector<Case> cases = {{dir / "file", true, true, true},
                             {dir / "hard", true, true, true},
                             {dir / "other", true, true, false},
                             {dir / "folder", true, false, false},
                             {dir / "missing", false, false, false},
                             {dir / "missing" + os::kSeparator + "x", false, false, false}};
#ifdef _WIN32
  // Device names answer in every folder.
  cases.push_back({"NUL", true, false, false});
  cases.push_back({dir / "NUL", true, false, false});
#else
  ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0644));
  testfs::MakeLink("file", dir / "to-file");
  testfs::MakeLink("to-file", dir / "to-to-file");
  testfs::MakeLink("folder", dir / "to-folder");
  testfs::MakeLink("/dev/null", dir / "to-null");
  testfs::MakeLink("missing", dir / "dangling");
  cases.push_back({dir / "to-file", true, true, true});
  cases.push_back({dir / "to-to-file", true, true, true});
  cases.push_back({dir / "to-folder", true, false, false});
  cases.push_back({dir / "to-null", true, false, false});
  cases.push_back({dir / "fifo", true, false, false});
  cases.push_back({dir / "dangling", false, false, false});
#endif
  for (const Case& c : cases) {
    os::PathTarget target;
    ASSERT_TRUE(os::SystemOs().ResolvePath(c.path.c_str(), &target, &err)) << c.path << ": " << err;
    EXPECT_EQ(c.exists, target.exists) << c.path;
    EXPECT_EQ(c.regular, target.regular_file) << c.path;
    EXPECT_EQ(c.same_as_file, os::LeadToSameFile((dir / "file").c_str(), c.path.c_str())) << c.path;
  }
  // Nothing is the same as nothing.
  EXPECT_FALSE(os::LeadToSameFile((dir / "missing").c_str(), (dir / "missing").c_str()));
}

namespace {

// One step at a time between the test and a thread that stands for another run.
class Steps {
 public:
  void Reach(int step) {
    std::lock_guard<std::mutex> hold(m_);
    step_ = step;
    cv_.notify_all();
  }
  void Await(int step) {
    std::unique_lock<std::mutex> hold(m_);
    cv_.wait(hold, [&] { return step_ >= step; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int step_ = 0;
};

TEST(FolderLock, OneHolderAtATimeWhateverThePathAndNothingLeftInTheFolder) {
  testfs::TempDir dir;
  const std::string folder = dir / "song";
  testfs::MakeFolder(folder);
  testfs::MakeFolder(testfs::Join(folder, "sub"));
  // Other paths to the same folder.
  const std::string dot = testfs::Join(folder, ".");
  const std::string up = testfs::Join(testfs::Join(folder, "sub"), "..");
  os::Os& sys = os::SystemOs();

  Steps steps;
  std::thread other([&] {
    bool busy = false;
    std::string err;
    os::FolderLock* lock = sys.LockFolder(folder.c_str(), false, &busy, &err);
    EXPECT_NE(nullptr, lock) << err;
    steps.Reach(1);
    steps.Await(2);
    sys.UnlockFolder(lock);
  });
  steps.Await(1);
  EXPECT_TRUE(FolderBusy(folder));
  EXPECT_TRUE(FolderBusy(dot));
  EXPECT_TRUE(FolderBusy(up));
  EXPECT_FALSE(FolderBusy(dir.path()));  // the folder above is another one
  // A waiting run goes on once the holder lets go.
  steps.Reach(2);
  bool busy = false;
  std::string err;
  os::FolderLock* lock = sys.LockFolder(up.c_str(), true, &busy, &err);
  ASSERT_NE(nullptr, lock) << err;
  other.join();
  sys.UnlockFolder(lock);
  EXPECT_FALSE(FolderBusy(folder));
  EXPECT_EQ((std::vector<std::string>{"sub"}), testfs::List(folder));

  EXPECT_EQ(nullptr, sys.LockFolder((dir / "gone").c_str(), true, &busy, &err));
  EXPECT_FALSE(busy);
  EXPECT_NE(std::string::npos, err.find("gone")) << err;
}

#ifdef _WIN32
// This test binary started again in a role (see AStartedProgramEndsWithItsStarter).
constexpr char kRole[] = "KSQ_OS_TEST_ROLE";
constexpr char kPidFile[] = "KSQ_OS_TEST_PID_FILE";

using selfchild::Env;

// The starter starts a sleeper through our layer and waits; the sleeper
// writes its process id and sleeps. Neither returns.
const int role_hook = [] {
  const std::string role = Env(kRole);
  if (role == "sleeper") {
    if (FILE* f = std::fopen(Env(kPidFile).c_str(), "w")) {
      std::fprintf(f, "%lu\n", GetCurrentProcessId());
      std::fclose(f);
    }
    Sleep(60000);
    ExitProcess(0);
  }
  if (role == "starter") {
    SetEnvironmentVariableA(kRole, "sleeper");
    const std::string self = fakedecoder::Program();
    const std::string line = "\"" + self + "\"";
    os::ProcessStart start;
    start.program = self.c_str();
    start.command_line = line.c_str();
    std::string err;
    ExitProcess(os::SystemOs().StartProcess(start, &err) ? (Sleep(60000), 0) : 3);
  }
  return 0;
}();

// A decoder must not go on writing in a song folder whose lock ended with the
// run that started it: killed, the starter takes what it started with it.
TEST(Os, AStartedProgramEndsWithItsStarter) {
  testfs::TempDir dir;
  const std::string pid_file = dir / "sleeper.pid";
  const HANDLE starter = selfchild::Start({{kRole, "starter"}, {kPidFile, pid_file}});
  ASSERT_NE(nullptr, starter);
  unsigned long pid = 0;
  for (int i = 0; i < 2000 && !pid; ++i) {
    Sleep(10);
    if (FILE* f = std::fopen(pid_file.c_str(), "r")) {
      if (std::fscanf(f, "%lu", &pid) != 1) pid = 0;
      std::fclose(f);
    }
  }
  ASSERT_NE(0u, pid) << "the sleeper never ran";
  HANDLE sleeper = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
  ASSERT_NE(nullptr, sleeper);
  TerminateProcess(starter, 9);
  WaitForSingleObject(starter, INFINITE);
  CloseHandle(starter);
  // The sleeper would sleep a minute; it ends at once with its starter.
  const DWORD ended = WaitForSingleObject(sleeper, 20000);
  if (ended != WAIT_OBJECT_0) TerminateProcess(sleeper, 1);
  CloseHandle(sleeper);
  EXPECT_EQ(WAIT_OBJECT_0, ended) << "the started program outlived its starter";
}
#endif

}  // namespace

#ifdef _WIN32
// A name with a character the code page lacks is never given as a look-alike:
// under 932 the ANSI search gives "a¥b.KSQ" as "a\b.KSQ", the song file b.KSQ
// in the folder a.
TEST(DirSearch, NameOutsideTheCodePageIsNeverAnotherName) {
  testfs::TempDir dir;
  testfs::MakeFolder(dir / "a");
  testfs::WriteBytes(dir / "a\\b.KSQ", "x");
  const std::wstring folder(dir.path().begin(), dir.path().end());  // ASCII
  const std::wstring names[] = {folder + L"\\a\u00a5b.KSQ", folder + L"\\\ud55c.KSQ"};
  for (const std::wstring& name : names) {
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  std::vector<std::string> found;
  os::DirSearch search;
  for (bool more = search.First((dir / "*.KSQ").c_str(), 0); more; more = search.Next())
    found.push_back(search.name());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"?.KSQ", "a?b.KSQ"}));
  uint32_t attributes;
  std::string err;
  EXPECT_FALSE(os::CurrentOs().GetAttributes((dir / "a?b.KSQ").c_str(), &attributes, &err));
  EXPECT_NE(err.find("a?b.KSQ"), std::string::npos) << err;
  for (const std::wstring& name : names) DeleteFileW(name.c_str());
}
#endif

#ifdef _WIN32
// A console outside Japan shows code page 437; the Shift-JIS path must still
// reach it as the characters it stands for.
TEST(Console, ShowsAnsiTextAsItsCharacters) {
  // Wine opens a console only with a display, and a console host started
  // without one can keep the test from ending: platform_console_test asks.
  if (!std::getenv("KSQ_CONSOLE_TEST")) GTEST_SKIP() << "run by platform_console_test";
  FreeConsole();  // whatever Wine gave us: a console of the test's own
  HANDLE console = INVALID_HANDLE_VALUE;
  DWORD mode;
  if (AllocConsole())
    console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode));
  SetConsoleOutputCP(437);
  SetConsoleCursorPosition(console, COORD{0, 0});
  HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, console);
  os::WriteStream(os::Stream::kOut, "Z:\\曲集\\表.KSQ\n");  // Shift-JIS in the program
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  wchar_t shown[12] = {};
  DWORD n = 0;
  ReadConsoleOutputCharacterW(console, shown, 11, COORD{0, 0}, &n);
  CloseHandle(console);
  FreeConsole();
  EXPECT_EQ(std::wstring(shown, n), std::wstring(L"Z:\\曲集\\表.KSQ"));
}
#endif

#ifndef _WIN32
// Only regular files are opened, and none of the rest blocks; the entry
// queries and searches tell a link from what it names.
TEST(Os, OnlyRegularFilesOpenAndLinksAreSeenAsLinks) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "file", "abc");
  testfs::MakeFolder(dir / "folder");
  ASSERT_EQ(0, mkfifo((dir / "fifo").c_str(), 0644));
  testfs::MakeLink("file", dir / "to-file");
  testfs::MakeLink("/dev/zero", dir / "to-zero");
  testfs::MakeLink("missing", dir / "dangling");
  struct Case {
    const char* name;
    bool opens;
    bool link;
  };
  const Case cases[] = {{"file", true, false},    {"folder", false, false},
                        {"fifo", false, false},   {"to-file", true, true},
                        {"to-zero", false, true}, {"dangling", false, true}};
  os::Os& sys = os::SystemOs();
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    std::string err;
    os::File* f = sys.OpenRead(path.c_str(), &err);
    EXPECT_EQ(c.opens, f != nullptr) << c.name << ": " << err;
    if (f) sys.Close(f, nullptr);
    if (!c.opens) {
      EXPECT_NE(std::string::npos, err.find(path)) << err;
    }
    os::EntryStatus status;
    ASSERT_TRUE(sys.GetEntryStatus(path.c_str(), &status, &err)) << err;
    EXPECT_EQ(c.link, (status.attributes & os::kAttrReparsePoint) != 0) << c.name;
    EXPECT_EQ(std::string(c.name) == "file", status.regular_file) << c.name;
  }
  // A link is not the file it names.
  EXPECT_TRUE(sys.SameFile((dir / "file").c_str(), (dir / "file").c_str()));
  EXPECT_FALSE(sys.SameFile((dir / "file").c_str(), (dir / "to-file").c_str()));
  // The search lists every entry, a dangling link too, links marked.
  os::FindEntry entry;
  std::string err;
  os::FindState* search = sys.FindFirst((dir / "*").c_str(), &entry, &err);
  ASSERT_NE(nullptr, search) << err;
  std::map<std::string, uint32_t> listed;
  do {
    listed[entry.name] = entry.attributes;
  } while (sys.FindNext(search, &entry, &err));
  sys.FindClose(search);
  for (const Case& c : cases) {
    ASSERT_TRUE(listed.count(c.name)) << c.name;
    EXPECT_EQ(c.link, (listed[c.name] & os::kAttrReparsePoint) != 0) << c.name;
  }
}

// Nothing that bears the new name is replaced, a dangling link neither. (The
// way for volumes with neither rename flags nor links runs in the exFAT sweep.)
TEST(Os, RenameNoReplaceRefusesAnExistingName) {
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "a", "a");
  testfs::WriteBytes(dir / "b", "b");
  testfs::MakeLink("missing", dir / "dangling");
  std::string err;
  for (const char* taken : {"b", "dangling"}) {
    EXPECT_FALSE(os::SystemOs().RenameNoReplace((dir / "a").c_str(), (dir / taken).c_str(), &err));
    EXPECT_EQ("a", testfs::ReadBytes(dir / "a"));
  }
  EXPECT_EQ("b", testfs::ReadBytes(dir / "b"));
  EXPECT_TRUE(os::SystemOs().RenameNoReplace((dir / "a").c_str(), (dir / "c").c_str(), &err))
      << err;
}
#endif
