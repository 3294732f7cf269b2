// File helpers for tests: a scratch folder per test and whole-file reads and
// writes, on the platform's own calls (so Shift-JIS names work under Wine).
#pragma once

#include <string>
#include <vector>

namespace testfs {

// A new empty folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TempDir {
 public:
  TempDir();
  // The same under `base` when that is a folder (a memory-backed one makes the
  // flushes of many runs cheap); else under the system's temporary folder.
  explicit TempDir(const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() joined with a relative name.
  std::string operator/(const std::string& name) const;

 private:
  std::string path_;
};

std::string Join(const std::string& folder, const std::string& name);
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
bool Exists(const std::string& path);
bool IsFolder(const std::string& path);
void MakeFolder(const std::string& path);
void RemoveTree(const std::string& path);
// Names in a folder, sorted, without "." and "..".
std::vector<std::string> List(const std::string& folder);
void SetReadOnly(const std::string& path, bool read_only);
void SetHidden(const std::string& path);  // Windows attribute; POSIX names need a dot
// The modification time in the system's unit.
long long ModifiedTime(const std::string& path);
// The folder of the running test program.
std::string ProgramFolder();
// Sets an environment variable for this process and its children.
void SetEnv(const char* name, const char* value);
bool RunningAsRoot();

// What an entry itself is: a link is not followed.
enum class Kind { kMissing, kFile, kFolder, kLink, kOther };
Kind KindOf(const std::string& path);
// Where a symbolic link points ("" for any other entry; always "" on Windows).
std::string LinkTarget(const std::string& path);
// A symbolic link at `link` to `target` (POSIX).
void MakeLink(const std::string& target, const std::string& link);
// A second name `link` of the file `existing` (a hard link), on both systems.
void MakeHardLink(const std::string& existing, const std::string& link);
// The permission bits (POSIX; 0 on Windows).
unsigned Permissions(const std::string& path);

}  // namespace testfs
