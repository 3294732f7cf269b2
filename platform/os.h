// The operating-system layer: every file, directory and process operation the
// tool makes goes through the one Os object returned by CurrentOs(). The real
// implementation lives in os_win32.cpp or os_posix.cpp; tests swap in a fault
// injector (fault_os.h) with ScopedOs.
//
// Paths are bytes in the platform's narrow encoding (Shift-JIS under code page
// 932 on Windows; whatever the file system holds on POSIX). Nothing converts them.
// Every failing call returns false (or null) and, when err is given, sets it to
// a one-line reason that names the call and the path (for a call on an open
// file the path it was opened under), with the system's own text of the error
// in the user's language. Here alone err may be null: a caller that only needs
// to know whether passes nullptr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

// Attribute bits with their Windows values, also used on POSIX.
enum : uint32_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
  // A symbolic link, junction or other reparse point: the entry itself, not
  // what it points to (on POSIX a symbolic link).
  kAttrReparsePoint = 0x400,
};

// The path separator (whether a final 0x5C is one is common/path.h's EndsInSeparator).
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// What a failed query's system error means to a caller that must tell
// "nothing there" from "could not be looked at" without a second call.
enum class ErrorCode {
  kNone,
  kNotFound,      // nothing at the path, or a folder of it is missing or no folder
  kAccessDenied,  // the system refused to let us look
  kOther,
};

// The code of a system error: errno on POSIX, GetLastError() on Windows.
ErrorCode CodeOfSystemError(unsigned long error);

struct FindEntry {
  std::string name;  // the long name, no folder
  uint32_t attributes = 0;
  // Set when the entry is listed but its attributes could not be read (they
  // are then 0); an entry gone between the listing and the query is not listed.
  std::string error;
};

// What GetStatus tells of one entry.
struct EntryStatus {
  uint32_t attributes = 0;
  uint64_t size = 0;
  bool regular_file = false;  // a plain file: no folder, device, pipe, socket or link
};

// What a path leads to, links followed.
struct PathTarget {
  bool exists = false;        // false: nothing there, or a link that leads nowhere
  bool regular_file = false;  // a plain file: no folder, device, pipe or socket
  // The file object: device and inode on POSIX, volume serial number and file
  // index on Windows.
  uint64_t volume = 0;
  uint64_t file = 0;
};

// The folder lock's file in a song folder, hidden (a leading dot; on Windows
// the hidden attribute too), and the name it is set aside under while it is
// removed. Their long and 8.3 names match no search of song, XA or WAV files
// nor of a temporary file. A run killed while it held the folder leaves the
// lock file, which the next run takes over.
constexpr char kFolderLockName[] = ".ksq-folder.lock";
constexpr char kFolderLockAsideName[] = ".ksq-folder.lock~";
inline bool IsFolderLockName(const std::string& name) {
  return name == kFolderLockName || name == kFolderLockAsideName;
}

struct FindState;   // one open directory search
struct File;        // one open file
struct Process;     // one started process
struct FolderLock;  // one held folder lock

// How the decoder is started: on Windows CreateProcessA gets the program as the
// application name and `command_line` verbatim; on POSIX `argv` is used (with
// argv[0] the program) and no shell is involved.
struct ProcessStart {
  const char* program = nullptr;
  const char* command_line = nullptr;  // Windows
  const char* const* argv = nullptr;   // POSIX, null-terminated
  const char* working_folder = nullptr;
  // Windows: the console window the program opens is shown and activated, and
  // the busy cursor shows while it starts. Otherwise the system's defaults.
  bool show_console_window = false;
  bool output_to_stderr = false;  // POSIX: the child's stdout goes to our stderr
};

class Os {
 public:
  virtual ~Os() = default;

  // Directory search over "folder<sep>wildcard". The wildcard ("*", "?")
  // matches names without regard to ASCII letter case. Returns null when
  // nothing matches (err left empty) or the search failed (err set).
  virtual FindState* FindFirst(const char* pattern, FindEntry* entry, std::string* err) = 0;
  // False at the end (err left empty) or on failure (err set).
  virtual bool FindNext(FindState* search, FindEntry* entry, std::string* err) = 0;
  virtual void FindClose(FindState* search) = 0;

  // The three queries set *code, where given, when they fail: a caller tells
  // a missing entry from a failed look by it. The forms without take nullptr.
  //
  // False when the path does not exist or cannot be queried.
  virtual bool GetAttributes(const char* path, uint32_t* attributes, std::string* err,
                             ErrorCode* code) = 0;
  bool GetAttributes(const char* path, uint32_t* attributes, std::string* err) {
    return GetAttributes(path, attributes, err, nullptr);
  }
  // Attributes, size and kind of the entry at `path` (links followed).
  virtual bool GetStatus(const char* path, EntryStatus* status, std::string* err,
                         ErrorCode* code) = 0;
  bool GetStatus(const char* path, EntryStatus* status, std::string* err) {
    return GetStatus(path, status, err, nullptr);
  }
  // Only the read-only bit is honoured on POSIX (it clears or sets write permission).
  virtual bool SetAttributes(const char* path, uint32_t attributes, std::string* err) = 0;
  // Attributes, size and kind of the entry itself: a link is not followed
  // (kAttrReparsePoint set, no regular file).
  virtual bool GetEntryStatus(const char* path, EntryStatus* status, std::string* err,
                              ErrorCode* code) = 0;
  bool GetEntryStatus(const char* path, EntryStatus* status, std::string* err) {
    return GetEntryStatus(path, status, err, nullptr);
  }
  // True when both entries are the same file object (hard links of one file);
  // links are not followed, so a link is never the file it names.
  virtual bool SameFile(const char* a, const char* b) = 0;
  // What `path` leads to through any links. A device is no regular file
  // however it is named (Windows answers NUL in every folder). False only when
  // that cannot be told; nothing at the path is `exists` false.
  virtual bool ResolvePath(const char* path, PathTarget* target, std::string* err) = 0;

  // Renames; fails when anything bears the new name already (a dangling link
  // too). Where the system can neither refuse to replace nor link (FUSE
  // without rename flags), the check and the rename are two steps: the caller
  // must be the only one of our runs at work in that folder.
  virtual bool RenameNoReplace(const char* from, const char* to, std::string* err) = 0;
  // Renames over an existing file atomically where the system can.
  virtual bool RenameOver(const char* from, const char* to, std::string* err) = 0;
  // A second name for an existing file; fails when the new name exists.
  // Sets *unsupported when the volume has no hard links.
  virtual bool HardLink(const char* existing, const char* link, bool* unsupported,
                        std::string* err) = 0;
  virtual bool RemoveFile(const char* path, std::string* err) = 0;

  // Opens a regular file (links followed) for reading. Anything else, a
  // folder, device, pipe or socket, is refused without blocking on it.
  virtual File* OpenRead(const char* path, std::string* err) = 0;
  // Creates a new file, open for writing and reading; fails when the name
  // exists already.
  virtual File* CreateExclusive(const char* path, std::string* err) = 0;
  // *got == 0 at the end of the file.
  virtual bool Read(File* file, void* buffer, size_t size, size_t* got, std::string* err) = 0;
  // Reads at a byte offset (a few header bytes of a large file); later Read
  // calls go on where they would have. *got < size only at the end of the file.
  virtual bool ReadAt(File* file, uint64_t offset, void* buffer, size_t size, size_t* got,
                      std::string* err) = 0;
  virtual bool Write(File* file, const void* data, size_t size, std::string* err) = 0;
  // Writes at a byte offset (a header filled in once the size is known); later
  // Write calls go on where they would have.
  virtual bool WriteAt(File* file, uint64_t offset, const void* data, size_t size,
                       std::string* err) = 0;
  // Gives the new file `to` the permission bits of the open file `from`, and
  // its owner and group as far as the run may set them (POSIX). Does nothing on
  // Windows, where a new song file keeps ordinary attributes.
  virtual bool CopyPermissions(File* from, File* to, std::string* err) = 0;
  // Writes through to the disk.
  virtual bool Flush(File* file, std::string* err) = 0;
  // Asks the system to start writing these bytes to the disk now, without
  // waiting, so that a later Flush has less left to do. A hint: where the
  // system has no such call it does nothing.
  virtual bool StartWriteBack(File* /*file*/, uint64_t /*offset*/, uint64_t /*size*/,
                              std::string* /*err*/) {
    return true;
  }
  // Always releases the file; false when the system reported a failure.
  virtual bool Close(File* file, std::string* err) = 0;

  // The short (8.3) form of a path; on POSIX the path itself.
  virtual bool ShortPath(const char* path, char* out, size_t out_size, std::string* err) = 0;
  // The full path of the running program's file.
  virtual bool ModulePath(char* out, size_t out_size, std::string* err) = 0;
  // `path` made absolute against the current folder, without resolving links.
  virtual bool FullPath(const char* path, std::string* full, std::string* err) = 0;

  // Starts a process; null when it could not be started. On Windows it ends
  // when this process ends, however that comes (a job object that kills on
  // close), as a decoder must not go on writing in a song folder whose lock
  // died with its run; on POSIX the decoder inherits the lock instead.
  virtual Process* StartProcess(const ProcessStart& start, std::string* err) = 0;
  // Waits for its end without a time-out and releases it; *exit_code is set
  // when the wait succeeded.
  virtual bool WaitProcess(Process* process, int* exit_code, std::string* err) = 0;

  // Windows cannot rename over a read-only file; the caller clears the bit first.
  virtual bool ReplaceRefusesReadOnly() const = 0;

  // Takes this process's lock on a folder, so that runs over one collection
  // take turns folder by folder, those of the Linux and the Windows build
  // alike, also over a network share: a byte-range lock on the folder's lock
  // file (kFolderLockName), which the next holder takes over once its holder
  // is gone and which UnlockFolder removes, together with a lock of this
  // system's own on the folder. Where no lock file can be made (read-only
  // media, a file system without byte-range locks) the system's own lock
  // alone is taken. The lock goes with the process however it ends. With
  // `wait` false a folder held by another run gives null with *busy set and
  // err empty; with `wait` true the call returns once the folder is free.
  // Both systems take it through the same steps (folder_lock.h); a fault
  // injector overrides them.
  virtual FolderLock* LockFolder(const char* folder, bool wait, bool* busy, std::string* err);
  virtual void UnlockFolder(FolderLock* lock);
};

// What a file was opened under, a search was made over and a process was
// started as: the reasons of calls on them name it.
const char* FilePath(const File* file);
const char* SearchPattern(const FindState* search);
const char* ProcessProgram(const Process* process);

// True when both paths lead to one file object through any links (hard or
// symbolic); false when either leads nowhere or cannot be resolved.
bool LeadToSameFile(const char* a, const char* b);

// The real implementation of this platform.
Os& SystemOs();
// What every caller uses; SystemOs() unless a test swapped it.
Os& CurrentOs();

// The program's command line exactly as the system handed it over, when the
// system keeps one as a single text (Windows: GetCommandLineA, which may lack
// the program's name and hold unquoted spaces). False on POSIX, where argv is
// all there is.
bool RawCommandLine(std::string* text);

// This process's id, for names no other running process uses.
unsigned long CurrentProcessId();

// The processors this process may run on (fewer than the machine has when
// its affinity was narrowed, as by taskset or start /affinity); at least 1.
unsigned AvailableProcessors();

// False, with a reason, when the command line holds a character that the ANSI
// code page cannot hold (Windows): the narrow command line would carry it as
// '?' or as a look-alike that names another file. Always true on POSIX.
bool CommandLineFitsCodePage(std::string* err);

// Swaps the current Os for the lifetime of the object (tests).
class ScopedOs {
 public:
  explicit ScopedOs(Os& replacement);
  ~ScopedOs();
  ScopedOs(const ScopedOs&) = delete;
  ScopedOs& operator=(const ScopedOs&) = delete;

 private:
  Os* previous_;
};

// An ASCII letter upper-cased, every other byte as it is: names compare that
// way wherever letter case does not count (WildcardMatch, the song files' names).
constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline std::string AsciiUpper(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

// Shift-JIS lead bytes: 0x81..0x9F and 0xE0..0xFC. The byte after one is its
// trail byte, never a separator, even where it is 0x5C.
constexpr bool IsShiftJisLeadByte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// ASCII-case-insensitive wildcard match of a whole name ("*" any run, "?" one
// byte); a final ".*" matches a name without a dot too, as on Windows.
bool WildcardMatch(const char* pattern, const char* name);

}  // namespace os
