// The window's entry: the application, its main form and the message loop.
// Command-line arguments are ignored.
#include <cwchar>
#include <exception>

#include "app/Unit1.h"
#include "app/ui/application.h"
#include "app/ui/win32.h"
#include "app/window_version.h"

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

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (RefuseOtherCodePage()) return 1;
  try {
    Application->Initialize();
    Application->SetTitle(KSQ_TITLE_TEXT);
    Application->CreateForm(Form1);
    Application->Run();
  } catch (const std::exception& e) {
    Application->ShowException(e);
  }
  return 0;
}
