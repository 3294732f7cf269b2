/*
 * Builds paths in a fixed buffer and finds where their folder part ends. PathBuffer keeps size_
 * equal to the length of its zero-terminated text, and the operations that add text check the full
 * length before they write. The separator is a parameter in most functions, so the rules for both
 * platforms can run on either.
 */
#include "common/path.h"

#include <cstring>

bool PathBuffer::Assign(const char* path) {
  size_t n = std::strlen(path);
  if (n >= kPathBufferSize) return false;
  std::memcpy(text_, path, n + 1);
  size_ = n;
  return true;
}

bool PathBuffer::Append(const char* text) {
  size_t n = std::strlen(text);
  if (size_ + n >= kPathBufferSize) return false;
  std::memcpy(text_ + size_, text, n + 1);
  size_ += n;
  return true;
}

void PathBuffer::Resync() {
  // Code that filled data() may have left no terminator; this one keeps strlen inside the buffer.
  text_[kPathBufferSize - 1] = '\0';
  size_ = std::strlen(text_);
}

bool EndsInSeparator(const char* path, size_t size, char separator) {
  if (size == 0 || path[size - 1] != separator) return false;
  if (separator != '\\' || size < 2) return true;
  return !IsShiftJisLeadByte(static_cast<unsigned char>(path[size - 2]));
}

namespace {

// The length up to and including the last of `separators` (none of them a
// lead byte); with `double_byte` no trail byte is taken for one.
size_t PrefixLength(const char* path, const char* separators, bool double_byte) {
  size_t prefix = 0;
  // Reading from the start keeps characters whole: in the bytes C : 5C 95 5C 5C k, the 5C at index
  // 4 is skipped as a trail byte and the one at index 5 gives 6. A lead byte at the very end skips
  // nothing, or the loop would step past the terminator.
  for (size_t i = 0; path[i] != '\0'; ++i) {
    if (std::strchr(separators, path[i])) {
      prefix = i + 1;
    } else if (double_byte && IsShiftJisLeadByte(static_cast<unsigned char>(path[i])) &&
               path[i + 1] != '\0') {
      ++i;  // its trail byte
    }
  }
  return prefix;
}

}  // namespace

size_t FolderPrefixLength(const char* path, char separator) {
  const char separators[] = {separator, '\0'};
  return PrefixLength(path, separators, separator == '\\');
}

size_t GivenPathFolderPrefixLength(const char* path, char separator) {
  if (separator == '\\') return PrefixLength(path, "\\/:", true);
  return FolderPrefixLength(path, separator);
}

bool IsRelativePath(const char* path, char separator) {
  const auto root = [&](char c) { return c == separator || (separator == '\\' && c == '/'); };
  if (root(path[0])) return false;
  if (separator != '\\') return true;
  // The tests run left to right and stop at the first failure, so a short path is never read past
  // its zero. An empty path counts as relative.
  const bool drive = ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':';
  return !(drive && root(path[2]));
}

bool JoinPathWith(PathBuffer& path, const char* name, char separator) {
  bool add_separator = !EndsInSeparator(path.c_str(), path.size(), separator);
  size_t total = path.size() + (add_separator ? 1 : 0) + std::strlen(name);
  // Checked for separator and name together, so a name that does not fit leaves no stray separator
  // behind, and neither Append below can fail. With 250 bytes in the path, a name of 8 fits (259)
  // and one of 9 does not.
  if (total >= kPathBufferSize) return false;
  if (add_separator) {
    const char sep[2] = {separator, '\0'};
    (void)path.Append(sep);
  }
  (void)path.Append(name);
  return true;
}

std::string JoinedPathText(const std::string& folder, const std::string& name) {
  std::string text = folder;
  if (!EndsInSeparator(text.c_str(), text.size(), os::kSeparator)) text += os::kSeparator;
  return text + name;
}
