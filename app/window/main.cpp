// The window's entry: the application, its main form and the message loop.
// Folders given on the command line (dropped on the program's icon, sent to
// it, named in a shortcut) are walked as a drop of them.
#include <cwchar>
#include <exception>
#include <string>
#include <vector>

#include "app/window/Unit1.h"
#include "app/window/ui/application.h"
#include "app/window/ui/win32.h"
#include "app/window/window_version.h"
#include "common/path.h"

namespace {

// The window's texts, its Shift-JIS names and every ANSI call expect code page
// 932. The manifest asks for it; a system that ignores the request (Windows 10
// without a Japanese system locale) gets a message it can read and no window.
bool RefuseOtherCodePage() {
  if (GetACP() == 932) return false;
  wchar_t text[600];
  _snwprintf(text, 600,
             L"このプログラムには Windows 11 以降か、日本語のシステム ロケールが必要です"
             L"（このシステムのコード ページは %u です）。\n\n"
             L"This program needs Windows 11 or later, or a Japanese system locale "
             L"(this system gives it code page %u).",
             GetACP(), GetACP());
  text[599] = L'\0';
  MessageBoxW(nullptr, text, L"KSQ(withXA)toKSQ(withWAV)", MB_OK | MB_ICONSTOP);
  return true;
}

// The arguments as the drop would give them: full paths in the code page; one
// the code page cannot spell, or too long for a path, comes without a name.
std::vector<DroppedItem> CommandLineItems() {
  std::vector<DroppedItem> items;
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args) return items;
  for (int i = 1; i < count; ++i) {
    DroppedItem item;
    wchar_t full[kPathBufferSize];
    DWORD length = GetFullPathNameW(args[i], kPathBufferSize, full, nullptr);
    char path[kPathBufferSize * 2];
    BOOL lossy = FALSE;
    int bytes = length > 0 && length < kPathBufferSize
                    ? WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, full, -1, path, sizeof path,
                                          nullptr, &lossy)
                    : 0;
    if (bytes > 0 && !lossy && static_cast<size_t>(bytes) <= kPathBufferSize) {
      item.has_name = true;
      item.path = path;
    }
    items.push_back(item);
  }
  LocalFree(args);
  return items;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (RefuseOtherCodePage()) return 1;
  try {
    Application->Initialize();
    Application->SetTitle(KSQ_TITLE_TEXT);
    Application->CreateForm(Form1);
    if (!Application->Terminated()) Form1->DropWhenShown(CommandLineItems());
    Application->Run();
  } catch (const std::exception& e) {
    Application->ShowException(e);
  }
  return 0;
}
