/*
 * Holds the helpers that need no system-specific code here: whole-file access through stdio, and
 * questions passed on to os::SystemOs(). Creating, opening or linking throws on failure, while
 * Exists and IsFolder answer false.
 */
#include <cstdio>
#include <stdexcept>

#include "common/path.h"
#include "platform/os.h"
#include "tests/support/test_fs.h"

namespace testfs {

std::string Join(const std::string& folder, const std::string& name) {
  // A folder such as "/" already ends in the separator and gets no second one.
  if (EndsInSeparator(folder.c_str(), folder.size(), os::kSeparator)) return folder + name;
  return folder + os::kSeparator + name;
}

std::string TempDir::operator/(const std::string& name) const { return Join(path_, name); }

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  size_t n = std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Closed before the count is checked, so the throw leaves no open file behind.
  std::fclose(f);
  if (n != bytes.size()) throw std::runtime_error("cannot write " + path);
}

std::string ReadBytes(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot open " + path);
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

bool Exists(const std::string& path) {
  uint32_t a;
  return os::SystemOs().GetAttributes(path.c_str(), &a, nullptr);
}

bool IsFolder(const std::string& path) {
  uint32_t a;
  // The attributes are looked at only after the call succeeded, since a is not initialized.
  return os::SystemOs().GetAttributes(path.c_str(), &a, nullptr) && (a & os::kAttrDirectory);
}

void MakeHardLink(const std::string& existing, const std::string& link) {
  bool unsupported = false;
  std::string err;
  // A system without hard links is treated like any other failure: the test gets an exception.
  if (!os::SystemOs().HardLink(existing.c_str(), link.c_str(), &unsupported, &err))
    throw std::runtime_error("cannot link " + link + ": " + err);
}

}  // namespace testfs
