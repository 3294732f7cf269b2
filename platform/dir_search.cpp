#include "platform/dir_search.h"

#include <cstring>

namespace os {
namespace {

// Where the last part of a search pattern starts: after its last separator
// (on Windows also '/' and a drive's ':'; a Shift-JIS trail byte is none).
const char* LastPart(const char* pattern) {
  const char* separators = kSeparator == '\\' ? "\\/:" : "/";
  const char* part = pattern;
  for (const char* p = pattern; *p; ++p) {
    if (std::strchr(separators, *p)) {
      part = p + 1;
    } else if (kSeparator == '\\' && IsShiftJisLeadByte(static_cast<unsigned char>(*p)) && p[1]) {
      ++p;
    }
  }
  return part;
}

}  // namespace

bool DirSearch::Wanted() const {
  constexpr uint32_t kFiltered = kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory;
  if ((entry_.attributes & kFiltered & ~mask_) != 0) return false;
  return wildcard_.empty() || WildcardMatch(wildcard_.c_str(), entry_.name.c_str());
}

bool DirSearch::First(const char* pattern, uint32_t mask, std::string* err) {
  Close();
  mask_ = mask;
  wildcard_ = LastPart(pattern);
  if (wildcard_.find_first_of("*?") == std::string::npos) wildcard_.clear();
  state_ = CurrentOs().FindFirst(pattern, &entry_, err);
  if (!state_) return false;
  if (Wanted()) return true;
  return Next(err);
}

bool DirSearch::Next(std::string* err) {
  if (!state_) return false;
  while (CurrentOs().FindNext(state_, &entry_, err)) {
    if (Wanted()) return true;
  }
  return false;
}

void DirSearch::Close() {
  if (state_) CurrentOs().FindClose(state_);
  state_ = nullptr;
}

}  // namespace os
