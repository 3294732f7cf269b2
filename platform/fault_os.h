// An Os for tests that forwards to another Os and makes chosen calls fail with
// a realistic error: the Nth call of one kind, or the Nth call of any kind (or
// two such calls in one run, for what only a second failure exposes).
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "platform/os.h"

namespace os {

enum class CallKind {
  kOpen,    // OpenRead
  kCreate,  // CreateExclusive
  kRead,
  kWrite,
  kFlush,
  kClose,
  kRename,  // RenameNoReplace, RenameOver, HardLink
  kDelete,
  kSearch,      // FindFirst, FindNext
  kAttributes,  // GetAttributes, GetStatus, GetEntryStatus, ResolvePath, SetAttributes,
                // CopyPermissions
  kStart,       // StartProcess
  kWait,        // WaitProcess
  kLock,        // LockFolder
  kFullPath,    // FullPath
  kCount
};

const char* CallKindName(CallKind kind);

class FaultOs final : public Os {
 public:
  explicit FaultOs(Os& inner) : inner_(inner) {}

  // Fails the nth (1-based) call of `kind` from now on; 0 turns it off.
  void FailNth(CallKind kind, int n);
  // Fails the nth call of any kind.
  void FailNthOfAny(int n) { FailTwoOfAny(n, 0); }
  // Fails the nth and the mth call of any kind (either 0: none); a call that
  // undoes what the first failure left behind may be the second.
  void FailTwoOfAny(int n, int m);
  // Makes every call of `kind` fail from the nth on (a full disk stays full).
  void FailFrom(CallKind kind, int n);
  void Reset();
  // Every hard link is refused as on a volume without them (not counted as
  // an injected failure): the rewrite's way without links.
  void RefuseHardLinks(bool refuse) { refuse_links_ = refuse; }

  int calls(CallKind kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_[static_cast<int>(kind)];
  }
  int total_calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return total_;
  }
  // How many injected failures happened.
  int failures() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_;
  }
  // The kind of the last injected failure (kCount before the first).
  CallKind last_failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_failed_;
  }
  // The kind of the first (kCount before it).
  CallKind first_failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_failed_;
  }

  FindState* FindFirst(const char* pattern, FindEntry* entry, std::string* err) override;
  bool FindNext(FindState* search, FindEntry* entry, std::string* err) override;
  void FindClose(FindState* search) override { inner_.FindClose(search); }
  using Os::GetAttributes;
  bool GetAttributes(const char* path, uint32_t* attributes, std::string* err,
                     ErrorCode* code) override;
  using Os::GetStatus;
  bool GetStatus(const char* path, EntryStatus* status, std::string* err, ErrorCode* code) override;
  bool SetAttributes(const char* path, uint32_t attributes, std::string* err) override;
  using Os::GetEntryStatus;
  bool GetEntryStatus(const char* path, EntryStatus* status, std::string* err,
                      ErrorCode* code) override;
  bool SameFile(const char* a, const char* b) override { return inner_.SameFile(a, b); }
  bool ResolvePath(const char* path, PathTarget* target, std::string* err) override;
  bool RenameNoReplace(const char* from, const char* to, std::string* err) override;
  bool RenameOver(const char* from, const char* to, std::string* err) override;
  bool HardLink(const char* existing, const char* link, bool* unsupported,
                std::string* err) override;
  bool RemoveFile(const char* path, std::string* err) override;
  File* OpenRead(const char* path, std::string* err) override;
  File* CreateExclusive(const char* path, std::string* err) override;
  bool Read(File* file, void* buffer, size_t size, size_t* got, std::string* err) override;
  bool ReadAt(File* file, uint64_t offset, void* buffer, size_t size, size_t* got,
              std::string* err) override;
  bool Write(File* file, const void* data, size_t size, std::string* err) override;
  bool WriteAt(File* file, uint64_t offset, const void* data, size_t size,
               std::string* err) override;
  bool CopyPermissions(File* from, File* to, std::string* err) override;
  bool Flush(File* file, std::string* err) override;
  bool Close(File* file, std::string* err) override;
  bool ShortPath(const char* path, char* out, size_t out_size, std::string* err) override {
    return inner_.ShortPath(path, out, out_size, err);
  }
  bool ModulePath(char* out, size_t out_size, std::string* err) override {
    return inner_.ModulePath(out, out_size, err);
  }
  bool FullPath(const char* path, std::string* full, std::string* err) override;
  Process* StartProcess(const ProcessStart& start, std::string* err) override;
  bool WaitProcess(Process* process, int* exit_code, std::string* err) override;
  bool ReplaceRefusesReadOnly() const override { return inner_.ReplaceRefusesReadOnly(); }
  FolderLock* LockFolder(const char* folder, bool wait, bool* busy, std::string* err) override;
  void UnlockFolder(FolderLock* lock) override { inner_.UnlockFolder(lock); }

 private:
  // Counts the call; true when it is to fail, with err set as the system
  // would set it for `path`.
  bool Injected(CallKind kind, const char* path, std::string* err, ErrorCode* code = nullptr);

  Os& inner_;
  // Calls may come from several threads (the decoder writes and flushes on
  // threads of its own, the walk works on song folders side by side), and
  // the test may set and read the counts meanwhile: all of them under it.
  mutable std::mutex mutex_;
  std::array<int, static_cast<int>(CallKind::kCount)> counts_{};
  std::array<int, static_cast<int>(CallKind::kCount)> fail_nth_{};
  std::array<int, static_cast<int>(CallKind::kCount)> fail_from_{};
  int total_ = 0;
  std::array<int, 2> fail_any_{};
  int failures_ = 0;
  CallKind first_failed_ = CallKind::kCount;
  CallKind last_failed_ = CallKind::kCount;
  std::atomic<bool> refuse_links_{false};
};

// What `call` returns, made with `os` as the current Os.
template <typename Call>
auto Under(Os& os, Call&& call) -> decltype(call()) {
  ScopedOs scoped(os);
  return call();
}

// What `call` returns with its nth system call of any kind failing (1-based);
// *failed_any tells whether one did: a run past the last call fails none.
template <typename Call>
auto WithNthCallFailing(int n, bool* failed_any, Call&& call) -> decltype(call()) {
  FaultOs faults(SystemOs());
  faults.FailNthOfAny(n);
  auto result = Under(faults, call);
  *failed_any = faults.failures() > 0;
  return result;
}

}  // namespace os
