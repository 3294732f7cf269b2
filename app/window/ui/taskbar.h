// The window's taskbar button as a progress bar, where the system has one
// (ITaskbarList3); without it, nothing shows and nothing fails.
#pragma once

#include "app/window/ui/win32.h"

struct ITaskbarList3;

class TTaskbarProgress {
 public:
  TTaskbarProgress() = default;
  ~TTaskbarProgress();
  TTaskbarProgress(const TTaskbarProgress&) = delete;
  TTaskbarProgress& operator=(const TTaskbarProgress&) = delete;

  // `done` of `total`; with no total yet, a bar that only says "at work".
  void Show(HWND window, int done, int total);
  void Clear(HWND window);

 private:
  bool Ready();

  ITaskbarList3* list_ = nullptr;
  bool tried_ = false;
  bool shown_ = false;
  DWORD shown_at_ = 0;
};
