// The folder lock on POSIX (see folder_lock.h).
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/failed_call.h"
#include "platform/folder_lock.h"
#include "platform/os.h"

namespace os {

// Neither descriptor is close-on-exec, on purpose: the decoder inherits both,
// so a run killed while its decoder works on the folder holds it until the
// decoder is done too (an open-file-description lock goes with the last
// descriptor, not with the process that took it).
struct FolderLock {
  int folder_fd = -1;
  int file_fd = -1;  // -1: no lock file, the folder's flock alone
  std::string file;
  std::string aside;
};

namespace {

std::string InFolder(const char* folder, const char* name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + name;
}

// Where no lock file can be made or locked: the folder's own lock is all.
bool NoLockFileHere(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC ||
         error == EDQUOT || error == ENAMETOOLONG;
}
bool NoByteLocksHere(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

// Byte 0, exclusively: what the Windows build's LockFileEx takes.
int LockByte(int fd, bool wait) {
  struct flock range;
  std::memset(&range, 0, sizeof range);
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  int r;
  while ((r = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range)) != 0 && errno == EINTR) {
  }
  return r == 0 ? 0 : errno;
}

enum class Outcome { kHeld, kBusy, kAgain, kNoLockFile, kFailed };

// Opens (or makes) the lock file and locks it. Once a holder removed the file
// while this run waited for its lock, the path names another file or none:
// the lock taken is on a file no later run opens, and this run tries again.
Outcome LockTheFile(FolderLock* lock, bool wait, bool* busy, std::string* err) {
  bool created = true;
  int fd = open(lock->file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0666);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = open(lock->file.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) return Outcome::kAgain;  // removed meanwhile
  }
  if (fd < 0) {
    const int e = errno;
    if (NoLockFileHere(e)) return Outcome::kNoLockFile;
    Fail(err, "open", lock->file, e);
    return Outcome::kFailed;
  }
  struct stat held;
  const bool queried = fstat(fd, &held) == 0;
  if (!queried || !S_ISREG(held.st_mode)) {
    const int e = errno;
    close(fd);
    if (!queried)
      Fail(err, "fstat", lock->file, e);
    else if (err)
      *err = "open(" + lock->file + "): a device or pipe, no plain file";
    return Outcome::kFailed;
  }
  int e = LockByte(fd, false);
  if (e == EAGAIN || e == EACCES) {
    *busy = true;
    if (!wait) {
      close(fd);
      return Outcome::kBusy;
    }
    e = LockByte(fd, true);
  }
  if (e != 0) {
    if (created) unlink(lock->file.c_str());
    close(fd);
    if (NoByteLocksHere(e)) return Outcome::kNoLockFile;
    Fail(err, "fcntl", lock->file, e);
    return Outcome::kFailed;
  }
  struct stat named;
  const bool named_queried = lstat(lock->file.c_str(), &named) == 0;
  if (!named_queried || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
    e = named_queried ? 0 : errno;
    close(fd);
    if (e == ENOENT || e == 0) return Outcome::kAgain;
    Fail(err, "lstat", lock->file, e);
    return Outcome::kFailed;
  }
  lock->file_fd = fd;
  return Outcome::kHeld;
}

// Set aside first, then removed: the name is free at once even where a
// removal waits for other handles (a file open on a Windows share).
void RemoveTheFile(FolderLock* lock) {
  if (rename(lock->file.c_str(), lock->aside.c_str()) == 0)
    unlink(lock->aside.c_str());
  else
    unlink(lock->file.c_str());
}

int FlockFolder(int fd, bool wait) {
  int r;
  while ((r = flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  return r == 0 ? 0 : errno;
}

}  // namespace

void ReleaseFolderLock(FolderLock* lock) {
  if (!lock) return;
  if (lock->file_fd >= 0) {
    RemoveTheFile(lock);  // while it is held, so no other run has it
    close(lock->file_fd);
  }
  if (lock->folder_fd >= 0) close(lock->folder_fd);
  delete lock;
}

FolderLock* TakeFolderLock(const char* folder, bool wait, bool* busy, std::string* err) {
  *busy = false;
  FolderLock* lock = new FolderLock;
  lock->folder_fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (lock->folder_fd < 0) {
    Fail(err, "open", folder, errno);
    ReleaseFolderLock(lock);
    return nullptr;
  }
  lock->file = InFolder(folder, kFolderLockName);
  lock->aside = InFolder(folder, kFolderLockAsideName);
  // Each round ends held, or starts again after a holder removed the file.
  for (int round = 0;; ++round) {
    const Outcome outcome = LockTheFile(lock, wait, busy, err);
    if (outcome == Outcome::kHeld || outcome == Outcome::kNoLockFile) break;
    if (outcome == Outcome::kAgain && round < 10000) continue;
    if (outcome == Outcome::kAgain) Fail(err, "open", lock->file, EAGAIN);
    ReleaseFolderLock(lock);
    return nullptr;
  }
  int e = FlockFolder(lock->folder_fd, false);
  if (e == EWOULDBLOCK) {
    *busy = true;
    if (!wait) {
      ReleaseFolderLock(lock);
      return nullptr;
    }
    e = FlockFolder(lock->folder_fd, true);
  }
  if (e != 0) {
    Fail(err, "flock", folder, e);
    ReleaseFolderLock(lock);
    return nullptr;
  }
  return lock;
}

}  // namespace os
