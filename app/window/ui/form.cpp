/*
 * Turns a parsed form resource into a live window and handles its messages. Load applies the
 * form's properties first, because the font, the frame style and the scaled size must be known
 * when the window is created; then it builds and binds the controls. From WM_NCCREATE on, the
 * window's user data leads WindowProc back to the form, whose Dispatch runs on the thread that
 * created the window. The designed sizes stay at 96 dpi; a change of monitor alters dpi_, and
 * Scaled converts at each use.
 */
#include "app/window/ui/form.h"

#include <algorithm>

#include "app/window/ui/application.h"
#include "app/window/ui/exception.h"
#include "app/window/ui/form_properties.h"
#include "app/window/ui/form_resource.h"
#include "platform/os.h"

namespace {

// The copy takes the size the resource reports, since RCDATA need not end in a zero byte. A failed
// step hands null to the next, so one test covers them all.
std::string LoadFormResource(const std::string& name) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, name.c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) throw Exception("Resource " + name + " not found");
  return std::string(static_cast<const char*>(data), SizeofResource(module, found));
}

// The dpi of the monitor at a point of the 96-dpi design (the primary one when
// none is there): per monitor where the system tells, else the system's.
int DpiAt(int left, int top) {
  using DpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // Looked up at run time, so that the program also starts on a system without this function.
  HMODULE shcore = LoadLibraryA("shcore.dll");
  auto for_monitor = shcore ? reinterpret_cast<DpiForMonitor>(reinterpret_cast<void*>(
                                  GetProcAddress(shcore, "GetDpiForMonitor")))
                            : nullptr;
  UINT x = 0, y = 0;
  HMONITOR monitor = MonitorFromPoint(POINT{left, top}, MONITOR_DEFAULTTOPRIMARY);
  if (for_monitor && for_monitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y) == S_OK && y > 0)
    return static_cast<int>(y);
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // With a dpi of 0, Scaled would turn every size into 0; 96 leaves the design unscaled.
  return dpi > 0 ? dpi : 96;
}

int CharsetByName(const std::string& object, const FormProperty& p) {
  const std::string& v = PropertyIdent(object, p);
  if (v == "SHIFTJIS_CHARSET") return SHIFTJIS_CHARSET;
  if (v == "DEFAULT_CHARSET") return DEFAULT_CHARSET;
  if (v == "ANSI_CHARSET") return ANSI_CHARSET;
  throw Exception(object + "." + p.name + ": unknown character set " + v);
}

}  // namespace

TForm::TForm(TComponent* owner) : TComponent(owner) {}

// DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns, and at this point they reach
// TForm's own Dispatch, no longer a derived one. A window that closed earlier has cleared handle_
// and is not destroyed twice. The font goes last, as the controls draw with it.
TForm::~TForm() {
  if (handle_) DestroyWindow(handle_);
  if (font_) DeleteObject(font_);
}

void TForm::Show() {
  ShowWindow(handle_, SW_SHOW);
  UpdateWindow(handle_);
}

void TForm::Repaint() {
  RedrawWindow(handle_, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

namespace {
// Below kFormMessageBase (WM_APP + 16), so a derived form's messages numbered from there cannot
// collide with it.
constexpr UINT kSynchronizeMessage = WM_APP + 1;

// Registers the window class of the form `class_name` (`name` for errors)
// unless it is registered already.
void RegisterFormClass(HINSTANCE instance, const char* class_name, WNDPROC procedure,
                       const std::string& name) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  // A second form of the same class stops here, as registering the name again would fail.
  if (GetClassInfoExA(instance, class_name, &wc)) return;
  wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.lpszClassName = class_name;
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.hIcon = LoadIconA(instance, "MAINICON");
  wc.hIconSm =
      static_cast<HICON>(LoadImageA(instance, "MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                    GetSystemMetrics(SM_CYSMICON), 0));
  if (!RegisterClassExA(&wc)) {
    throw Exception(name + ": cannot register the window class (" +
                    os::Win32ErrorText(GetLastError()) + ")");
  }
}

// Tab order: the dialog manager walks the children in z-order, so those that
// take focus are put in the order of their TabOrder. The first of them, or null.
HWND OrderTabs(const std::vector<TControl*>& controls) {
  // TabOrder 2, -1 and 0 on A, B and C give C, A: a negative order drops out, and the stable sort
  // leaves equal ones in creation order.
  std::vector<TControl*> tab(controls);
  tab.erase(std::remove_if(tab.begin(), tab.end(), [](TControl* c) { return c->TabOrder < 0; }),
            tab.end());
  std::stable_sort(tab.begin(), tab.end(),
                   [](TControl* a, TControl* b) { return a->TabOrder < b->TabOrder; });
  // Each window is placed directly behind the one before it, so the chain grows from the first,
  // which stays where it is.
  for (size_t i = 1; i < tab.size(); ++i) {
    SetWindowPos(tab[i]->Handle(), tab[i - 1]->Handle(), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  return tab.empty() ? nullptr : tab.front()->Handle();
}
}  // namespace

// SendMessage blocks until Dispatch has run the work, which keeps the pointer to the caller's
// function valid. The window's thread must therefore not be waiting for the calling one. An
// exception from handed-over work is shown by WindowProc and does not come back here; on the
// window's own thread it passes straight to the caller.
void TForm::Synchronize(const std::function<void()>& work) {
  if (GetCurrentThreadId() == thread_) return work();
  SendMessageA(handle_, kSynchronizeMessage, 0,
               reinterpret_cast<LPARAM>(const_cast<std::function<void()>*>(&work)));
}

bool TForm::IsShortCut(const MSG&) { return false; }

bool TForm::BindField(const std::string&, TComponent*) { return false; }

TNotifyEvent TForm::FindMethod(const std::string&) { return TNotifyEvent(); }

// Runs before the window exists, so values are only stored for Load's later steps. An unknown name
// or value throws instead of being skipped, and Name must be set already because the messages
// begin with it.
void TForm::SetProperty(const FormProperty& p) {
  if (p.name == "Left") {
    Left = PropertyNumber(Name, p);
  } else if (p.name == "Top") {
    Top = PropertyNumber(Name, p);
  } else if (p.name == "ClientWidth") {
    ClientWidth = PropertyNumber(Name, p);
  } else if (p.name == "ClientHeight") {
    ClientHeight = PropertyNumber(Name, p);
  } else if (p.name == "Caption") {
    Caption = PropertyText(Name, p);
  } else if (p.name == "BorderStyle") {
    const std::string& v = PropertyIdent(Name, p);
    if (v == "bsSingle") {
      style_ &= ~static_cast<DWORD>(WS_THICKFRAME);
    } else if (v == "bsSizeable") {
      style_ |= WS_THICKFRAME;
    } else {
      throw Exception(Name + ".BorderStyle: unknown value " + v);
    }
  } else if (p.name == "BorderIcons") {
    if (p.value.kind != FormValue::Kind::kSet)
      throw Exception(Name + ".BorderIcons: expected a set");
    // The set is the complete list, so the defaults in style_ are cleared first: [biSystemMenu]
    // alone leaves a form without its minimize box.
    style_ &= ~static_cast<DWORD>(WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    for (const std::string& icon : p.value.set) {
      if (icon == "biSystemMenu") {
        style_ |= WS_SYSMENU;
      } else if (icon == "biMinimize") {
        style_ |= WS_MINIMIZEBOX;
      } else if (icon == "biMaximize") {
        style_ |= WS_MAXIMIZEBOX;
      } else {
        throw Exception(Name + ".BorderIcons: unknown icon " + icon);
      }
    }
  } else if (p.name == "Font.Charset") {
    font_charset_ = CharsetByName(Name, p);
  } else if (p.name == "Font.Color") {
    if (PropertyIdent(Name, p) != "clWindowText") {
      throw Exception(Name + ".Font.Color: only clWindowText is supported");
    }
  } else if (p.name == "Font.Height") {
    font_height_ = PropertyNumber(Name, p);
  } else if (p.name == "Font.Name") {
    font_name_ = PropertyText(Name, p);
  } else if (p.name == "Font.Style") {
    if (p.value.kind != FormValue::Kind::kSet || !p.value.set.empty()) {
      throw Exception(Name + ".Font.Style: only [] is supported");
    }
  } else if (p.name == "PixelsPerInch" || p.name == "TextHeight") {
    // The layout is designed at 96 dpi and scaled from there.
    (void)PropertyNumber(Name, p);
  } else if (p.name == "OnCreate") {
    const std::string& handler = PropertyIdent(Name, p);
    OnCreate = FindMethod(handler);
    if (!OnCreate) throw Exception(Name + ": no method " + handler);
  } else {
    throw Exception(Name + ": no property " + p.name);
  }
}

// A height of -12 becomes -18 at 144 dpi; the sign, which asks for character height rather than
// cell height, survives the scaling. The old font is deleted only once the new one exists, and
// controls still holding the old handle must then be given font_, as ChangeScale does.
void TForm::MakeFont() {
  HFONT font =
      ::CreateFontA(Scaled(font_height_), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                    static_cast<DWORD>(font_charset_), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font_name_.c_str());
  if (!font) throw Exception(Name + ": cannot create the font " + font_name_);
  if (font_) DeleteObject(font_);
  font_ = font;
}

// A client width of 300 at 144 dpi starts as 450, and the frame is added around it. That pushes
// left and top below zero, so the size is the difference of the edges.
SIZE TForm::OuterSize() const {
  RECT outer = {0, 0, Scaled(ClientWidth), Scaled(ClientHeight)};
  // The frame and caption at the window's own dpi where the system can tell.
  using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  auto adjust = reinterpret_cast<AdjustForDpi>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("user32.dll"), "AdjustWindowRectExForDpi")));
  if (!adjust || !adjust(&outer, style_, FALSE, 0, static_cast<UINT>(dpi_)))
    AdjustWindowRectEx(&outer, style_, FALSE, 0);
  return SIZE{outer.right - outer.left, outer.bottom - outer.top};
}

// dpi_ changes first because MakeFont and OuterSize read it through Scaled. Sizes come from the
// 96-dpi design each time, so rounding does not add up over several moves. Of the suggested
// rectangle only the corner is used.
void TForm::ChangeScale(int dpi, const RECT& suggested) {
  if (dpi == dpi_ || dpi <= 0) return;
  dpi_ = dpi;
  MakeFont();
  for (TControl* control : controls_) control->ChangeScale(font_, dpi_);
  const SIZE size = OuterSize();
  SetWindowPos(handle_, nullptr, suggested.left, suggested.top, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // A system that draws the frame at another dpi than it told (Wine draws it
  // at the system's) would leave the client area off the design: the frame
  // taken as drawn.
  RECT client = {};
  GetClientRect(handle_, &client);
  // If 450 pixels are wanted and the client area came out 446 wide, the window is widened by 4; a
  // negative difference shrinks it.
  const int wider = Scaled(ClientWidth) - client.right,
            taller = Scaled(ClientHeight) - client.bottom;
  if (wider || taller)
    SetWindowPos(handle_, nullptr, 0, 0, size.cx + wider, size.cy + taller,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TForm::Load() {
  std::string resource_name = os::AsciiUpper(ClassName());
  FormObject description;
  std::string err;
  if (!ParseFormResource(LoadFormResource(resource_name), &description, &err)) {
    throw Exception(resource_name + ": " + err);
  }
  // The resource was looked up in capitals; here the class name must match in its exact case.
  if (description.class_name != ClassName()) {
    throw Exception(resource_name + ": describes " + description.class_name + ", not " +
                    ClassName());
  }
  Name = description.name;
  for (const FormProperty& p : description.properties) SetProperty(p);
  // Left and Top choose the monitor, so this waits for the properties, and it precedes the font
  // and window, which are scaled by it.
  dpi_ = DpiAt(Left, Top);
  MakeFont();

  HINSTANCE instance = GetModuleHandleA(nullptr);
  RegisterFormClass(instance, ClassName(), WindowProc, Name);
  const SIZE outer = OuterSize();
  // `this` travels to WindowProc, which sets handle_ while the call is still running, so the
  // result is only tested. The style has no WS_VISIBLE: the window stays hidden until Show.
  if (!CreateWindowExA(0, ClassName(), Caption.c_str(), style_, Scaled(Left), Scaled(Top), outer.cx,
                       outer.cy, nullptr, nullptr, instance, this)) {
    throw Exception(Name + ": cannot create the window (" + os::Win32ErrorText(GetLastError()) +
                    ")");
  }

  for (const FormObject& child : description.children) {
    TControl* control = NewControl(child.class_name, this);
    if (!control) throw Exception(Name + ": no component class " + child.class_name);
    control->Name = child.name;
    // As with the form, properties are set before the control's window is made.
    for (const FormProperty& p : child.properties) control->SetProperty(p);
    control->CreateWnd(handle_, font_, dpi_);
    if (!BindField(child.name, control)) {
      throw Exception(Name + ": no field " + child.name + " of class " + child.class_name);
    }
    controls_.push_back(control);
  }

  // Only noted here, since the window is still hidden; its first activation moves the focus there.
  if (HWND first = OrderTabs(controls_)) focused_ = first;
}

void TForm::DoCreate() {
  if (!OnCreate) return;
  try {
    OnCreate(this);
  } catch (...) {
    Application->HandleException();
  }
}

void TForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case kSynchronizeMessage:
      (*reinterpret_cast<const std::function<void()>*>(m.LParam))();
      m.Result = 0;
      return;
    // The text background and the returned brush must be the same colour, or the text would stand
    // in a box of its own. The brush is the system's and is not to be deleted.
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      m.Result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
      return;
    }
    // Going inactive stores the focused child, and coming back restores it. The default handling
    // is left out because it would put the focus on the form itself. IsChild keeps a window
    // outside this form from being stored.
    case WM_ACTIVATE:
      if (LOWORD(m.WParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(handle_, focus)) focused_ = focus;
      } else if (focused_) {
        SetFocus(focused_);
      }
      m.Result = 0;
      return;
    case WM_SETFOCUS:
      if (focused_) SetFocus(focused_);
      m.Result = 0;
      return;
    case WM_DESTROY:
      // Closing another form leaves the message loop running.
      if (Application->MainForm() == this) PostQuitMessage(0);
      break;
    case WM_DPICHANGED:  // moved to a monitor of another dpi
      ChangeScale(HIWORD(m.WParam), *reinterpret_cast<const RECT*>(m.LParam));
      m.Result = 0;
      return;
    default:
      break;
  }
  m.Result = DefWindowProcA(handle_, m.Msg, m.WParam, m.LParam);
}

LRESULT CALLBACK TForm::WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  // The first message that carries the form. Anything sent earlier finds no user data and gets the
  // default handling below.
  if (msg == WM_NCCREATE) {
    auto* created = reinterpret_cast<CREATESTRUCTA*>(lparam);
    auto* form = static_cast<TForm*>(created->lpCreateParams);
    form->handle_ = hwnd;
    form->thread_ = GetCurrentThreadId();
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!form) return DefWindowProcA(hwnd, msg, wparam, lparam);
  TMessage m = {msg, wparam, lparam, 0};
  // Nothing may unwind through the system's frames: what escapes a handler is
  // shown here and the program goes on.
  try {
    form->Dispatch(m);
  } catch (...) {
    Application->HandleException();
    m.Result = 0;
  }
  // The last message a window gets. The link is cut after Dispatch, which still needs handle_, and
  // the null tells the destructor that no window is left.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    form->handle_ = nullptr;
  }
  return m.Result;
}
