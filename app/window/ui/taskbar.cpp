#include "app/window/ui/taskbar.h"

// clang-format off
#include <objbase.h>
#include <shobjidl.h>
// clang-format on

TTaskbarProgress::~TTaskbarProgress() {
  if (list_) list_->Release();
}

bool TTaskbarProgress::Ready() {
  if (!tried_) {
    tried_ = true;
    // The window's thread: COM in an apartment of its own (already there is fine).
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    void* list = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITaskbarList3, &list))) {
      list_ = static_cast<ITaskbarList3*>(list);
      if (FAILED(list_->HrInit())) {
        list_->Release();
        list_ = nullptr;
      }
    }
  }
  return list_ != nullptr;
}

void TTaskbarProgress::Show(HWND window, int done, int total) {
  if (!Ready()) return;
  // A few times a second is all the button shows.
  const DWORD now = GetTickCount();
  if (shown_ && now - shown_at_ < 200) return;
  shown_ = true;
  shown_at_ = now;
  if (total <= 0) {
    list_->SetProgressState(window, TBPF_INDETERMINATE);
    return;
  }
  list_->SetProgressState(window, TBPF_NORMAL);
  list_->SetProgressValue(window, static_cast<ULONGLONG>(done), static_cast<ULONGLONG>(total));
}

void TTaskbarProgress::Clear(HWND window) {
  shown_ = false;
  if (list_) list_->SetProgressState(window, TBPF_NOPROGRESS);
}
