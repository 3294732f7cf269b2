/*
 * Gives tests their file helpers on Windows through the ANSI Win32 calls: temporary folders,
 * listing, attributes, times and the environment. TempDir creates a folder in its constructor and
 * passes its path to RemoveTree in its destructor. TempDir and MakeFolder throw when a folder
 * can't be made, while removal and attribute changes report nothing. Symbolic links are refused
 * with an exception, and permissions read as 0.
 */
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "tests/support/test_fs.h"

namespace testfs {

TempDir::TempDir() : TempDir("") {}

TempDir::TempDir(const std::string& wanted) {
  char base[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, base);
  if (n == 0 || n >= MAX_PATH) throw std::runtime_error("GetTempPathA failed");
  // A wanted folder that is empty, too long for the buffer or not a folder is passed over, and the
  // system's temporary folder stays in base.
  if (!wanted.empty() && wanted.size() < MAX_PATH && IsFolder(wanted))
    std::snprintf(base, sizeof base, "%s", wanted.c_str());
  // Shared by all TempDirs of the process, so their names differ; the process id keeps parallel
  // runs apart.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string p = Join(
        base, "ksqtest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter));
    // Creation fails on a name that already exists, so success means the folder is new; otherwise
    // the next number is tried.
    if (CreateDirectoryA(p.c_str(), nullptr)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() { RemoveTree(path_); }

void MakeFolder(const std::string& path) {
  if (!CreateDirectoryA(path.c_str(), nullptr)) throw std::runtime_error("cannot make " + path);
}

void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(Join(path, "*").c_str(), &data);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = data.cFileName;
      // In a do-while, continue still evaluates the condition, so the search moves on.
      if (name == "." || name == "..") continue;
      std::string child = Join(path, name);
      // DeleteFileA refuses a read-only file, so the attributes are cleared first; the folder test
      // below uses those the search returned.
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(child);
      else
        DeleteFileA(child.c_str());
    } while (FindNextFileA(h, &data));
    // An open search handle would keep the folder in use and RemoveDirectoryA from removing it.
    FindClose(h);
  }
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryA(path.c_str());
}

std::vector<std::string> List(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(Join(folder, "*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = data.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(h, &data));
  FindClose(h);
  // The search order depends on the file system; sorting makes results comparable.
  std::sort(names.begin(), names.end());
  return names;
}

void SetReadOnly(const std::string& path, bool read_only) {
  DWORD a = GetFileAttributesA(path.c_str());
  a = read_only ? (a | FILE_ATTRIBUTE_READONLY) : (a & ~FILE_ATTRIBUTE_READONLY);
  // Clearing the last attribute leaves 0, and "no attributes" is spelled FILE_ATTRIBUTE_NORMAL.
  SetFileAttributesA(path.c_str(), a ? a : FILE_ATTRIBUTE_NORMAL);
}

void SetHidden(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  // FILE_ATTRIBUTE_NORMAL is valid only alone, so it goes before another bit is added.
  SetFileAttributesA(path.c_str(), (a & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_HIDDEN);
}

long long ModifiedTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // In 100-nanosecond units; -1 when the attributes can't be read.
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

std::string ProgramFolder() {
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  std::string p(buf, n);
  return p.substr(0, p.rfind('\\'));
}

void SetEnv(const char* name, const char* value) { SetEnvironmentVariableA(name, value); }

// Under Wine the Unix user decides what a read-only file allows; the runner
// script tells who that is.
bool RunningAsRoot() {
  char buf[16];
  // n is 0 for an unset variable and the needed size for a value that doesn't fit, so buf is read
  // only when it was filled.
  DWORD n = GetEnvironmentVariableA("KSQ_UNIX_UID", buf, sizeof buf);
  return n > 0 && n < sizeof buf && std::string(buf) == "0";
}

Kind KindOf(const std::string& path) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return Kind::kMissing;
  // Tested before the folder bit, since a link to a folder carries both.
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return Kind::kLink;
  return (a & FILE_ATTRIBUTE_DIRECTORY) ? Kind::kFolder : Kind::kFile;
}

std::string LinkTarget(const std::string&) { return ""; }

void MakeLink(const std::string&, const std::string& link) {
  throw std::runtime_error("no symbolic links made here: " + link);
}

unsigned Permissions(const std::string&) { return 0; }

}  // namespace testfs
