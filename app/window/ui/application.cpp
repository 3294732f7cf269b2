/*
 * Holds the program's single application object: it makes a hidden window, pumps messages until
 * Terminate or WM_QUIT ends the loop, and shows the exceptions handed to it. Run offers a key
 * first to the form's shortcuts, then a message to dialog navigation, and only then to the window
 * procedures. The terminated_ flag joins Terminate to Run, whichever comes first. Initialize has
 * to run before message boxes can have the hidden window as their owner.
 */
#include "app/window/ui/application.h"

#include "app/window/ui/exception.h"

namespace {
TApplication g_application;
const char kApplicationClass[] = "TApplication";
}  // namespace

TApplication* Application = &g_application;

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication() {
  if (handle_) DestroyWindow(handle_);
}

void TApplication::Initialize() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance;
  wc.lpszClassName = kApplicationClass;
  wc.hIcon = LoadIconA(instance, "MAINICON");
  if (!RegisterClassExA(&wc)) {
    throw Exception("Cannot register the application window (" +
                    os::Win32ErrorText(GetLastError()) + ")");
  }
  // Never shown: it only owns the application's message boxes.
  handle_ = CreateWindowExA(0, kApplicationClass, title_.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                            nullptr, instance, nullptr);
  if (!handle_) {
    throw Exception("Cannot create the application window (" + os::Win32ErrorText(GetLastError()) +
                    ")");
  }
}

void TApplication::SetTitle(const std::string& title) {
  title_ = title;
  // Before Initialize there is no window; the stored title is then used when it is created.
  if (handle_) SetWindowTextA(handle_, title_.c_str());
}

void TApplication::Run() {
  if (terminated_ || !main_form_ || !main_form_->Handle()) return;
  main_form_->Show();
  MSG msg;
  while (!terminated_ && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    HWND form = main_form_->Handle();
    // Shortcuts go first, since IsDialogMessageA would otherwise take keys such as Tab or Enter. A
    // handled one is not dispatched.
    if (form && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
        (msg.hwnd == form || IsChild(form, msg.hwnd)) && main_form_->IsShortCut(msg))
      continue;
    // Tab moves between the form's controls.
    if (form && IsDialogMessageA(form, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  terminated_ = true;
}

void TApplication::Terminate() {
  // Worked out before the flag is set, so that a second call posts nothing. A WM_QUIT posted with
  // no loop running would stay queued and end the next modal dialog.
  bool running = !terminated_ && main_form_ && IsWindowVisible(main_form_->Handle());
  terminated_ = true;
  if (running) PostQuitMessage(0);
}

int TApplication::MessageBox(const char* text, const char* caption, UINT flags) {
  return ::MessageBoxA(handle_, text, caption, flags);
}

void TApplication::ShowException(const std::exception& e) {
  std::string text = e.what();
  text += '.';
  MessageBox(text.c_str(), title_.c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::HandleException() {
  try {
    // Rethrows the exception being handled to sort it by type; with none in flight this ends the
    // program.
    throw;
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowException(e);
  } catch (...) {
    ShowException(Exception("Unknown exception"));
  }
}
