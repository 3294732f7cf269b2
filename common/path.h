// Path buffers: a path of at most 259 bytes and its terminating zero, in the
// platform's narrow encoding, built by copying and joining. Nothing here cuts a
// path short: an operation that would not fit fails and leaves the buffer as
// it was.
#pragma once

#include <cstddef>
#include <string>

#include "platform/os.h"

constexpr size_t kPathBufferSize = 260;

using os::IsShiftJisLeadByte;

class PathBuffer {
 public:
  PathBuffer() { text_[0] = '\0'; }

  // False (buffer unchanged) when `path` has more than 259 bytes.
  [[nodiscard]] bool Assign(const char* path);
  // False (buffer unchanged) when the result would not fit.
  [[nodiscard]] bool Append(const char* text);

  const char* c_str() const { return text_; }
  char* data() { return text_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // After writing into data() directly.
  void Resync();

 private:
  char text_[kPathBufferSize];
  size_t size_ = 0;
};

// Whether a path already ends in `separator` by the joining rule: its last byte
// is the separator, and for a backslash the byte before it is no Shift-JIS lead
// byte (else that 0x5C is the second half of a double-byte character). Only
// that one byte is looked at.
bool EndsInSeparator(const char* path, size_t size, char separator);

// The length of `path` up to and including its last separator, or 0 when it
// has none. For a backslash the path is read from its start, so that the
// second half of a double-byte character is never taken for a separator.
size_t FolderPrefixLength(const char* path, char separator);

// The same for a path as the system takes it from a user (a command line's):
// with the backslash, '/' and a drive's ':' end the folder part too.
size_t GivenPathFolderPrefixLength(const char* path, char separator);

// Whether the system resolves `path` from the working folder: it starts from
// no root ('/', on Windows also '\\' or a drive's "X:\\"). A drive with no
// root after it ("C:a") counts as relative: it is read from that drive's
// working folder.
bool IsRelativePath(const char* path, char separator);

// Appends the separator (unless the path ends in one) and `name`. The path is
// not empty. False, and the buffer unchanged, when the result would not fit.
[[nodiscard]] bool JoinPathWith(PathBuffer& path, const char* name, char separator);

// JoinPathWith with the platform's separator ('\\' on Windows, '/' on POSIX).
[[nodiscard]] inline bool JoinPath(PathBuffer& path, const char* name) {
  return JoinPathWith(path, name, os::kSeparator);
}

// The same join as text, whatever its length: the path a note names, or one
// the system is asked about though no path buffer holds it.
std::string JoinedPathText(const std::string& folder, const std::string& name);
