// The decoder program started as the window starts it: on Windows through
// CreateProcessA with the command line " -d FOLDER\*.XA" (no program name, no
// quotes) and the folder as working directory; on POSIX with argv.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "platform/os.h"
#include "tests/support/test_fs.h"
#include "xa/testing/xa_encoder.h"

namespace {

using xa::testing::FileKind;

const char kSep = os::kSeparator;

// testfs::Join takes a final 0x5C trail byte for a separator; these folders
// end in one on purpose.
std::string In(const std::string& folder, const std::string& name) { return folder + kSep + name; }

std::string ProgramPath() {
  const std::string tests = testfs::ProgramFolder();
  return tests.substr(0, tests.rfind(kSep)) + kSep + "bin" + kSep + KSQ_XA_PROGRAM;
}

// Starts the program with `command_line` (Windows, verbatim) or `args`
// (POSIX, after argv[0]) in `folder`; its exit code.
int RunXa(const std::string& command_line, const std::vector<std::string>& args,
          const std::string& folder) {
  const std::string program = ProgramPath();
  std::vector<const char*> argv = {"xa"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  os::ProcessStart start;
  start.program = program.c_str();
  start.command_line = command_line.c_str();
  start.argv = argv.data();
  start.working_folder = folder.empty() ? nullptr : folder.c_str();
  start.show_console_window = true;  // as the window starts it
  std::string err;
  os::Process* p = os::CurrentOs().StartProcess(start, &err);
  if (!p) {
    ADD_FAILURE() << err;
    return -1;
  }
  int code = -1;
  EXPECT_TRUE(os::CurrentOs().WaitProcess(p, &code, &err)) << err;
  return code;
}

// Runs "-d FOLDER<sep>*.XA" the way the window does.
int RunOnFolder(const std::string& folder) {
  const std::string pattern = folder + kSep + "*.XA";
  return RunXa(" -d " + pattern, {"-d", pattern}, folder);
}

struct Song {
  const char* name;
  FileKind kind;
  int channels;
  std::string bytes;
  std::vector<int16_t> pcm;
};

std::vector<Song> Songs() {
  std::vector<Song> songs = {{"A.XA", FileKind::kRaw2352, 2, "", {}},
                             {"b.xa", FileKind::kMode2_2336, 1, "", {}},
                             {"C.Xa", FileKind::kRiffCdxa, 2, "", {}}};
  for (Song& s : songs) {
    xa::testing::StreamOptions o;
    o.channels = s.channels;
    s.bytes = xa::testing::WriteXaFile(
        s.kind,
        xa::testing::EncodeStream(o, xa::testing::Tone(600, 0.5, s.channels, 37800, 0.5), &s.pcm));
  }
  return songs;
}

std::string WavName(const char* xa_name) {
  std::string n = xa_name;
  return n.substr(0, n.size() - 2) + "WAV";
}

void ExpectDecoded(const std::string& folder, const Song& s) {
  const std::string wav = testfs::ReadBytes(In(folder, WavName(s.name)));
  ASSERT_EQ(44 + 2 * s.pcm.size(), wav.size()) << s.name;
  EXPECT_EQ(0, std::memcmp(wav.data() + 44, s.pcm.data(), 2 * s.pcm.size())) << s.name;
}

// A folder with a space and a name ending in a double-byte character whose
// second byte is 0x5C ("曲表" in Shift-JIS).
std::string MakeSongFolder(const testfs::TempDir& dir) {
  const std::string outer = dir / "My Songs";
  testfs::MakeFolder(outer);
  const std::string folder = In(outer, "\x8B\xC8\x95\x5C");
  testfs::MakeFolder(folder);
  return folder;
}

TEST(XaProgram, DecodesTheFolderAsTheWindowStartsIt) {
  testfs::TempDir dir;
  const std::string folder = MakeSongFolder(dir);
  const std::vector<Song> songs = Songs();
  for (const Song& s : songs) testfs::WriteBytes(In(folder, s.name), s.bytes);
  testfs::WriteBytes(In(folder, "song.KSQ"), "#WAV01 A.WAV\r\n");
  ASSERT_EQ(0, RunOnFolder(folder));
  for (const Song& s : songs) ExpectDecoded(folder, s);
  EXPECT_EQ(
      (std::vector<std::string>{"A.WAV", "A.XA", "C.WAV", "C.Xa", "b.WAV", "b.xa", "song.KSQ"}),
      testfs::List(folder + kSep));
#ifdef _WIN32
  // The window hands over the folder's short form; the WAV files are replaced.
  char short_path[260];
  std::string err;
  ASSERT_TRUE(os::SystemOs().ShortPath(folder.c_str(), short_path, sizeof short_path, &err)) << err;
  ASSERT_TRUE(os::SystemOs().RemoveFile(In(folder, "A.WAV").c_str(), &err)) << err;
  EXPECT_EQ(0, RunXa(std::string(" -d ") + short_path + "\\*.XA", {}, short_path));
  for (const Song& s : songs) ExpectDecoded(folder, s);
  // A quoted pattern, and a program name in front, as from a console.
  EXPECT_EQ(0, RunXa("XA.EXE -j 1 -d \"" + folder + "\\*.XA\"", {}, ""));
#endif
}

TEST(XaProgram, AFailedFileLeavesNoWavAndTheRunGoesOn) {
  testfs::TempDir dir;
  const std::string folder = MakeSongFolder(dir);
  const std::vector<Song> songs = Songs();
  testfs::WriteBytes(In(folder, "A.XA"), songs[0].bytes);
  testfs::WriteBytes(In(folder, "BAD.XA"), songs[0].bytes.substr(0, 24) + "garbage");
  testfs::WriteBytes(In(folder, "EMPTY.XA"), "");
  testfs::WriteBytes(In(folder, "ISO.XA"),
                     xa::testing::WriteXaFile(
                         FileKind::kIso2048, xa::testing::EncodeStream({}, songs[0].pcm, nullptr)));
  EXPECT_EQ(1, RunOnFolder(folder));
  ExpectDecoded(folder, songs[0]);
  EXPECT_EQ((std::vector<std::string>{"A.WAV", "A.XA", "BAD.XA", "EMPTY.XA", "ISO.XA"}),
            testfs::List(folder + kSep));
}

TEST(XaProgram, ExitStatusOfUsageAndEmptyFolders) {
  testfs::TempDir dir;
  EXPECT_EQ(0, RunOnFolder(dir.path()));  // nothing matches: nothing to do
  EXPECT_EQ(2, RunXa("", {}, dir.path()));
  EXPECT_EQ(2, RunXa(" -j 0 x.XA", {"-j", "0", "x.XA"}, dir.path()));
  EXPECT_EQ(0, RunXa(" --help", {"--help"}, dir.path()));
  EXPECT_EQ(0, RunXa(" --version", {"--version"}, dir.path()));
  EXPECT_EQ(1, RunXa(" missing.XA", {"missing.XA"}, dir.path()));
  const Song song = Songs()[0];
  testfs::WriteBytes(dir / "in.xa", song.bytes);
  EXPECT_EQ(0, RunXa(" -o out.wav in.xa", {"-o", "out.wav", "in.xa"}, dir.path()));
  EXPECT_EQ(44 + 2 * song.pcm.size(), testfs::ReadBytes(dir / "out.wav").size());
  // The input under another text of its path, and a folder that is not there.
  const std::string self = std::string(".") + kSep + "in.xa";
  EXPECT_EQ(1, RunXa(" -o " + self + " in.xa", {"-o", self, "in.xa"}, dir.path()));
  EXPECT_EQ(song.bytes, testfs::ReadBytes(dir / "in.xa"));
  const std::string missing = dir / "gone" + kSep + "*.XA";
  EXPECT_EQ(1, RunXa(" -d " + missing, {"-d", missing}, dir.path()));
}

// An output that is the input through a link, or that is no regular file, is
// refused and stays what it was.
TEST(XaProgram, RefusesAnOutputThatIsTheInputOrNoFile) {
  testfs::TempDir dir;
  const Song song = Songs()[0];
  testfs::WriteBytes(dir / "x.XA", song.bytes);
  testfs::MakeHardLink(dir / "x.XA", dir / "hard.XA");
  testfs::MakeFolder(dir / "folder.WAV");
  std::vector<std::pair<std::string, std::string>> refused = {
      {"hard.XA", "x.XA"}, {"x.XA", "hard.XA"}, {"x.XA", "folder.WAV"}};
#ifdef _WIN32
  refused.push_back({"x.XA", "NUL"});
#else
  testfs::MakeLink("x.XA", dir / "L.XA");
  testfs::MakeLink("/dev/null", dir / "null.WAV");
  ASSERT_EQ(0, mkfifo((dir / "fifo.WAV").c_str(), 0644));
  refused.insert(refused.end(), {{"L.XA", "x.XA"}, {"x.XA", "null.WAV"}, {"x.XA", "fifo.WAV"}});
#endif
  const std::vector<std::string> before = testfs::List(dir.path());
  for (const auto& r : refused) {
    EXPECT_EQ(1, RunXa(" " + r.first + " -o " + r.second, {r.first, "-o", r.second}, dir.path()))
        << r.first << " -o " << r.second;
    EXPECT_EQ(song.bytes, testfs::ReadBytes(dir / "x.XA"));
    EXPECT_EQ(before, testfs::List(dir.path()));
  }
  EXPECT_TRUE(testfs::IsFolder(dir / "folder.WAV"));
#ifndef _WIN32
  EXPECT_EQ(testfs::Kind::kOther, testfs::KindOf(dir / "fifo.WAV"));
  EXPECT_EQ("/dev/null", testfs::LinkTarget(dir / "null.WAV"));
#endif
}

// Status 3: every file got its WAV, but a decode lost something, or a file
// under a WAV's name was kept as the user's; -f replaces it, and a file that
// holds the decode already is no loss.
TEST(XaProgram, ExitStatusTellsALossOrAKeptFile) {
  testfs::TempDir dir;
  const std::string folder = MakeSongFolder(dir);
  const Song song = Songs()[0];
  testfs::WriteBytes(In(folder, "A.XA"), song.bytes);
  // The last sector cut short.
  testfs::WriteBytes(In(folder, "CUT.XA"), song.bytes.substr(0, song.bytes.size() - 1000));
  EXPECT_EQ(3, RunOnFolder(folder));
  ExpectDecoded(folder, song);
  const size_t whole = song.bytes.size() / 2352 - 1;
  EXPECT_EQ(44 + 2 * whole * 4032, testfs::ReadBytes(In(folder, "CUT.WAV")).size());

  for (const char* name : {"CUT.XA", "CUT.WAV"})
    ASSERT_TRUE(os::SystemOs().RemoveFile(In(folder, name).c_str(), nullptr)) << name;
  EXPECT_EQ(0, RunOnFolder(folder));  // the WAV there holds the decode
  testfs::WriteBytes(In(folder, "A.WAV"), "the user's");
  EXPECT_EQ(3, RunOnFolder(folder));
  EXPECT_EQ("the user's", testfs::ReadBytes(In(folder, "A.WAV")));
  const std::string path = In(folder, "A.XA");
  EXPECT_EQ(3, RunXa(" \"" + path + "\"", {path}, folder));
  EXPECT_EQ("the user's", testfs::ReadBytes(In(folder, "A.WAV")));
  const std::string pattern = In(folder, "*.XA");
  EXPECT_EQ(0, RunXa(" -f -d " + pattern, {"-f", "-d", pattern}, folder));
  ExpectDecoded(folder, song);
  EXPECT_EQ((std::vector<std::string>{"A.WAV", "A.XA"}), testfs::List(folder + kSep));
}

#ifdef _WIN32
// A console outside Japan shows code page 437, also the one the window opens
// for the program: its lines must still show a Shift-JIS name ("表", whose
// second byte is 0x5C) as the characters it stands for.
TEST(XaProgram, ItsConsoleShowsTheNamesAsTheirCharacters) {
  // Wine opens a console only with a display: xa_console_test asks.
  if (!std::getenv("KSQ_CONSOLE_TEST")) GTEST_SKIP() << "run by xa_console_test";
  testfs::TempDir dir;
  testfs::WriteBytes(dir / "\x95\x5C.XA", Songs()[0].bytes);
  FreeConsole();  // whatever Wine gave us: a console of the test's own
  ASSERT_TRUE(AllocConsole());
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherited, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(console != INVALID_HANDLE_VALUE);
  SetConsoleOutputCP(437);
  SetConsoleCursorPosition(console, COORD{0, 0});
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = console;
  const std::string program = ProgramPath();
  std::string command = " \x95\x5C.XA";
  PROCESS_INFORMATION process = {};
  ASSERT_TRUE(CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr,
                             dir.path().c_str(), &startup, &process));
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  wchar_t shown[13] = {};
  DWORD n = 0;
  ReadConsoleOutputCharacterW(console, shown, 13, COORD{0, 0}, &n);
  CloseHandle(console);
  FreeConsole();
  EXPECT_EQ(0u, code);
  EXPECT_EQ(std::wstring(L"\u8868.XA -> \u8868.WAV"), std::wstring(shown, n));
}
#endif

}  // namespace
