// POSIX implementation of the operating-system layer.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/errno_text.h"
#include "platform/failed_call.h"
#include "platform/os.h"

extern char** environ;

namespace os {

// Made by FindFirst and freed by FindClose; dir is null only until opendir succeeds.
struct FindState {
  DIR* dir = nullptr;
  std::string folder;  // as given, "" for the current folder
  std::string wildcard;
};

// Owned by the caller from OpenRead or CreateExclusive until Close, which deletes it.
struct File {
  int fd = -1;
  std::string path;  // as opened, for the reasons
};

struct Process {
  pid_t pid;
  std::string program;
};

// ENOTDIR means that a part of the path is no folder, so nothing can exist below it.
ErrorCode CodeOfSystemError(unsigned long error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ErrorCode::kNotFound;
    case EACCES:
    case EPERM:
      return ErrorCode::kAccessDenied;
    default:
      return ErrorCode::kOther;
  }
}

std::string SystemErrorText(unsigned long error) { return ErrnoText(static_cast<int>(error)); }

namespace {

bool IsDotName(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Read-only means that nobody has a write bit: 0444 is read-only, 0644 is not. Whether this user
// may write is not asked. The name is needed because hidden is a matter of the leading dot, not of
// the mode.
uint32_t AttributesOf(const struct stat& st, const char* name) {
  uint32_t a = 0;
  if (S_ISDIR(st.st_mode))
    a |= kAttrDirectory;
  else
    a |= kAttrArchive;
  if ((st.st_mode & 0222) == 0) a |= kAttrReadOnly;
  // As Windows lists "." and "..": plain folders, not hidden ones.
  if (name[0] == '.' && !IsDotName(name)) a |= kAttrHidden;
  return a;
}

const char* KindName(mode_t mode) {
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no plain file";
}

// A path that ends in a slash gives an empty name, which AttributesOf takes as not hidden.
const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Shared by FindFirst and FindNext: reads on until a name matches and fills the entry. False with
// err untouched is the end of the folder, so both callers clear err beforehand.
bool NextMatch(FindState* s, FindEntry* entry, std::string* err) {
  for (;;) {
    // readdir returns null both at the end and on failure; only errno tells them apart, so it must
    // be zero before the call.
    errno = 0;
    // The search's own stream: no other thread reads it.
    dirent* d = readdir(s->dir);  // NOLINT(concurrency-mt-unsafe)
    if (!d) {
      if (errno != 0) return Fail(err, "readdir", s->folder.c_str(), errno);
      return false;
    }
    if (!WildcardMatch(s->wildcard.c_str(), d->d_name)) continue;
    struct stat st;
    entry->name = d->d_name;
    entry->error.clear();
    // Asked relative to the open folder, so the answer holds even if the folder is renamed during
    // the search. The link itself is looked at first, or a dangling one would seem to be gone.
    if (fstatat(dirfd(s->dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry removed meanwhile is not listed; one that cannot be queried is.
      if (errno == ENOENT) continue;
      // Without a stat only the name is known, so hidden is the one attribute that can still be
      // told.
      entry->attributes = d->d_name[0] == '.' ? uint32_t{kAttrHidden} : 0;
      std::string path = s->folder.empty() ? d->d_name : s->folder + "/" + d->d_name;
      Fail(&entry->error, "stat", path.c_str(), errno);
      return true;
    }
    if (S_ISLNK(st.st_mode)) {
      // As Windows lists a link: its own entry, marked, with the kind of what
      // it points to where that can be told.
      struct stat target;
      // A link to a writable folder gives 0x10 | 0x400 = 0x410; one that leads nowhere keeps 0x400
      // alone. Hidden comes from the link's own name, not the target's.
      bool resolved = fstatat(dirfd(s->dir), d->d_name, &target, 0) == 0;
      entry->attributes = (resolved ? AttributesOf(target, d->d_name) : 0) | kAttrReparsePoint;
      return true;
    }
    entry->attributes = AttributesOf(st, d->d_name);
    return true;
  }
}

// Keeps no data of its own: all state is in the FindState, File and Process objects handed out.
// The using lines are needed because overriding one overload hides the shorter ones of the same
// name.
class PosixOs final : public Os {
 public:
  using Os::GetAttributes;
  using Os::GetEntryStatus;
  using Os::GetStatus;

  FindState* FindFirst(const char* pattern, FindEntry* entry, std::string* err) override {
    if (err) err->clear();
    const char* slash = std::strrchr(pattern, '/');
    auto* s = new FindState;
    if (slash) {
      s->folder.assign(pattern, static_cast<size_t>(slash - pattern));
      if (s->folder.empty()) s->folder = "/";
      s->wildcard = slash + 1;
    } else {
      s->wildcard = pattern;
    }
    s->dir = opendir(s->folder.empty() ? "." : s->folder.c_str());
    if (!s->dir) {
      int e = errno;
      delete s;
      // A missing folder counts as no match, so err stays empty; other failures are reported.
      if (e != ENOENT && e != ENOTDIR) Fail(err, "opendir", pattern, e);
      return nullptr;
    }
    // No match and a failed read both end here; err, as NextMatch left it, tells which.
    if (!NextMatch(s, entry, err)) {
      FindClose(s);
      return nullptr;
    }
    return s;
  }

  bool FindNext(FindState* s, FindEntry* entry, std::string* err) override {
    if (err) err->clear();
    return NextMatch(s, entry, err);
  }

  void FindClose(FindState* s) override {
    if (!s) return;
    if (s->dir) closedir(s->dir);
    delete s;
  }

  // Follows links, so a dangling link fails as not found; the hidden bit still comes from the name
  // in the path.
  bool GetAttributes(const char* path, uint32_t* attributes, std::string* err,
                     ErrorCode* code) override {
    struct stat st;
    if (stat(path, &st) != 0) return FailQuery(err, code, "stat", path, errno);
    *attributes = AttributesOf(st, BaseName(path));
    return true;
  }

  bool GetStatus(const char* path, EntryStatus* status, std::string* err,
                 ErrorCode* code) override {
    struct stat st;
    if (stat(path, &st) != 0) return FailQuery(err, code, "stat", path, errno);
    status->attributes = AttributesOf(st, BaseName(path));
    status->size = static_cast<uint64_t>(st.st_size);
    status->regular_file = S_ISREG(st.st_mode);
    return true;
  }

  // For a link the size is the length of the text it holds, not the size of its target.
  bool GetEntryStatus(const char* path, EntryStatus* status, std::string* err,
                      ErrorCode* code) override {
    struct stat st;
    if (lstat(path, &st) != 0) return FailQuery(err, code, "lstat", path, errno);
    status->attributes = AttributesOf(st, BaseName(path));
    if (S_ISLNK(st.st_mode)) status->attributes |= kAttrReparsePoint;
    status->size = static_cast<uint64_t>(st.st_size);
    status->regular_file = S_ISREG(st.st_mode);
    return true;
  }

  bool SetAttributes(const char* path, uint32_t attributes, std::string* err) override {
    struct stat st;
    if (stat(path, &st) != 0) return Fail(err, "stat", path, errno);
    // Drops the file-type bits but keeps setuid, setgid and sticky, so that chmod hands them back
    // unchanged.
    mode_t mode = st.st_mode & 07777;
    // Only a change of the read-only state changes the permission bits.
    bool read_only = (mode & 0222) == 0;
    if (read_only == ((attributes & kAttrReadOnly) != 0)) return true;
    // Setting read-only clears write for all, clearing it gives write to the owner alone: 0664
    // becomes 0444, then 0644. Group write does not come back.
    mode = read_only ? (mode | 0200) : (mode & ~0222);
    if (chmod(path, mode) != 0) return Fail(err, "chmod", path, errno);
    return true;
  }

  // Inode numbers are unique only within one device, so both are compared. A path that cannot be
  // queried makes the answer false.
  bool SameFile(const char* a, const char* b) override {
    struct stat sa, sb;
    return lstat(a, &sa) == 0 && lstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
  }

  bool ResolvePath(const char* path, PathTarget* target, std::string* err) override {
    *target = PathTarget();
    struct stat st;
    if (stat(path, &st) != 0) {
      // Missing, or a link that leads nowhere.
      if (errno == ENOENT) return true;
      return Fail(err, "stat", path, errno);
    }
    target->exists = true;
    target->regular_file = S_ISREG(st.st_mode);
    target->volume = static_cast<uint64_t>(st.st_dev);
    target->file = static_cast<uint64_t>(st.st_ino);
    return true;
  }

  // Tries three ways in turn: a rename that refuses to replace, a hard link followed by removal of
  // the old name, and a look followed by a plain rename. A later way is tried only when the error
  // says the earlier one is not supported.
  bool RenameNoReplace(const char* from, const char* to, std::string* err) override {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    int e = errno;
    // Only these two codes mean that the flag or the call is unknown here. Others, such as EEXIST
    // for a taken name, are final.
    if (e != EINVAL && e != ENOSYS) return Fail2(err, "rename", from, to, e);
    // The file system cannot refuse to replace: a link fails on an existing name.
    if (link(from, to) != 0) {
      e = errno;
      if (e != EPERM && e != EOPNOTSUPP && e != ENOSYS) return Fail2(err, "link", from, to, e);
      // Nor has it hard links (FUSE, exFAT): look, then rename. Only one of our
      // runs works in a folder at a time, so nothing of ours comes in between.
      struct stat st;
      // lstat rather than stat, so that a dangling link also counts as a taken name.
      if (lstat(to, &st) == 0) return Fail2(err, "rename", from, to, EEXIST);
      if (errno != ENOENT) return Fail(err, "lstat", to, errno);
      if (rename(from, to) != 0) return Fail2(err, "rename", from, to, errno);
      return true;
    }
    // The file now bears both names. If the old one cannot be removed, the new one is taken back,
    // so that a failure leaves things as they were; errno is saved first because the second unlink
    // may change it.
    if (unlink(from) != 0) {
      e = errno;
      unlink(to);
      return Fail(err, "unlink", from, e);
    }
    return true;
  }

  bool RenameOver(const char* from, const char* to, std::string* err) override {
    if (rename(from, to) != 0) return Fail2(err, "rename", from, to, errno);
    return true;
  }

  // An unsupported link is still a failure with err set; the flag only lets the caller choose
  // another way.
  bool HardLink(const char* existing, const char* link_path, bool* unsupported,
                std::string* err) override {
    *unsupported = false;
    if (link(existing, link_path) == 0) return true;
    int e = errno;
    *unsupported = (e == EPERM || e == EOPNOTSUPP || e == ENOSYS);
    return Fail2(err, "link", existing, link_path, e);
  }

  bool RemoveFile(const char* path, std::string* err) override {
    struct stat st;
    // DeleteFileA removes no folder; unlink would refuse too, but say why.
    if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) return Fail(err, "unlink", path, EISDIR);
    if (unlink(path) != 0) return Fail(err, "unlink", path, errno);
    return true;
  }

  File* OpenRead(const char* path, std::string* err) override {
    // Without blocking: a pipe with no writer or a device would wait for ever.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      Fail(err, "open", path, errno);
      return nullptr;
    }
    struct stat st;
    // Asks the open descriptor, not the path, so the kind checked is that of the very file that
    // will be read.
    if (fstat(fd, &st) != 0) {
      int e = errno;
      close(fd);
      Fail(err, "fstat", path, e);
      return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
      close(fd);
      if (S_ISDIR(st.st_mode))
        Fail(err, "open", path, EISDIR);
      else if (err)
        *err = std::string("open(") + path + "): " + KindName(st.st_mode) + ", not a regular file";
      return nullptr;
    }
    // The flag was needed only for the open; reads of the regular file go on with ordinary
    // blocking behaviour.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      int e = errno;
      close(fd);
      Fail(err, "fcntl", path, e);
      return nullptr;
    }
    return new File{fd, path};
  }

  // O_EXCL makes the check and the creation one step, so of two runs creating the same name only
  // one succeeds. The umask narrows 0666, for instance 022 gives 0644.
  File* CreateExclusive(const char* path, std::string* err) override {
    // Readable too: the decoder compares what it wrote with a file already there.
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      Fail(err, "create", path, errno);
      return nullptr;
    }
    return new File{fd, path};
  }

  // A single read, which may give fewer bytes than asked before the end; only *got == 0 marks the
  // end.
  bool Read(File* f, void* buffer, size_t size, size_t* got, std::string* err) override {
    for (;;) {
      ssize_t n = read(f->fd, buffer, size);
      if (n >= 0) {
        *got = static_cast<size_t>(n);
        return true;
      }
      // EINTR means that a signal came before any byte was read, so nothing is lost by trying
      // again.
      if (errno != EINTR) return Fail(err, "read", f->path.c_str(), errno);
    }
  }

  // pread leaves the file position alone, which keeps later Read calls in place. After a failure
  // *got holds the bytes read so far.
  bool ReadAt(File* f, uint64_t offset, void* buffer, size_t size, size_t* got,
              std::string* err) override {
    char* p = static_cast<char*>(buffer);
    *got = 0;
    while (*got < size) {
      ssize_t n = pread(f->fd, p + *got, size - *got, static_cast<off_t>(offset + *got));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(err, "pread", f->path.c_str(), errno);
      }
      if (n == 0) break;
      *got += static_cast<size_t>(n);
    }
    return true;
  }

  // write may take only a part: if 60 of 100 bytes go, the next turn starts at byte 60 with 40
  // left. On failure some of the data may already be in the file.
  bool Write(File* f, const void* data, size_t size, std::string* err) override {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t n = write(f->fd, p, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(err, "write", f->path.c_str(), errno);
      }
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  bool WriteAt(File* f, uint64_t offset, const void* data, size_t size, std::string* err) override {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      // pwrite does not move the file position, so the offset must advance together with p.
      ssize_t n = pwrite(f->fd, p, size, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(err, "pwrite", f->path.c_str(), errno);
      }
      p += n;
      offset += static_cast<uint64_t>(n);
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  // Failing to set the owner or group is ignored, as an ordinary user may not give files away;
  // failing to set the permission bits fails the call.
  bool CopyPermissions(File* from, File* to, std::string* err) override {
    struct stat st;
    if (fstat(from->fd, &st) != 0) return Fail(err, "fstat", from->path.c_str(), errno);
    // Owner and group where we may give them; else at least the group.
    // Before fchmod, which a change of owner might undo.
    if (fchown(to->fd, st.st_uid, st.st_gid) != 0)
      (void)!fchown(to->fd, static_cast<uid_t>(-1), st.st_gid);
    // The mask leaves out setuid, setgid and sticky, so the new file never gains them from the old
    // one.
    if (fchmod(to->fd, st.st_mode & 0777) != 0) return Fail(err, "fchmod", to->path.c_str(), errno);
    return true;
  }

  bool Flush(File* f, std::string* err) override {
    if (fsync(f->fd) != 0) return Fail(err, "fsync", f->path.c_str(), errno);
    return true;
  }

#ifdef __linux__
  // Starts the writing of the range but neither waits for it nor covers the file's metadata, so
  // Flush is still needed for durability. A size of 0 reaches to the end of the file.
  bool StartWriteBack(File* f, uint64_t offset, uint64_t size, std::string* err) override {
    if (sync_file_range(f->fd, static_cast<off_t>(offset), static_cast<off_t>(size),
                        SYNC_FILE_RANGE_WRITE) != 0)
      return Fail(err, "sync_file_range", f->path.c_str(), errno);
    return true;
  }
#endif

  // The File is deleted even when false is returned, so it must not be used or closed again; the
  // reason is built first, as it needs the path.
  bool Close(File* f, std::string* err) override {
    int r = close(f->fd);
    int e = errno;
    if (r != 0) Fail(err, "close", f->path.c_str(), e);
    delete f;
    return r == 0;
  }

  bool ShortPath(const char* path, char* out, size_t out_size, std::string* err) override {
    size_t n = std::strlen(path);
    // One byte more for the terminator: a path of 11 bytes needs room for 12.
    if (n + 1 > out_size) return Fail(err, "short path", path, ENAMETOOLONG);
    std::memcpy(out, path, n + 1);
    return true;
  }

  bool ModulePath(char* out, size_t out_size, std::string* err) override {
    ssize_t n = readlink("/proc/self/exe", out, out_size);
    if (n < 0) return Fail(err, "readlink", "/proc/self/exe", errno);
    // readlink adds no terminator and cuts a long path silently. A result that fills the buffer
    // may be cut and has no room for the terminator, so it is refused.
    if (static_cast<size_t>(n) >= out_size)
      return Fail(err, "readlink", "/proc/self/exe", ENAMETOOLONG);
    out[n] = '\0';
    return true;
  }

  // Only joins the texts: "." and ".." parts stay in the result, and the path need not exist.
  bool FullPath(const char* path, std::string* full, std::string* err) override {
    if (path[0] == '/') {
      *full = path;
      return true;
    }
    char cwd[4096];
    // cwd[1] is zero only when the current folder is "/": "a" then becomes "/a" instead of "//a",
    // while under "/home" it becomes "/home/a".
    if (!getcwd(cwd, sizeof cwd)) return Fail(err, "getcwd", path, errno);
    *full = std::string(cwd) + (cwd[1] ? "/" : "") + path;
    return true;
  }

  Process* StartProcess(const ProcessStart& start, std::string* err) override {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child, so this process keeps its own current folder and stdout.
    if (start.working_folder) posix_spawn_file_actions_addchdir_np(&actions, start.working_folder);
    if (start.output_to_stderr)
      posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    pid_t pid;
    // posix_spawn returns the error number instead of setting errno, hence r goes to Fail. The
    // cast only fits the old C signature; the texts are not changed.
    int r = posix_spawn(&pid, start.program, &actions, nullptr,
                        const_cast<char* const*>(start.argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
      Fail(err, "posix_spawn", start.program, r);
      return nullptr;
    }
    return new Process{pid, start.program};
  }

  // Call it once for each Process, which is gone afterwards whatever the result; the id and
  // program are copied out first for that reason. An exit with 3 gives 3, an end by signal 9 gives
  // 128 + 9 = 137.
  bool WaitProcess(Process* process, int* exit_code, std::string* err) override {
    int status = 0;
    const pid_t pid = process->pid;
    const std::string program = process->program;
    delete process;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return Fail(err, "waitpid", program.c_str(), errno);
    }
    *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }

  // A POSIX rename needs write permission on the folder, not on the file it replaces.
  bool ReplaceRefusesReadOnly() const override { return false; }
};

}  // namespace

const char* FilePath(const File* file) { return file->path.c_str(); }
// Gives the folder alone, without the wildcard; it is empty for a search of the current folder.
const char* SearchPattern(const FindState* search) { return search->folder.c_str(); }
const char* ProcessProgram(const Process* process) { return process->program.c_str(); }

bool RawCommandLine(std::string*) { return false; }

unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

unsigned AvailableProcessors() {
#ifdef __linux__
  // The affinity mask comes first, as it can be narrower than the machine. If it cannot be read,
  // the count of online processors serves, and 1 if that fails too.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

bool CommandLineFitsCodePage(std::string*) { return true; }

// Built on the first call, so it can be used even while other static objects are being set up.
Os& SystemOs() {
  static PosixOs instance;
  return instance;
}

}  // namespace os
