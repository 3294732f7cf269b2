/*
 * Carries out the system-specific helpers with POSIX calls. A TempDir makes its folder when
 * constructed and hands it to RemoveTree when destroyed. KindOf, LinkTarget and Permissions look
 * at the entry itself, while SetReadOnly and ModifiedTime follow a link to its target.
 */
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/support/test_fs.h"

namespace testfs {

TempDir::TempDir() : TempDir("") {}

TempDir::TempDir(const std::string& base) {
  const char* system = std::getenv("TMPDIR");
  // A base that is empty, no folder or not writable is passed over without an error. An empty
  // TMPDIR counts as unset.
  std::string folder = !base.empty() && IsFolder(base) && access(base.c_str(), W_OK) == 0
                           ? base
                           : std::string(system && *system ? system : "/tmp");
  std::string tmpl = folder + "/ksqtest-XXXXXX";
  // mkdtemp writes the final name over the X characters, so it needs the string's own buffer.
  if (!mkdtemp(&tmpl[0])) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() { RemoveTree(path_); }

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0) throw std::runtime_error("cannot make " + path);
}

void RemoveTree(const std::string& path) {
  // Read-only folders would stop the removal.
  nftw(
      path.c_str(),
      [](const char* p, const struct stat* st, int type, FTW*) {
        // Removing an entry needs write permission on its folder, so the owner's rights are
        // restored in a walk of their own first.
        if (type == FTW_D) chmod(p, st->st_mode | 0700);
        return 0;
      },
      16, FTW_PHYS);
  // FTW_DEPTH visits the contents before their folder, as remove takes only empty folders.
  // FTW_PHYS removes links themselves and leaves their targets alone.
  nftw(
      path.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> List(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  // A folder that cannot be opened looks the same as an empty one.
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

void SetReadOnly(const std::string& path, bool read_only) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  // Setting and clearing are not exact opposites: 0664 becomes 0444 and then 0644, as only the
  // owner gets write permission back.
  mode_t m = read_only ? (st.st_mode & ~0222) : (st.st_mode | 0200);
  chmod(path.c_str(), m & 07777);
}

void SetHidden(const std::string&) {}

long long ModifiedTime(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  // In nanoseconds: 2 s and 5 ns give 2000000005.
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

std::string ProgramFolder() {
  char buf[4096];
  // readlink adds no terminating zero, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = 0;
  std::string p = buf;
  return p.substr(0, p.rfind('/'));
}

void SetEnv(const char* name, const char* value) { setenv(name, value, 1); }

bool RunningAsRoot() { return geteuid() == 0; }

Kind KindOf(const std::string& path) {
  struct stat st;
  // Any failure of lstat counts as missing, but a link whose target is gone is still a link.
  if (lstat(path.c_str(), &st) != 0) return Kind::kMissing;
  if (S_ISLNK(st.st_mode)) return Kind::kLink;
  if (S_ISDIR(st.st_mode)) return Kind::kFolder;
  return S_ISREG(st.st_mode) ? Kind::kFile : Kind::kOther;
}

std::string LinkTarget(const std::string& path) {
  char buf[4096];
  ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

void MakeLink(const std::string& target, const std::string& link) {
  if (symlink(target.c_str(), link.c_str()) != 0) throw std::runtime_error("cannot link " + link);
}

unsigned Permissions(const std::string& path) {
  struct stat st;
  // The mask drops the file type and keeps the set-id and sticky bits. A failed lstat also gives
  // 0.
  return lstat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0;
}

}  // namespace testfs
