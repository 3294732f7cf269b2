/*
 * Wraps another Os and puts a counting gate in front of its calls. A gated method first asks
 * Injected, which counts the call by kind and in total and compares the new counts with the armed
 * positions. On a hit the method returns its failure value with the error text set; otherwise it
 * forwards to inner_. The counters and armed positions share one mutex, which is released before
 * the forwarded call runs, so a blocking wait or lock does not hold up other threads. Queries such
 * as SameFile and releases such as UnlockFolder pass straight through, uncounted.
 */
#include "platform/fault_os.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "platform/windows_support.h"
#else
#include "platform/errno_text.h"
#endif

namespace os {

// The names stand in the order of CallKind, which supplies the index. kCount has no entry, so
// first_failed() and last_failed() may be passed here only once a failure has happened.
const char* CallKindName(CallKind kind) {
  static const char* const names[] = {"open",  "create", "read",   "write",    "flush",
                                      "close", "rename", "delete", "search",   "attributes",
                                      "start", "wait",   "lock",   "full path"};
  return names[static_cast<int>(kind)];
}

void FaultOs::FailNth(CallKind kind, int n) {
  std::lock_guard<std::mutex> lock(mutex_);
  int k = static_cast<int>(kind);
  // The relative n becomes an absolute position: after 5 reads, FailNth(kRead, 2) stores 7, and
  // the seventh read fails. Later reads succeed again, since only an equal count matches.
  fail_nth_[k] = n ? counts_[k] + n : 0;
}

void FaultOs::FailTwoOfAny(int n, int m) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Both positions are measured from the present total, not from each other: at total 10,
  // arguments 3 and 4 store 13 and 14. The injected call 13 is itself counted, so 14 is the very
  // next call.
  fail_any_ = {n ? total_ + n : 0, m ? total_ + m : 0};
}

void FaultOs::FailFrom(CallKind kind, int n) {
  std::lock_guard<std::mutex> lock(mutex_);
  int k = static_cast<int>(kind);
  // Stored as a threshold: after 5 writes, n = 2 stores 7, and writes 7, 8 and on fail until this
  // is called with 0 or Reset runs.
  fail_from_[k] = n ? counts_[k] + n : 0;
}

// Disarms the positions along with zeroing the counts, because they are absolute and would point
// at the wrong calls once counting restarts. The refusal of hard links is a separate switch and
// stays as set.
void FaultOs::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  counts_.fill(0);
  fail_nth_.fill(0);
  fail_from_.fill(0);
  fail_any_.fill(0);
  total_ = failures_ = 0;
  first_failed_ = last_failed_ = CallKind::kCount;
}

namespace {

// Each kind fails as the system's own call does on this platform, in the
// layer's own words ("CALL(PATH): REASON", the reason in the system's own
// text), marked so that tests can tell.
struct Failure {
  const char* call;
  int code;
};

// Entries are indexed by CallKind, so their order must follow the enum. Methods that share a kind
// share its entry: an injected HardLink failure carries the same call name and code as a rename.
Failure FailureOf(CallKind kind) {
#ifdef _WIN32
  static const Failure table[] = {
      {"CreateFileA", ERROR_SHARING_VIOLATION}, {"CreateFileA", ERROR_DISK_FULL},
      {"ReadFile", ERROR_READ_FAULT},           {"WriteFile", ERROR_DISK_FULL},
      {"FlushFileBuffers", ERROR_DISK_FULL},    {"CloseHandle", ERROR_WRITE_FAULT},
      {"MoveFileExA", ERROR_SHARING_VIOLATION}, {"DeleteFileA", ERROR_SHARING_VIOLATION},
      {"FindNextFileW", ERROR_READ_FAULT},      {"GetFileAttributesA", ERROR_ACCESS_DENIED},
      {"CreateProcessA", ERROR_BAD_EXE_FORMAT}, {"WaitForSingleObject", ERROR_INVALID_HANDLE},
      {"CreateMutexA", ERROR_ACCESS_DENIED},    {"GetFullPathNameA", ERROR_FILENAME_EXCED_RANGE},
  };
#else
  static const Failure table[] = {
      {"open", EACCES},  {"create", ENOSPC},       {"read", EIO},
      {"write", ENOSPC}, {"fsync", ENOSPC},        {"close", EIO},
      {"rename", EBUSY}, {"unlink", EACCES},       {"readdir", EIO},
      {"stat", EACCES},  {"posix_spawn", ENOEXEC}, {"waitpid", ECHILD},
      {"flock", ENOLCK}, {"getcwd", EACCES},
  };
#endif
  // Catches a missing or surplus entry on either platform, but not two entries in swapped order.
  static_assert(sizeof table / sizeof table[0] == static_cast<size_t>(CallKind::kCount),
                "one failure per kind");
  return table[static_cast<int>(kind)];
}

std::string SystemText(int code) {
#ifdef _WIN32
  return Win32ErrorText(static_cast<unsigned long>(code));
#else
  return os::ErrnoText(code);
#endif
}

}  // namespace

// When this returns true, err and code are already filled in where given, and the caller must not
// overwrite them.
bool FaultOs::Injected(CallKind kind, const char* path, std::string* err, ErrorCode* code) {
  std::lock_guard<std::mutex> lock(mutex_);
  int k = static_cast<int>(kind);
  // Counting comes before comparing, so the first call is 1 and a stored 0 never equals a count.
  // The threshold test needs its own check for 0, which any count would otherwise reach.
  int count = ++counts_[k];
  ++total_;
  bool fail = count == fail_nth_[k] || (fail_from_[k] && count >= fail_from_[k]) ||
              total_ == fail_any_[0] || total_ == fail_any_[1];
  if (!fail) return false;
  if (++failures_ == 1) first_failed_ = kind;
  last_failed_ = kind;
  Failure f = FailureOf(kind);
  if (code) *code = CodeOfSystemError(static_cast<unsigned long>(f.code));
  if (err)
    *err =
        std::string(f.call) + "(" + (path ? path : "") + "): " + SystemText(f.code) + " (injected)";
  return true;
}

FindState* FaultOs::FindFirst(const char* pattern, FindEntry* entry, std::string* err) {
  if (Injected(CallKind::kSearch, pattern, err)) return nullptr;
  return inner_.FindFirst(pattern, entry, err);
}

bool FaultOs::FindNext(FindState* search, FindEntry* entry, std::string* err) {
  // The caller passes no path here, so the error names the pattern the search was started with.
  if (Injected(CallKind::kSearch, SearchPattern(search), err)) return false;
  return inner_.FindNext(search, entry, err);
}

bool FaultOs::GetAttributes(const char* path, uint32_t* attributes, std::string* err,
                            ErrorCode* code) {
  if (Injected(CallKind::kAttributes, path, err, code)) return false;
  return inner_.GetAttributes(path, attributes, err, code);
}

bool FaultOs::GetStatus(const char* path, EntryStatus* status, std::string* err, ErrorCode* code) {
  if (Injected(CallKind::kAttributes, path, err, code)) return false;
  return inner_.GetStatus(path, status, err, code);
}

bool FaultOs::GetEntryStatus(const char* path, EntryStatus* status, std::string* err,
                             ErrorCode* code) {
  if (Injected(CallKind::kAttributes, path, err, code)) return false;
  return inner_.GetEntryStatus(path, status, err, code);
}

bool FaultOs::ResolvePath(const char* path, PathTarget* target, std::string* err) {
  if (Injected(CallKind::kAttributes, path, err)) return false;
  return inner_.ResolvePath(path, target, err);
}

bool FaultOs::SetAttributes(const char* path, uint32_t attributes, std::string* err) {
  if (Injected(CallKind::kAttributes, path, err)) return false;
  return inner_.SetAttributes(path, attributes, err);
}

bool FaultOs::RenameNoReplace(const char* from, const char* to, std::string* err) {
  if (Injected(CallKind::kRename, from, err)) return false;
  return inner_.RenameNoReplace(from, to, err);
}

bool FaultOs::RenameOver(const char* from, const char* to, std::string* err) {
  if (Injected(CallKind::kRename, from, err)) return false;
  return inner_.RenameOver(from, to, err);
}

bool FaultOs::HardLink(const char* existing, const char* link, bool* unsupported,
                       std::string* err) {
  *unsupported = false;
  // Checked before the refusal, so a refused link still advances the counts. An injected failure
  // leaves *unsupported false, which lets the caller tell it from a volume without links.
  if (Injected(CallKind::kRename, existing, err)) return false;
  if (refuse_links_) {
    *unsupported = true;
#ifdef _WIN32
    if (err)
      *err = std::string("CreateHardLinkA(") + existing + " -> " + link +
             "): " + SystemText(ERROR_INVALID_FUNCTION);
#else
    if (err) *err = std::string("link(") + existing + " -> " + link + "): " + SystemText(EPERM);
#endif
    return false;
  }
  return inner_.HardLink(existing, link, unsupported, err);
}

bool FaultOs::RemoveFile(const char* path, std::string* err) {
  if (Injected(CallKind::kDelete, path, err)) return false;
  return inner_.RemoveFile(path, err);
}

File* FaultOs::OpenRead(const char* path, std::string* err) {
  if (Injected(CallKind::kOpen, path, err)) return nullptr;
  return inner_.OpenRead(path, err);
}

File* FaultOs::CreateExclusive(const char* path, std::string* err) {
  if (Injected(CallKind::kCreate, path, err)) return nullptr;
  return inner_.CreateExclusive(path, err);
}

bool FaultOs::Read(File* file, void* buffer, size_t size, size_t* got, std::string* err) {
  if (Injected(CallKind::kRead, FilePath(file), err)) return false;
  return inner_.Read(file, buffer, size, got, err);
}

bool FaultOs::ReadAt(File* file, uint64_t offset, void* buffer, size_t size, size_t* got,
                     std::string* err) {
  if (Injected(CallKind::kRead, FilePath(file), err)) return false;
  return inner_.ReadAt(file, offset, buffer, size, got, err);
}

bool FaultOs::Write(File* file, const void* data, size_t size, std::string* err) {
  // A full disk takes what fits before it refuses the rest.
  if (Injected(CallKind::kWrite, FilePath(file), err)) {
    // Half is written for real, rounded down: of 5 bytes, 2 reach the file. The null err keeps the
    // injected text in place, and the result is ignored because the call fails either way.
    inner_.Write(file, data, size / 2, nullptr);
    return false;
  }
  return inner_.Write(file, data, size, err);
}

bool FaultOs::WriteAt(File* file, uint64_t offset, const void* data, size_t size,
                      std::string* err) {
  // Unlike Write, an injected failure here leaves the file's content untouched.
  if (Injected(CallKind::kWrite, FilePath(file), err)) return false;
  return inner_.WriteAt(file, offset, data, size, err);
}

bool FaultOs::CopyPermissions(File* from, File* to, std::string* err) {
  if (Injected(CallKind::kAttributes, FilePath(to), err)) return false;
  return inner_.CopyPermissions(from, to, err);
}

bool FaultOs::Flush(File* file, std::string* err) {
  if (Injected(CallKind::kFlush, FilePath(file), err)) return false;
  return inner_.Flush(file, err);
}

bool FaultOs::Close(File* file, std::string* err) {
  // The file is released whatever happens, as with the real call.
  bool injected = Injected(CallKind::kClose, FilePath(file), err);
  // The real close gets its own string, so its error cannot replace the injected one, which
  // Injected has already put in err.
  std::string inner_err;
  bool ok = inner_.Close(file, &inner_err);
  if (injected) return false;
  if (!ok && err) *err = inner_err;
  return ok;
}

bool FaultOs::FullPath(const char* path, std::string* full, std::string* err) {
  if (Injected(CallKind::kFullPath, path, err)) return false;
  return inner_.FullPath(path, full, err);
}

Process* FaultOs::StartProcess(const ProcessStart& start, std::string* err) {
  if (Injected(CallKind::kStart, start.program, err)) return nullptr;
  return inner_.StartProcess(start, err);
}

bool FaultOs::WaitProcess(Process* process, int* exit_code, std::string* err) {
  // A failed wait still lets the process run out and releases it.
  bool injected = Injected(CallKind::kWait, ProcessProgram(process), err);
  std::string inner_err;
  // A local takes the exit code, so *exit_code is written only when the wait succeeds and no
  // failure was injected.
  int code = 0;
  bool ok = inner_.WaitProcess(process, &code, &inner_err);
  if (injected) return false;
  if (!ok) {
    if (err) *err = inner_err;
    return false;
  }
  *exit_code = code;
  return true;
}

FolderLock* FaultOs::LockFolder(const char* folder, bool wait, bool* busy, std::string* err) {
  *busy = false;
  // An injected failure returns null with *busy still false, so it does not look like a folder
  // held by another run.
  if (Injected(CallKind::kLock, folder, err)) return nullptr;
  return inner_.LockFolder(folder, wait, busy, err);
}

}  // namespace os
