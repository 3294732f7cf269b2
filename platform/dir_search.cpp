#include "platform/dir_search.h"

namespace os {

bool DirSearch::Wanted() const {
  constexpr uint32_t kFiltered = kAttrHidden | kAttrSystem | kAttrVolume | kAttrDirectory;
  return (entry_.attributes & kFiltered & ~mask_) == 0;
}

bool DirSearch::First(const char* pattern, uint32_t mask, std::string* err) {
  Close();
  mask_ = mask;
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
