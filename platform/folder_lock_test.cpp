// The folder lock's file: the byte lock the other build takes is honoured, a
// lock file whose holder is gone is taken over, a lock taken on a file its
// holder removed meanwhile is not kept, and where no lock file can be made the
// system's own lock still takes turns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "platform/windows_support.h"
#else
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/os.h"
#include "tests/support/lock_probe.h"
#include "tests/support/self_child.h"
#include "tests/support/test_fs.h"

namespace {

using std::chrono::milliseconds;

std::string LockFile(const std::string& folder) {
  return testfs::Join(folder, os::kFolderLockName);
}

// Byte 0 of a lock file locked as the other build locks it, without this
// build's own lock on the folder: another run, another build or another
// machine as far as the lock can tell.
#ifdef _WIN32
using Raw = HANDLE;
Raw RawHold(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_ALWAYS, 0, nullptr);
  EXPECT_NE(INVALID_HANDLE_VALUE, h) << GetLastError();
  OVERLAPPED at = {};
  EXPECT_TRUE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
      << GetLastError();
  return h;
}
void RawRelease(Raw h) { CloseHandle(h); }
void Rename(const std::string& from, const std::string& to) {
  EXPECT_TRUE(MoveFileA(from.c_str(), to.c_str())) << GetLastError();
}
#else
using Raw = int;
Raw RawHold(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  EXPECT_LE(0, fd) << std::strerror(errno);
  struct flock range = {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  EXPECT_EQ(0, fcntl(fd, F_OFD_SETLK, &range)) << std::strerror(errno);
  return fd;
}
void RawRelease(Raw fd) { close(fd); }
void Rename(const std::string& from, const std::string& to) {
  EXPECT_EQ(0, rename(from.c_str(), to.c_str())) << std::strerror(errno);
}
#endif

TEST(FolderLockFile, TheOtherBuildsByteLockIsHonouredAndALeftFileTakenOver) {
  testfs::TempDir dir;
  const std::string folder = dir.path();
  Raw other = RawHold(LockFile(folder));
  EXPECT_TRUE(FolderBusy(folder));
  EXPECT_TRUE(testfs::Exists(LockFile(folder)));  // a busy run leaves the holder's file
  RawRelease(other);
  // Its holder gone, the file is taken over and removed with the lock.
  testfs::WriteBytes(LockFile(folder), "left by a run that was killed");
  EXPECT_FALSE(FolderBusy(folder));
  EXPECT_EQ(std::vector<std::string>{}, testfs::List(folder));
}

// Neither the lock file nor its name while it is removed is ever taken for a
// song, XA, WAV or backup file or one of our temporary files: not by its long
// name, nor on Windows by the 8.3 name the system may give it (the raw search
// here matches those too), and it is hidden, so the walk lists no entry for it.
TEST(FolderLockFile, NoSearchOfOursMatchesItAndItIsHidden) {
  testfs::TempDir dir;
  const std::string folder = dir.path();
  const char* const patterns[] = {"*.KSQ", "*.XA", "*.WAV", "*.KS_", "~kqv*.tmp", "*.WAV~*.tmp"};
  bool busy = false;
  os::FolderLock* lock = os::SystemOs().LockFolder(folder.c_str(), false, &busy, nullptr);
  ASSERT_NE(nullptr, lock);
  uint32_t attributes = 0;
  ASSERT_TRUE(os::SystemOs().GetAttributes(LockFile(folder).c_str(), &attributes, nullptr));
  EXPECT_TRUE(attributes & os::kAttrHidden);
  os::SystemOs().UnlockFolder(lock);
  for (const char* name : {os::kFolderLockName, os::kFolderLockAsideName}) {
    testfs::WriteBytes(testfs::Join(folder, name), "");
    for (const char* pattern : patterns) {
      EXPECT_FALSE(os::WildcardMatch(pattern, name)) << pattern << " " << name;
#ifdef _WIN32
      WIN32_FIND_DATAA found;
      HANDLE search = FindFirstFileA(testfs::Join(folder, pattern).c_str(), &found);
      EXPECT_EQ(INVALID_HANDLE_VALUE, search) << pattern << " matches " << found.cFileName;
      if (search != INVALID_HANDLE_VALUE) FindClose(search);
#endif
    }
    EXPECT_TRUE(os::SystemOs().RemoveFile(testfs::Join(folder, name).c_str(), nullptr));
  }
}

// Something else under the lock file's name is no read-only medium: the run
// leaves the folder alone with the reason, on both builds.
TEST(FolderLockFile, AFolderUnderItsNameIsRefused) {
  testfs::TempDir dir;
  testfs::MakeFolder(LockFile(dir.path()));
  bool busy = true;
  std::string err;
  EXPECT_EQ(nullptr, os::SystemOs().LockFolder(dir.path().c_str(), false, &busy, &err));
  EXPECT_FALSE(busy);
  EXPECT_NE(std::string::npos, err.find(os::kFolderLockName)) << err;
}

// A run waiting for the lock has the holder's file open; the holder removes
// it as it lets go, and a third run makes a new one and locks that. The
// waiting run must see that the name is no longer its file and wait for the
// new holder instead of going on beside it.
TEST(FolderLockFile, ALockOnAFileNoLongerNamedIsNotKept) {
  testfs::TempDir dir;
  const std::string folder = dir / "song";
  testfs::MakeFolder(folder);
  Raw first = RawHold(LockFile(folder));
  std::atomic<bool> taken{false};
  os::FolderLock* lock = nullptr;
  std::thread waiting([&] {
    bool busy = false;
    std::string err;
    lock = os::SystemOs().LockFolder(folder.c_str(), true, &busy, &err);
    EXPECT_NE(nullptr, lock) << err;
    EXPECT_TRUE(busy);
    taken = true;
  });
  std::this_thread::sleep_for(milliseconds(300));  // the waiting run has the file open
  ASSERT_FALSE(taken);
  Rename(LockFile(folder), dir / "removed");
  Raw second = RawHold(LockFile(folder));
  RawRelease(first);
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(taken) << "taken while another run held the folder's lock file";
  RawRelease(second);  // gone without removing its file
  waiting.join();
  ASSERT_TRUE(taken);
  EXPECT_TRUE(FolderBusy(folder));
  os::SystemOs().UnlockFolder(lock);
  EXPECT_EQ(std::vector<std::string>{}, testfs::List(folder));
  EXPECT_FALSE(FolderBusy(folder));
}

#ifdef _WIN32
constexpr char kRole[] = "KSQ_FOLDER_LOCK_TEST_ROLE";
constexpr char kFolder[] = "KSQ_FOLDER_LOCK_TEST_FOLDER";

using selfchild::Env;

// This test binary started again: it takes the lock, says so on its exit
// code's stand-in (a line on standard output is not read here; the lock file
// shows it) and sleeps until it is killed.
const int holder_hook = [] {
  if (Env(kRole) != "holder") return 0;
  bool busy = false;
  const bool ok = os::SystemOs().LockFolder(Env(kFolder).c_str(), false, &busy, nullptr);
  if (!ok) ExitProcess(3);
  testfs::WriteBytes(testfs::Join(Env(kFolder), "held"), "");
  Sleep(60000);
  ExitProcess(0);
}();
#endif

// A run killed while it holds a folder must not block the runs after it, and
// the next run takes over the lock file it left.
TEST(FolderLockFile, GoesWithAHolderThatEndsWithoutLettingGo) {
  testfs::TempDir dir;
  const std::string folder = dir.path();
#ifdef _WIN32
  const HANDLE holder = selfchild::Start({{kRole, "holder"}, {kFolder, folder}});
  ASSERT_NE(nullptr, holder);
  for (int i = 0; i < 2000 && !testfs::Exists(dir / "held"); ++i) Sleep(10);
  ASSERT_TRUE(testfs::Exists(dir / "held")) << "the holder never took the lock";
  EXPECT_TRUE(FolderBusy(folder));
  TerminateProcess(holder, 9);
  WaitForSingleObject(holder, INFINITE);
  CloseHandle(holder);
  EXPECT_TRUE(DeleteFileA((dir / "held").c_str())) << GetLastError();
#else
  selfchild::Fork holder([&] {
    bool busy = false;
    return os::SystemOs().LockFolder(folder.c_str(), false, &busy, nullptr) != nullptr;
  });
  ASSERT_TRUE(holder.WentWell());
  EXPECT_TRUE(FolderBusy(folder));
  holder.Kill();
#endif
  EXPECT_EQ(std::vector<std::string>{os::kFolderLockName}, testfs::List(folder));
  EXPECT_FALSE(FolderBusy(folder));
  EXPECT_EQ(std::vector<std::string>{}, testfs::List(folder));
}

#ifdef _WIN32
// An old lock file whose removal waits for a handle open on it, the removal
// ending at any moment: the run holds a lock file that the other build's runs
// see locked, never the session's mutex alone. (Windows refuses to open the
// file until its removal ends, which is waited for; Wine opens it.)
TEST(FolderLockFile, AnOldFileWhoseRemovalIsPendingLeavesNoRunOutOfTheTurns) {
  testfs::TempDir dir;
  const std::string folder = dir.path();
  const std::string path = LockFile(folder);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    HANDLE old = CreateFileA(path.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, old) << GetLastError();
    ASSERT_TRUE(DeleteFileA(path.c_str())) << GetLastError();
    // The removal ends at moments spread over the run's first look and its waits.
    std::thread closer([old, round] {
      std::this_thread::sleep_for(std::chrono::microseconds(round % 10 * 400 + round / 10 * 13));
      CloseHandle(old);
    });
    bool busy = false;
    std::string err;
    os::FolderLock* lock = os::SystemOs().LockFolder(folder.c_str(), false, &busy, &err);
    closer.join();
    ASSERT_NE(nullptr, lock) << err;
    EXPECT_FALSE(busy);
    HANDLE other = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, other) << "no lock file: " << GetLastError();
    if (other != INVALID_HANDLE_VALUE) {
      OVERLAPPED at = {};
      EXPECT_FALSE(
          LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
      EXPECT_EQ(static_cast<DWORD>(ERROR_LOCK_VIOLATION), GetLastError());
      CloseHandle(other);
    }
    os::SystemOs().UnlockFolder(lock);
    EXPECT_EQ(std::vector<std::string>{}, testfs::List(folder));
  }
}
#endif

#ifndef _WIN32
// The decoder inherits the lock: a run killed while its decoder works on the
// folder keeps it until the decoder ends too.
TEST(FolderLockFile, ADecoderOfAKilledRunHoldsTheFolderUntilItEnds) {
  testfs::TempDir dir;
  const std::string folder = dir.path();
  int input[2];
  ASSERT_EQ(0, pipe(input));
  selfchild::Fork run([&] {
    bool busy = false;
    bool ok = os::SystemOs().LockFolder(folder.c_str(), false, &busy, nullptr) != nullptr;
    // The "decoder" reads a line on its standard input, the pipe's other end.
    dup2(input[0], 0);
    const char* const argv[] = {"/bin/sh", "-c", "read line", nullptr};
    os::ProcessStart start;
    start.program = argv[0];
    start.argv = argv;
    return ok && os::SystemOs().StartProcess(start, nullptr) != nullptr;
  });
  close(input[0]);
  ASSERT_TRUE(run.WentWell());
  run.Kill();
  EXPECT_TRUE(FolderBusy(folder));
  (void)!write(input[1], "\n", 1);
  close(input[1]);
  bool freed = false;
  for (int i = 0; i < 1000 && !(freed = !FolderBusy(folder)); ++i)
    std::this_thread::sleep_for(milliseconds(10));
  EXPECT_TRUE(freed) << "the decoder ended, the folder stayed taken";
  EXPECT_EQ(std::vector<std::string>{}, testfs::List(folder));
}

// Read-only media, or a folder this user may not write: no lock file, and
// runs still take turns through the folder's own lock, with a run that can
// make the file too.
TEST(FolderLockFile, WhereNoFileCanBeMadeTheFoldersOwnLockTakesTurns) {
  testfs::TempDir dir;
  const std::string folder = dir / "read-only";
  testfs::MakeFolder(folder);
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0755));
  ASSERT_EQ(0, chmod(folder.c_str(), 0555));
  selfchild::Fork holder([&] {
    // Root writes anywhere: the holder is another user then.
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return false;
    bool busy = false;
    std::string err;
    const bool ok = os::SystemOs().LockFolder(folder.c_str(), false, &busy, &err) != nullptr;
    return ok && access(LockFile(folder).c_str(), F_OK) != 0;
  });
  EXPECT_TRUE(holder.WentWell()) << "no lock taken, or a lock file made";
  EXPECT_TRUE(FolderBusy(folder));
  holder.Finish();
  EXPECT_FALSE(FolderBusy(folder));
  EXPECT_EQ(std::vector<std::string>{}, testfs::List(folder));
  chmod(folder.c_str(), 0755);
}
#endif

}  // namespace
