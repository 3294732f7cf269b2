/*
 * Shows a text in a modal dialog sized to fit it. ShowMessage chooses the dpi, font and owner,
 * then passes a DialogState on its own stack to DialogBoxIndirectParamA, which does not return
 * until the dialog has ended, so the state stays valid throughout. DialogProc gets it back at
 * WM_INITDIALOG and calls Layout, which measures the text, makes the label and button and centres
 * the dialog. Once it is closed, ShowMessage deletes the font.
 */
#include "app/window/ui/dialogs.h"

#include <algorithm>

#include "app/window/ui/application.h"
#include "app/window/ui/win32.h"

namespace {

constexpr int kMargin96 = 16;
constexpr int kButtonWidth96 = 75;
constexpr int kButtonHeight96 = 25;
constexpr int kMinTextWidth96 = 160;

struct DialogState {
  const std::string* text;
  HFONT font;
  int dpi;
};

// The sizes above are pixels at 96 dpi.
int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// A negative height asks for the height of the characters rather than of the cell: -12 at 96 dpi,
// -18 at 144. The caller deletes the font.
HFONT MessageFont(int dpi) {
  // The font of the window's own texts, so that Japanese renders alike.
  return CreateFontA(MulDiv(-12, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                     SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, "ＭＳ Ｐゴシック");
}

// The width the caption needs beside the close button.
int CaptionWidth(HWND dialog, const std::string& caption) {
  NONCLIENTMETRICSA metrics = {};
  metrics.cbSize = sizeof metrics;
  // On failure the 0 drops out of the max in Layout, and the text alone decides the width.
  if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return 0;
  HFONT font = CreateFontIndirectA(&metrics.lfCaptionFont);
  HDC dc = GetDC(dialog);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r = {0, 0, 0, 0};
  DrawTextA(dc, caption.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  DeleteObject(font);
  return r.right + 2 * GetSystemMetrics(SM_CXSIZE) + kMargin96;
}

void Layout(HWND dialog, DialogState* state) {
  const int dpi = state->dpi;
  const int kMargin = MulDiv(kMargin96, dpi, 96), kButtonWidth = MulDiv(kButtonWidth96, dpi, 96),
            kButtonHeight = MulDiv(kButtonHeight96, dpi, 96),
            kMinTextWidth = MulDiv(kMinTextWidth96, dpi, 96);
  HDC dc = GetDC(dialog);
  HGDIOBJ old = SelectObject(dc, state->font);
  RECT text = {0, 0, 0, 0};
  // Without DT_WORDBREAK the text breaks only at its own line ends, so its longest line sets the
  // width.
  DrawTextA(dc, state->text->c_str(), -1, &text, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);
  int text_width = std::max<int>(text.right, kMinTextWidth);
  // For a text of 200 by 36 at 96 dpi and a narrower title, the client area is 200 + 2 * 16 = 232
  // wide and 16 + 36 + 16 + 25 + 12 = 105 high; the button starts at (232 - 75) / 2 = 78.
  int client_width = std::max({text_width + 2 * kMargin, kButtonWidth + 2 * kMargin,
                               CaptionWidth(dialog, Application->Title())});
  int client_height = kMargin + text.bottom + kMargin + kButtonHeight + MulDiv(12, dpi, 96);

  HINSTANCE instance = GetModuleHandleA(nullptr);
  HWND label = CreateWindowExA(0, "STATIC", state->text->c_str(),
                               WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kMargin, kMargin,
                               text.right, text.bottom, dialog, nullptr, instance, nullptr);
  HWND ok =
      CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                      (client_width - kButtonWidth) / 2, kMargin + text.bottom + kMargin,
                      kButtonWidth, kButtonHeight, dialog,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), instance, nullptr);
  SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
  SendMessageA(ok, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);

  RECT outer = {0, 0, client_width, client_height};
  // The sizes so far are of the client area; SetWindowPos wants the outer size, with caption and
  // frame.
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongA(dialog, GWL_EXSTYLE)));
  int width = outer.right - outer.left;
  int height = outer.bottom - outer.top;
  int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  SetWindowPos(dialog, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowTextA(dialog, Application->Title().c_str());
  SetFocus(ok);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_INITDIALOG:
      Layout(dialog, reinterpret_cast<DialogState*>(lparam));
      return FALSE;  // the focus is set already
    case WM_COMMAND:
      // Clicks only: the button also reports focus changes.
      if (HIWORD(wparam) == BN_CLICKED && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
        // Escape and the close button arrive as IDCANCEL, though no control here has that id, and
        // end the dialog just as OK does.
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

void ShowMessage(const std::string& text) {
  // An empty in-memory template: the controls are made in pixels at WM_INITDIALOG.
  alignas(4) WORD buffer[32] = {};
  // A DLGTEMPLATE has to start on a 4-byte boundary, hence the alignas; the 64 zeroed bytes hold
  // the header and the three empty WORDs after it.
  auto* tmpl = reinterpret_cast<DLGTEMPLATE*>(buffer);
  tmpl->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  tmpl->cdit = 0;
  // Menu, class and title follow the header as empty WORD arrays (zeros).
  const int dpi = ScreenDpi();
  DialogState state = {&text, MessageFont(dpi), dpi};
  // A visible main form becomes the owner and is disabled while the dialog is up. Without one, or
  // before it is shown, the hidden application window takes its place.
  TForm* main = Application->MainForm();
  HWND owner = main && main->Handle() && IsWindowVisible(main->Handle()) ? main->Handle()
                                                                         : Application->Handle();
  DialogBoxIndirectParamA(GetModuleHandleA(nullptr), tmpl, owner, DialogProc,
                          reinterpret_cast<LPARAM>(&state));
  if (state.font) DeleteObject(state.font);
}
