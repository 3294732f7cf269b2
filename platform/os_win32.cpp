// Win32 implementation of the operating-system layer: the ANSI calls, so that
// every path is a Shift-JIS byte string under code page 932.
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/failed_call.h"
#include "platform/os.h"
#include "platform/windows_support.h"

namespace os {

// Carries out file, search, rename and process requests through Win32, turning failures into a
// text that names the call and its argument. A search, an open file and a started process each
// live in a small heap struct that pairs the handle with its name: FindFirst, OpenRead,
// CreateExclusive and StartProcess make them, and FindClose, Close and WaitProcess free them,
// after which the pointer is dead. The class that does the work has no fields, so lasting state
// sits in those structs and in one job handle shared by the started programs. Free functions at
// the end answer questions about this process and its command line.
struct FindState {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string pattern;  // for the reasons
};

// Made by OpenRead or CreateExclusive and owned by the caller until Close, which deletes it even
// when closing fails. The handle's file pointer is part of its state: Read and Write move it,
// while ReadAt and WriteAt put it back.
struct File {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string path;  // as opened, for the reasons
};

// Owned by the caller from StartProcess until WaitProcess, which deletes it whatever the outcome.
struct Process {
  HANDLE handle;
  std::string program;
};

// The short English names, where the system has no text for a code.
const char* EnglishErrorName(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return "file not found";
    case ERROR_PATH_NOT_FOUND:
      return "path not found";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_SHARING_VIOLATION:
      return "in use by another program";
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return "already exists";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "disk full";
    case ERROR_WRITE_FAULT:
      return "write fault";
    case ERROR_READ_FAULT:
      return "read fault";
    case ERROR_NOT_SUPPORTED:
      return "not supported";
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INSUFFICIENT_BUFFER:
      return "name too long";
    case ERROR_BAD_EXE_FORMAT:
      return "not a program";
    case ERROR_DIRECTORY:
      return "not a folder";
    case ERROR_INVALID_NAME:
      return "invalid name";
    // Null lets Win32ErrorText leave out the bracketed name and give the bare number.
    default:
      return nullptr;
  }
}

// A malformed name counts as not found, since no entry can bear it. Errors outside these two
// groups, a sharing violation among them, come back as kOther.
ErrorCode CodeOfSystemError(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ErrorCode::kNotFound;
    case ERROR_ACCESS_DENIED:
      return ErrorCode::kAccessDenied;
    default:
      return ErrorCode::kOther;
  }
}

std::string Win32ErrorText(unsigned long code) {
  // The system's own text in the user's language, in the ANSI code page.
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `text`, hence the
  // cast of a pointer to a pointer and the LocalFree below. IGNORE_INSERTS is needed because no
  // arguments are passed for placeholders such as %1 in a message.
  const DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n && text ? std::string(text, n) : "";
  if (text) LocalFree(text);
  // System messages end in a line break, which would split the text from the number appended next.
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  const std::string number = std::to_string(code);
  if (!message.empty()) return message + " (" + number + ")";
  const char* name = EnglishErrorName(code);
  // Reached when the system gave no text: code 32 becomes "error 32 (in use by another program)",
  // and a code without an English name just "error " and its number.
  return "error " + number + (name ? std::string(" (") + name + ")" : "");
}

std::string SystemErrorText(unsigned long error) { return Win32ErrorText(error); }

namespace {

// The search runs on wide names and gives them in the ANSI code page without
// best fit: the ANSI search would turn a character the code page lacks into a
// look-alike ("Ａ" into "A", "¥" into a backslash under 932), naming another
// file. Such a character becomes '?', so every later call on the name fails.
void Fill(const WIN32_FIND_DATAW& data, FindEntry* entry) {
  entry->attributes = data.dwFileAttributes;
  entry->name.clear();
  // The length leaves out the terminator, so the converted size does too and the name gets no
  // trailing null byte.
  const int length = static_cast<int>(wcslen(data.cFileName));
  if (length == 0) return;
  const bool utf8 = GetACP() == CP_UTF8;  // takes neither flag nor default
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  // The first call only measures; the second fills a string of exactly that size. If measuring
  // fails, the name stays empty.
  int n = WideCharToMultiByte(CP_ACP, flags, data.cFileName, length, nullptr, 0, nullptr, nullptr);
  entry->name.resize(static_cast<size_t>(n > 0 ? n : 0));
  if (n > 0)
    WideCharToMultiByte(CP_ACP, flags, data.cFileName, length, &entry->name[0], n,
                        utf8 ? nullptr : "?", nullptr);
}

// Converts from the ANSI code page, the reverse of Fill. The -1 makes the count include the
// terminator, which the last resize drops: "ab" gives n = 3, a buffer of three and a result of two
// characters. A failed conversion starts from one null character and so ends as an empty string.
std::wstring Wide(const char* text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
  out.resize(out.size() - 1);
  return out;
}

// FindFirstFileW reports no match with the first code and FindNextFileW reports the end with the
// second. Neither is a failure, so the callers leave the error text empty for them. A missing
// folder on the way, ERROR_PATH_NOT_FOUND, does count as a failure.
bool EndOfSearch(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES; }

// The job of every program this process starts: it kills them when its last
// handle closes, which is when this process ends. Null when the system gives
// none.
HANDLE ChildrenJob() {
  // Initialised once, at the first call, even if several threads arrive together. A null result is
  // kept as well, so creation is not tried again. The handle is deliberately left open: closing it
  // would kill the running children.
  static const HANDLE job = [] {
    HANDLE j = CreateJobObjectA(nullptr, nullptr);
    if (!j) return HANDLE(nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    std::memset(&limits, 0, sizeof limits);
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    // Without the limit the job would not end its programs, so a job that refuses it is given up.
    if (!SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(j);
      return HANDLE(nullptr);
    }
    return j;
  }();
  return job;
}

// The using declarations bring back the base overloads of the three query names, which the
// overrides below would otherwise hide.
class Win32Os final : public Os {
 public:
  using Os::GetAttributes;
  using Os::GetEntryStatus;
  using Os::GetStatus;

  // Null has two meanings, told apart by `err`: empty when nothing matched, filled when the search
  // failed. A non-null result already has its first match in `entry` and must be released with
  // FindClose.
  FindState* FindFirst(const char* pattern, FindEntry* entry, std::string* err) override {
    if (err) err->clear();
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(Wide(pattern).c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD code = GetLastError();
      if (!EndOfSearch(code)) Fail(err, "FindFirstFileW", pattern, code);
      return nullptr;
    }
    Fill(data, entry);
    return new FindState{h, pattern};
  }

  // False means the end when `err` is empty and a failure otherwise. Either way `entry` keeps its
  // previous content and the search stays open until FindClose.
  bool FindNext(FindState* s, FindEntry* entry, std::string* err) override {
    if (err) err->clear();
    WIN32_FIND_DATAW data;
    if (!FindNextFileW(s->handle, &data)) {
      DWORD code = GetLastError();
      if (!EndOfSearch(code)) Fail(err, "FindNextFileW", s->pattern.c_str(), code);
      return false;
    }
    Fill(data, entry);
    return true;
  }

  // Accepts null, so the result of a FindFirst without a match may be passed in. The leading ::
  // picks the Win32 function; the plain name would be this method.
  void FindClose(FindState* s) override {
    if (!s) return;
    ::FindClose(s->handle);
    delete s;
  }

  bool GetAttributes(const char* path, uint32_t* attributes, std::string* err,
                     ErrorCode* code) override {
    DWORD a = GetFileAttributesA(path);
    if (a == INVALID_FILE_ATTRIBUTES)
      return FailQuery(err, code, "GetFileAttributesA", path, GetLastError());
    *attributes = a;
    return true;
  }

  bool GetStatus(const char* path, EntryStatus* status, std::string* err,
                 ErrorCode* code) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
      return FailQuery(err, code, "GetFileAttributesExA", path, GetLastError());
    status->attributes = data.dwFileAttributes;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    status->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    status->regular_file =
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    return true;
  }

  bool GetEntryStatus(const char* path, EntryStatus* status, std::string* err,
                      ErrorCode* code) override {
    // GetFileAttributesExA describes a reparse point itself, not what it names.
    if (!GetStatus(path, status, err, code)) return false;
    // A link to a file lacks the directory bit, so GetStatus alone would have called it a regular
    // file.
    if (status->attributes & FILE_ATTRIBUTE_REPARSE_POINT) status->regular_file = false;
    return true;
  }

  bool SetAttributes(const char* path, uint32_t attributes, std::string* err) override {
    // The directory bit can't be set by this call, so it is dropped and attributes read from a
    // folder can be handed back unchanged. For a plain folder 0x10 leaves 0, which becomes
    // FILE_ATTRIBUTE_NORMAL, the API's value for no attributes; 0x11 leaves 0x01, read-only.
    DWORD a = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY);
    if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileAttributesA(path, a)) return Fail(err, "SetFileAttributesA", path, GetLastError());
    return true;
  }

  // A file index is unique only within its volume, so both must agree. Two hard links to one file
  // compare equal, while a link and its target do not, as IdentifyEntry opens the link itself.
  // False also covers an entry that could not be opened, so it does not prove that the two differ.
  bool SameFile(const char* a, const char* b) override {
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return IdentifyEntry(a, &ia) && IdentifyEntry(b, &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
  }

  // Follows links, unlike IdentifyEntry, because FILE_FLAG_OPEN_REPARSE_POINT is not given;
  // FILE_FLAG_BACKUP_SEMANTICS is what lets a folder open. A missing path is an answer and not an
  // error: true, with `exists` false.
  bool ResolvePath(const char* path, PathTarget* target, std::string* err) override {
    *target = PathTarget();
    // No access asked: a device opens too, without being used.
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
      return Fail(err, "CreateFileA", path, code);
    }
    target->exists = true;
    BY_HANDLE_FILE_INFORMATION info;
    // For a device or pipe, or when the query fails, `exists` is true and the other fields keep
    // their defaults. Callers must therefore not take volume and file as an identity without
    // regard to that.
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info)) {
      target->regular_file = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
      target->volume = info.dwVolumeSerialNumber;
      target->file = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    CloseHandle(h);
    return true;
  }

  // MoveFileA fails when `to` exists, and that check is part of the move itself, so no separate
  // test beforehand is needed.
  bool RenameNoReplace(const char* from, const char* to, std::string* err) override {
    if (!MoveFileA(from, to)) return Fail2(err, "MoveFileA", from, to, GetLastError());
    return true;
  }

  // Without MOVEFILE_COPY_ALLOWED a move of a file to another volume fails instead of turning into
  // a copy and delete. WRITE_THROUGH holds the return until the move has reached the disk.
  bool RenameOver(const char* from, const char* to, std::string* err) override {
    if (!MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return Fail2(err, "MoveFileExA", from, to, GetLastError());
    return true;
  }

  bool HardLink(const char* existing, const char* link, bool* unsupported,
                std::string* err) override {
    *unsupported = false;
    // The Win32 call takes the new name first, the reverse of this method's order.
    if (CreateHardLinkA(link, existing, nullptr)) return true;
    // Saved at once, since the code is used twice and a later call could change it. `unsupported`
    // separates a file system without hard links from other failures, such as a link name already
    // taken.
    DWORD code = GetLastError();
    *unsupported = (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION);
    return Fail2(err, "CreateHardLinkA", existing, link, code);
  }

  bool RemoveFile(const char* path, std::string* err) override {
    if (!DeleteFileA(path)) return Fail(err, "DeleteFileA", path, GetLastError());
    return true;
  }

  // Others may read the file meanwhile, but the share mode keeps them from opening it to write or
  // delete until Close.
  File* OpenRead(const char* path, std::string* err) override {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      Fail(err, "CreateFileA", path, GetLastError());
      return nullptr;
    }
    // A device or pipe name opens too; only files on a disk are read.
    if (GetFileType(h) != FILE_TYPE_DISK) {
      CloseHandle(h);
      if (err) *err = std::string("CreateFileA(") + path + "): not a file on a disk";
      return nullptr;
    }
    return new File{h, path};
  }

  // CREATE_NEW makes the test for an existing file and the creation one step, so an existing file
  // is never overwritten. The share mode of 0 keeps other opens out until Close.
  File* CreateExclusive(const char* path, std::string* err) override {
    // Readable too: the decoder compares what it wrote with a file already there.
    HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      Fail(err, "CreateFileA", path, GetLastError());
      return nullptr;
    }
    return new File{h, path};
  }

  // May deliver less than asked. At the end of the file it answers true with `*got` 0, which
  // ReadAt uses to stop.
  bool Read(File* f, void* buffer, size_t size, size_t* got, std::string* err) override {
    DWORD n = 0;
    if (!ReadFile(f->handle, buffer, static_cast<DWORD>(size), &n, nullptr))
      return Fail(err, "ReadFile", f->path.c_str(), GetLastError());
    *got = n;
    return true;
  }

  // Reads at `offset` and then restores the file pointer, so a run of plain Reads goes on
  // undisturbed. The pointer moves in between, so two threads must not use one File at the same
  // time. Reaching the end early is a success with `*got` below `size`.
  bool ReadAt(File* f, uint64_t offset, void* buffer, size_t size, size_t* got,
              std::string* err) override {
    LARGE_INTEGER zero{}, here{}, target{};
    target.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(f->handle, zero, &here, FILE_CURRENT) ||
        !SetFilePointerEx(f->handle, target, nullptr, FILE_BEGIN))
      return Fail(err, "SetFilePointerEx", f->path.c_str(), GetLastError());
    char* p = static_cast<char*>(buffer);
    *got = 0;
    bool ok = true;
    while (ok && *got < size) {
      size_t n = 0;
      ok = Read(f, p + *got, size - *got, &n, err);
      // Covers both the end of the file and a failed Read, which leaves n at 0.
      if (n == 0) break;
      *got += n;
    }
    // The pointer is put back after a failed read too, but `&& ok` keeps the first error from
    // being overwritten by a second one.
    if (!SetFilePointerEx(f->handle, here, nullptr, FILE_BEGIN) && ok)
      return Fail(err, "SetFilePointerEx", f->path.c_str(), GetLastError());
    return ok;
  }

  // Repeats until everything is written: with 10 bytes asked and 4 taken, the next turn starts 4
  // further with 6 to go. On failure part of the data may already be in the file.
  bool Write(File* f, const void* data, size_t size, std::string* err) override {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      DWORD n = 0;
      if (!WriteFile(f->handle, p, static_cast<DWORD>(size), &n, nullptr))
        return Fail(err, "WriteFile", f->path.c_str(), GetLastError());
      // A success that wrote nothing would repeat forever, so it is reported as a write fault.
      if (n == 0) return Fail(err, "WriteFile", f->path.c_str(), ERROR_WRITE_FAULT);
      p += n;
      size -= n;
    }
    return true;
  }

  // Same save, seek and restore as ReadAt, so the next plain Write continues where the last one
  // ended.
  bool WriteAt(File* f, uint64_t offset, const void* data, size_t size, std::string* err) override {
    LARGE_INTEGER zero{}, here{}, target{};
    target.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(f->handle, zero, &here, FILE_CURRENT) ||
        !SetFilePointerEx(f->handle, target, nullptr, FILE_BEGIN))
      return Fail(err, "SetFilePointerEx", f->path.c_str(), GetLastError());
    bool ok = Write(f, data, size, err);
    if (!SetFilePointerEx(f->handle, here, nullptr, FILE_BEGIN) && ok)
      return Fail(err, "SetFilePointerEx", f->path.c_str(), GetLastError());
    return ok;
  }

  bool CopyPermissions(File*, File*, std::string*) override { return true; }

  // The system flushes only handles opened for writing, so this suits files from CreateExclusive
  // and fails on those from OpenRead.
  bool Flush(File* f, std::string* err) override {
    if (!FlushFileBuffers(f->handle))
      return Fail(err, "FlushFileBuffers", f->path.c_str(), GetLastError());
    return true;
  }

  bool Close(File* f, std::string* err) override {
    BOOL ok = CloseHandle(f->handle);
    // The text needs f->path, so it must be built before the delete.
    if (!ok) Fail(err, "CloseHandle", f->path.c_str(), GetLastError());
    delete f;
    return ok != FALSE;
  }

  bool ShortPath(const char* path, char* out, size_t out_size, std::string* err) override {
    DWORD n = GetShortPathNameA(path, out, static_cast<DWORD>(out_size));
    if (n == 0) return Fail(err, "GetShortPathNameA", path, GetLastError());
    // On success the count leaves out the terminator; when the buffer is too small it is the size
    // needed, terminator included. With a buffer of 10, a 9-character path returns 9 and fits,
    // while a 10-character one returns 11. The path must exist, as short names are read from the
    // file system.
    if (n >= out_size) return Fail(err, "GetShortPathNameA", path, ERROR_FILENAME_EXCED_RANGE);
    return true;
  }

  bool ModulePath(char* out, size_t out_size, std::string* err) override {
    DWORD n = GetModuleFileNameA(nullptr, out, static_cast<DWORD>(out_size));
    if (n == 0) return Fail(err, "GetModuleFileNameA", "", GetLastError());
    // A path that does not fit is cut and the count equals the buffer size, so equality already
    // means failure.
    if (n >= out_size) return Fail(err, "GetModuleFileNameA", "", ERROR_INSUFFICIENT_BUFFER);
    return true;
  }

  // Works on the text and the current folder without checking that the path exists. MAX_PATH is
  // 260, so the longest result accepted has 259 characters.
  bool FullPath(const char* path, std::string* full, std::string* err) override {
    char buffer[MAX_PATH];
    DWORD n = GetFullPathNameA(path, MAX_PATH, buffer, nullptr);
    if (n == 0) return Fail(err, "GetFullPathNameA", path, GetLastError());
    if (n >= MAX_PATH) return Fail(err, "GetFullPathNameA", path, ERROR_FILENAME_EXCED_RANGE);
    full->assign(buffer, n);
    return true;
  }

  // Starts the program suspended, puts it in the job, then lets it run; in another order it could
  // start children of its own outside the job. The result must go to WaitProcess, which closes the
  // handle.
  Process* StartProcess(const ProcessStart& start, std::string* err) override {
    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    if (start.show_console_window) {
      si.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
      si.wShowWindow = SW_SHOW;
    }
    PROCESS_INFORMATION pi;
    std::memset(&pi, 0, sizeof pi);
    // CreateProcessA may write into the command line, so it gets a copy.
    std::string command_line = start.command_line ? start.command_line : "";
    const char* program = start.program ? start.program : "";
    if (!CreateProcessA(program, &command_line[0], nullptr, nullptr, FALSE,
                        NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED, nullptr, start.working_folder,
                        &si, &pi)) {
      Fail(err, "CreateProcessA", program, GetLastError());
      return nullptr;
    }
    // In the job before it runs. A system that refuses (one without nested
    // jobs, when we run in a job ourselves) runs the program as before.
    if (HANDLE job = ChildrenJob()) AssignProcessToJobObject(job, pi.hProcess);
    // ResumeThread answers with the earlier suspend count, or -1 on failure. The process would
    // then stay suspended for good, so it is ended here. The error code is read first because the
    // clean-up calls may replace it.
    if (ResumeThread(pi.hThread) == static_cast<DWORD>(-1)) {
      const DWORD error = GetLastError();
      TerminateProcess(pi.hProcess, 1);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
      Fail(err, "ResumeThread", program, error);
      return nullptr;
    }
    // Closing the handle does not stop the thread; only the process handle is needed for waiting.
    CloseHandle(pi.hThread);
    return new Process{pi.hProcess, program};
  }

  // Takes over `process` and deletes it before the wait, hence the copies of handle and name.
  // Waits without a time limit. `*exit_code` is set only on success, and a large code turns
  // negative: 0xC0000005 becomes -1073741819.
  bool WaitProcess(Process* process, int* exit_code, std::string* err) override {
    HANDLE h = process->handle;
    const std::string program = process->program;
    delete process;
    DWORD wait = WaitForSingleObject(h, INFINITE);
    DWORD code = 0;
    bool ok = wait == WAIT_OBJECT_0 && GetExitCodeProcess(h, &code);
    // Read before CloseHandle, which could change it; it has a meaning only when `ok` is false.
    DWORD error = GetLastError();
    CloseHandle(h);
    if (!ok) return Fail(err, "WaitForSingleObject", program.c_str(), error);
    *exit_code = static_cast<int>(code);
    return true;
  }

  // MoveFileExA, which RenameOver uses, denies access when the file to be replaced is read-only.
  bool ReplaceRefusesReadOnly() const override { return true; }
};

}  // namespace

// These three return pointers into the struct's own string, valid until the struct is deleted by
// Close, FindClose or WaitProcess.
const char* FilePath(const File* file) { return file->path.c_str(); }
const char* SearchPattern(const FindState* search) { return search->pattern.c_str(); }
const char* ProcessProgram(const Process* process) { return process->program.c_str(); }

bool RawCommandLine(std::string* text) {
  const char* line = GetCommandLineA();
  *text = line ? line : "";
  return true;
}

unsigned long CurrentProcessId() { return GetCurrentProcessId(); }

// Counts the processors this process may run on, which can be fewer than the machine has. `process
// &= process - 1` clears the lowest set bit, so the mask 1101 goes to 1100, 1000 and 0 and counts
// 3. If the mask is unavailable or empty, the system's number serves, and the answer is at least
// 1.
unsigned AvailableProcessors() {
  DWORD_PTR process = 0, system = 0;
  unsigned count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
    for (; process; process &= process - 1) ++count;
  if (count) return count;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1u;
}

// Tests the wide command line one character at a time and stops at the first that the code page
// lacks; `err` must not be null. UTF-8 returns early: it can hold every character, and the
// conversion below does not accept its flag and used-default pointer for that code page.
bool CommandLineFitsCodePage(std::string* err) {
  const UINT code_page = GetACP();
  const wchar_t* line = GetCommandLineW();
  if (!line || code_page == CP_UTF8) return true;
  for (const wchar_t* p = line; *p; ++p) {
    // A surrogate pair must be converted as a whole, since half of one is not a character. Looking
    // at p[1] stays within the string, because *p is not the terminator.
    const int units = (*p >= 0xD800 && *p < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) ? 2 : 1;
    char out[8];
    BOOL used_default = FALSE;
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, p, units, out, sizeof out, nullptr,
                                &used_default);
    if (n == 0 || used_default) {
      // Joins the pair into one code point for the message: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = U+1F600.
      unsigned long c = units == 2 ? 0x10000 + ((p[0] - 0xD800UL) << 10) + (p[1] - 0xDC00UL) : *p;
      char text[16];
      snprintf(text, sizeof text, "U+%04lX", c);
      *err = std::string("the command line holds a character that this system's code page ") +
             std::to_string(code_page) + " cannot hold (" + text +
             "), and a name with it would reach the program as another name; " +
             (code_page == 932 ? "rename it with characters of code page 932"
                               : "this program needs Windows 11 or later, or a Japanese system "
                                 "locale (code page 932)");
      return false;
    }
    // Skips the second half of a pair; the loop's own step passes the first.
    p += units - 1;
  }
  return true;
}

// Built at the first call, so it can be used during the start-up of other static objects too.
Os& SystemOs() {
  static Win32Os instance;
  return instance;
}

}  // namespace os
