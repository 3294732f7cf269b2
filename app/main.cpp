// The window's entry: the application, its main form and the message loop.
// Command-line arguments are ignored.
#include <exception>

#include "app/Unit1.h"
#include "app/ui/application.h"
#include "app/ui/win32.h"
#include "app/window_version.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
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
