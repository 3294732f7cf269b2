// The folder lock on Windows (see folder_lock.h).
#include <cstdio>
#include <cstring>

#include "platform/failed_call.h"
#include "platform/folder_lock.h"
#include "platform/os.h"
#include "platform/windows_support.h"

namespace os {

// Neither handle is inherited: a decoder started by the run ends with it (a
// job object), so the lock need not outlive the run.
struct FolderLock {
  HANDLE mutex = nullptr;
  HANDLE file = INVALID_HANDLE_VALUE;  // none: the session's mutex alone
  std::string path;
  std::string aside;
};

namespace {

std::string InFolder(const char* folder, const char* name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path + name;
}

// Where no lock file can be made or locked: the session's mutex is all.
bool NoLockFileHere(DWORD code) {
  return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT || code == ERROR_DISK_FULL ||
         code == ERROR_HANDLE_DISK_FULL || code == ERROR_NOT_SUPPORTED ||
         code == ERROR_FILENAME_EXCED_RANGE || code == ERROR_PATH_NOT_FOUND;
}
bool NoByteLocksHere(DWORD code) {
  return code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION;
}

// What an open refused with access denied met. A file whose removal waits for
// the handles open on it refuses to open but has its attributes denied too,
// where a file that merely may not be opened shows them; a removal that ended
// between the open and this look leaves no file at all.
enum class Denied { kForGood, kRemovalPending, kRemovedSince };
Denied WhyDenied(const std::string& path) {
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return Denied::kForGood;
  const DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED) return Denied::kRemovalPending;
  if (code == ERROR_FILE_NOT_FOUND) return Denied::kRemovedSince;
  return Denied::kForGood;
}

// Byte 0, exclusively: what the Linux build's open-file-description lock
// takes (Wine turns this lock into a POSIX lock on the same byte).
DWORD LockByte(HANDLE file, bool wait) {
  OVERLAPPED at;
  std::memset(&at, 0, sizeof at);
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return LockFileEx(file, flags, 0, 1, 0, &at) ? 0 : GetLastError();
}

enum class Outcome { kHeld, kBusy, kAgain, kNoLockFile, kFailed };

// As on POSIX: a lock taken on a file that the path no longer names (its
// holder removed it while this run waited) is let go and tried again.
Outcome LockTheFile(FolderLock* lock, bool wait, bool* busy, std::string* err) {
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD code = 0;
  // A removal pending ends when the last handle on the file closes: a few
  // seconds at most are waited for it. One that ended just now is no folder
  // where no lock file can be made, which would leave the other build's runs
  // out of the turns: the file is made again.
  for (int pending = 0; pending < 250; ++pending) {
    h = CreateFileA(lock->path.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_HIDDEN, nullptr);
    code = GetLastError();
    if (h != INVALID_HANDLE_VALUE || code != ERROR_ACCESS_DENIED) break;
    const Denied denied = WhyDenied(lock->path);
    if (denied == Denied::kForGood) break;
    if (denied == Denied::kRemovalPending) Sleep(20);
  }
  if (h == INVALID_HANDLE_VALUE) {
    // A folder of that name is refused as on POSIX, not taken for read-only media.
    const DWORD attributes = GetFileAttributesA(lock->path.c_str());
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (NoLockFileHere(code) && !folder) return Outcome::kNoLockFile;
    Fail(err, "CreateFileA", lock->path, code);
    return Outcome::kFailed;
  }
  const bool created = code != ERROR_ALREADY_EXISTS;
  BY_HANDLE_FILE_INFORMATION held;
  if (!GetFileInformationByHandle(h, &held) || (held.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    const DWORD error = GetLastError();
    CloseHandle(h);
    Fail(err, "GetFileInformationByHandle", lock->path, error);
    return Outcome::kFailed;
  }
  code = LockByte(h, false);
  if (code == ERROR_LOCK_VIOLATION) {
    *busy = true;
    if (!wait) {
      CloseHandle(h);
      return Outcome::kBusy;
    }
    code = LockByte(h, true);
  }
  if (code != 0) {
    if (created) DeleteFileA(lock->path.c_str());
    CloseHandle(h);
    if (NoByteLocksHere(code)) return Outcome::kNoLockFile;
    Fail(err, "LockFileEx", lock->path, code);
    return Outcome::kFailed;
  }
  BY_HANDLE_FILE_INFORMATION named;
  if (!IdentifyEntry(lock->path.c_str(), &named) || named.nFileIndexHigh != held.nFileIndexHigh ||
      named.nFileIndexLow != held.nFileIndexLow) {
    CloseHandle(h);
    return Outcome::kAgain;
  }
  lock->file = h;
  return Outcome::kHeld;
}

// Set aside first, then removed: Windows removes a file only once every
// handle on it is closed, and a waiting run's handle would keep the name
// taken, for a later run to lock a file that is about to go.
void RemoveTheFile(FolderLock* lock) {
  if (MoveFileExA(lock->path.c_str(), lock->aside.c_str(), MOVEFILE_REPLACE_EXISTING))
    DeleteFileA(lock->aside.c_str());
  else
    DeleteFileA(lock->path.c_str());
}

}  // namespace

void ReleaseFolderLock(FolderLock* lock) {
  if (!lock) return;
  if (lock->file != INVALID_HANDLE_VALUE) {
    RemoveTheFile(lock);  // while it is held, so no other run has it
    CloseHandle(lock->file);
  }
  if (lock->mutex) {
    ReleaseMutex(lock->mutex);
    CloseHandle(lock->mutex);
  }
  delete lock;
}

FolderLock* TakeFolderLock(const char* folder, bool wait, bool* busy, std::string* err) {
  *busy = false;
  // The session's mutex is named after the folder's identity (any path to it
  // gives the same name); the system abandons it when its owner dies, which
  // the next owner takes over.
  BY_HANDLE_FILE_INFORMATION info;
  if (!IdentifyEntry(folder, &info)) {
    Fail(err, "GetFileInformationByHandle", folder, GetLastError());
    return nullptr;
  }
  FolderLock* lock = new FolderLock;
  lock->path = InFolder(folder, kFolderLockName);
  lock->aside = InFolder(folder, kFolderLockAsideName);
  for (int round = 0;; ++round) {
    const Outcome outcome = LockTheFile(lock, wait, busy, err);
    if (outcome == Outcome::kHeld || outcome == Outcome::kNoLockFile) break;
    if (outcome == Outcome::kAgain && round < 10000) continue;
    if (outcome == Outcome::kAgain) Fail(err, "CreateFileA", lock->path, ERROR_SHARING_VIOLATION);
    ReleaseFolderLock(lock);
    return nullptr;
  }
  char name[64];
  std::snprintf(name, sizeof name, "Local\\ksq-song-folder-%08lx-%08lx%08lx",
                static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh),
                static_cast<unsigned long>(info.nFileIndexLow));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (!mutex) {
    Fail(err, "CreateMutexA", folder, GetLastError());
    ReleaseFolderLock(lock);
    return nullptr;
  }
  DWORD r = WaitForSingleObject(mutex, 0);
  if (r == WAIT_TIMEOUT) {
    *busy = true;
    if (!wait) {
      CloseHandle(mutex);
      ReleaseFolderLock(lock);
      return nullptr;
    }
    r = WaitForSingleObject(mutex, INFINITE);
  }
  if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) {
    const DWORD code = GetLastError();
    CloseHandle(mutex);
    Fail(err, "WaitForSingleObject", folder, code);
    ReleaseFolderLock(lock);
    return nullptr;
  }
  lock->mutex = mutex;
  return lock;
}

}  // namespace os
