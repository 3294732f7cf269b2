// Looks at the running window from another process, for the end-to-end test:
// the tree view's nodes (through cross-process memory, since TVM_GETITEM
// carries pointers), the layout, the check box, the dialogs, the clipboard,
// and how the window answers during a run.
//
//   window_probe wait-form SECONDS   until the main window is visible
//   window_probe sync SECONDS        until the messages queued so far (a drop)
//                                    have been handled
//   window_probe tree                the nodes, two blanks per level
//   window_probe layout              form and control geometry, styles, texts
//   window_probe state               form=visible|hidden|none
//   window_probe settle SECONDS      until no other program's window is shown
//                                    (the decoder's console closes late)
//   window_probe dialog CAPTION SECONDS   a dialog's texts and place
//   window_probe node PREFIX         the first node whose text begins so, and
//                                    where it is on the screen
//   window_probe watch SECONDS       a run watched: WM_NULL answers, hung, the
//                                    progress node's texts
//   window_probe clipboard           the clipboard's text
//   window_probe move X Y            the main window moved there
//   window_probe press CAPTION [SECONDS]   the first button of a dialog pressed
//   window_probe save-as CAPTION PATH [SECONDS]   types PATH into a save dialog
//   window_probe dpi-changed DPI LEFT TOP   WM_DPICHANGED as the system sends it
//                                    when the window reaches a monitor of DPI,
//                                    suggesting LEFT,TOP and the current size
//
// Everything is printed in UTF-8, one "key=value" or node per line. Exit code
// 0 on success, 1 on a time-out or when the window is not there.

// The other headers need <windows.h> first.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const wchar_t kFormClass[] = L"TForm1";

void Print(const std::string& line) {
  std::string text = line + "\n";
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &out[0], n, nullptr,
                      nullptr);
  return out;
}

std::wstring Text(HWND hwnd) {
  wchar_t buffer[1024];
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                           SMTO_ABORTIFHUNG, 2000, &got)) {
    return L"";
  }
  return std::wstring(buffer, got);
}

std::string ClassOf(HWND hwnd) {
  wchar_t name[256];
  int n = GetClassNameW(hwnd, name, 256);
  return Utf8(std::wstring(name, n > 0 ? n : 0));
}

HWND FindForm() { return FindWindowW(kFormClass, nullptr); }

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

HWND ChildOfClass(HWND parent, const char* cls) {
  for (HWND c : Children(parent)) {
    if (ClassOf(c) == cls) return c;
  }
  return nullptr;
}

std::string Rect(const RECT& r) {
  char b[80];
  std::snprintf(b, sizeof b, "%ld,%ld,%ld,%ld", r.left, r.top, r.right - r.left, r.bottom - r.top);
  return b;
}

std::string Hex(unsigned long v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08lX", v);
  return b;
}

bool Send(HWND hwnd, UINT msg, WPARAM w, LPARAM l, LRESULT* result, UINT ms = 2000) {
  DWORD_PTR r = 0;
  if (!SendMessageTimeoutW(hwnd, msg, w, l, SMTO_ABORTIFHUNG, ms, &r)) return false;
  if (result) *result = static_cast<LRESULT>(r);
  return true;
}

int WaitForm(double seconds) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < seconds * 1000; Sleep(100)) {
    HWND form = FindForm();
    if (form && IsWindowVisible(form)) {
      Print("ready");
      return 0;
    }
  }
  Print("error=no visible main window");
  return 1;
}

// Posted messages are handled in order: once a marker posted behind the drop
// has been handled, so has the drop, and its run has begun; the run is over
// when the check box, disabled meanwhile, takes clicks again.
int Sync(double seconds) {
  HWND form = FindForm();
  HWND tree = form ? ChildOfClass(form, "SysTreeView32") : nullptr;
  HWND box = form ? ChildOfClass(form, "Button") : nullptr;
  if (!tree || !box) {
    Print("error=no tree view");
    return 1;
  }
  // The insert mark's colour: never shown, since the tree shows no insert mark.
  LPARAM marker = static_cast<LPARAM>(0x010101 * (1 + GetTickCount() % 200));
  PostMessageW(tree, TVM_SETINSERTMARKCOLOR, 0, marker);
  for (DWORD start = GetTickCount(); GetTickCount() - start < seconds * 1000; Sleep(50)) {
    LRESULT now = 0;
    if (Send(tree, TVM_GETINSERTMARKCOLOR, 0, 0, &now, 500) && now == marker) marker = -1;
    if (marker == -1 && IsWindowEnabled(box)) {
      Print("idle");
      return 0;
    }
  }
  Print("error=still busy");
  return 1;
}

// The tree view of the window, read from this process: TVM_GETITEM and
// TVM_GETITEMRECT carry pointers, so their records live in the window's process.
class RemoteTree {
 public:
  RemoteTree() {
    HWND form = FindForm();
    tree_ = form ? ChildOfClass(form, "SysTreeView32") : nullptr;
    if (!tree_) return;
    DWORD pid = 0;
    GetWindowThreadProcessId(tree_, &pid);
    process_ = OpenProcess(
        PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
        FALSE, pid);
    if (process_) {
      remote_ = static_cast<char*>(VirtualAllocEx(process_, nullptr,
                                                  sizeof(TVITEMW) + kTextChars * sizeof(wchar_t),
                                                  MEM_COMMIT, PAGE_READWRITE));
    }
  }
  ~RemoteTree() {
    if (remote_) VirtualFreeEx(process_, remote_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteTree(const RemoteTree&) = delete;
  RemoteTree& operator=(const RemoteTree&) = delete;

  // An error line when the tree cannot be read, else empty.
  std::string Error() const {
    if (!tree_) return "error=no tree view";
    if (!process_) return "error=cannot open the window's process";
    if (!remote_) return "error=VirtualAllocEx failed";
    return "";
  }
  HWND tree() const { return tree_; }

  HTREEITEM Next(HTREEITEM item, WPARAM how) const {
    LRESULT next = 0;
    Send(tree_, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item), &next);
    return reinterpret_cast<HTREEITEM>(next);
  }
  // The node's text; false when it cannot be read.
  bool Text(HTREEITEM node, std::wstring* text, bool* expanded) const {
    auto* remote_text = reinterpret_cast<wchar_t*>(remote_ + sizeof(TVITEMW));
    TVITEMW item = {};
    item.mask = TVIF_TEXT | TVIF_STATE;
    item.stateMask = TVIS_EXPANDED;
    item.hItem = node;
    item.pszText = remote_text;
    item.cchTextMax = static_cast<int>(kTextChars);
    std::vector<wchar_t> buffer(kTextChars, L'\0');
    LRESULT ok = 0;
    if (!WriteProcessMemory(process_, remote_, &item, sizeof item, nullptr) ||
        !Send(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote_), &ok) || !ok ||
        !ReadProcessMemory(process_, remote_, &item, sizeof item, nullptr) ||
        !ReadProcessMemory(process_, remote_text, buffer.data(), kTextChars * sizeof(wchar_t),
                           nullptr))
      return false;
    buffer.back() = L'\0';
    *text = buffer.data();
    if (expanded) *expanded = (item.state & TVIS_EXPANDED) != 0;
    return true;
  }
  // The node's text rectangle on the screen; false when it is out of view.
  bool ScreenRect(HTREEITEM node, RECT* r) const {
    RECT in = {};
    std::memcpy(&in, &node, sizeof node);
    LRESULT visible = 0;
    if (!WriteProcessMemory(process_, remote_, &in, sizeof in, nullptr) ||
        !Send(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote_), &visible) ||
        !visible || !ReadProcessMemory(process_, remote_, r, sizeof *r, nullptr))
      return false;
    RECT client;
    GetClientRect(tree_, &client);
    if (r->top < 0 || r->bottom > client.bottom) return false;
    MapWindowPoints(tree_, nullptr, reinterpret_cast<POINT*>(r), 2);
    return true;
  }
  HTREEITEM LastRoot() const {
    HTREEITEM last = nullptr;
    for (HTREEITEM item = Next(nullptr, TVGN_ROOT); item; item = Next(item, TVGN_NEXT)) last = item;
    return last;
  }

 private:
  static constexpr SIZE_T kTextChars = 1024;
  HWND tree_ = nullptr;
  HANDLE process_ = nullptr;
  char* remote_ = nullptr;
};

int Tree() {
  RemoteTree remote;
  if (!remote.Error().empty()) {
    Print(remote.Error());
    return 1;
  }
  struct Pending {
    HTREEITEM item;
    int depth;
  };
  std::vector<Pending> stack;
  // Depth first, siblings in order: push in reverse.
  auto push_siblings = [&](HTREEITEM item, int depth) {
    std::vector<HTREEITEM> level;
    for (; item; item = remote.Next(item, TVGN_NEXT)) level.push_back(item);
    for (size_t i = level.size(); i-- > 0;) stack.push_back({level[i], depth});
  };
  push_siblings(remote.Next(nullptr, TVGN_ROOT), 0);
  while (!stack.empty()) {
    Pending p = stack.back();
    stack.pop_back();
    std::wstring text;
    bool expanded = false;
    if (!remote.Text(p.item, &text, &expanded)) {
      Print("error=cannot read a node");
      return 1;
    }
    HTREEITEM child = remote.Next(p.item, TVGN_CHILD);
    bool collapsed = child && !expanded;
    Print(std::string(2 * p.depth, ' ') + (collapsed ? "[collapsed] " : "") + Utf8(text));
    if (child) push_siblings(child, p.depth + 1);
  }
  return 0;
}

// The first node, depth first, whose text begins with `prefix`: its text and
// where it is on the screen, scrolled into view first where it is not.
int Node(const std::wstring& prefix) {
  RemoteTree remote;
  if (!remote.Error().empty()) {
    Print(remote.Error());
    return 1;
  }
  std::vector<HTREEITEM> stack;
  for (HTREEITEM item = remote.Next(nullptr, TVGN_ROOT); item; item = remote.Next(item, TVGN_NEXT))
    stack.insert(stack.begin(), item);
  while (!stack.empty()) {
    HTREEITEM item = stack.back();
    stack.pop_back();
    std::wstring text;
    if (!remote.Text(item, &text, nullptr)) break;
    if (text.compare(0, prefix.size(), prefix) == 0) {
      RECT r = {};
      bool visible = remote.ScreenRect(item, &r);
      Print(std::string("node.was_visible=") + (visible ? "1" : "0"));
      if (!visible) {
        // Scrolled to, as the user would before clicking it.
        Send(remote.tree(), TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item), nullptr);
        visible = remote.ScreenRect(item, &r);
      }
      Print("node.text=" + Utf8(text));
      Print(std::string("node.visible=") + (visible ? "1" : "0"));
      if (visible) Print("node.screen=" + Rect(r));
      return 0;
    }
    std::vector<HTREEITEM> children;
    for (HTREEITEM c = remote.Next(item, TVGN_CHILD); c; c = remote.Next(c, TVGN_NEXT))
      children.push_back(c);
    for (size_t k = children.size(); k-- > 0;) stack.push_back(children[k]);
  }
  Print("error=no such node");
  return 1;
}

// Watches a run: WM_NULL sent about every 100 ms and how long its answer took,
// IsHungAppWindow, and each text the last top-level node (the progress node)
// takes, until the check box is enabled again, the window is gone or the time
// is up.
int Watch(double seconds) {
  HWND form = FindForm();
  HWND box = form ? ChildOfClass(form, "Button") : nullptr;
  if (!box) {
    Print("error=no main window");
    return 1;
  }
  RemoteTree remote;
  int sent = 0, unanswered = 0, hung = 0;
  DWORD slowest = 0;
  std::wstring last;
  std::vector<std::string> texts;
  const char* ended = "timeout";
  DWORD start = GetTickCount();
  for (; GetTickCount() - start < seconds * 1000; Sleep(100)) {
    if (!IsWindow(form)) {
      ended = "gone";
      break;
    }
    DWORD before = GetTickCount();
    DWORD_PTR r = 0;
    ++sent;
    if (!SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &r)) {
      if (!IsWindow(form)) {
        ended = "gone";
        break;
      }
      ++unanswered;
    }
    slowest = std::max<DWORD>(slowest, GetTickCount() - before);
    if (IsHungAppWindow(form)) ++hung;
    std::wstring text;
    HTREEITEM node = remote.Error().empty() ? remote.LastRoot() : nullptr;
    if (node && remote.Text(node, &text, nullptr) && text != last) {
      last = text;
      texts.push_back(std::to_string(GetTickCount() - start) + " " + Utf8(text));
    }
    if (IsWindowEnabled(box) && sent > 1) {
      ended = "idle";
      break;
    }
  }
  Print("null.sent=" + std::to_string(sent));
  Print("null.unanswered=" + std::to_string(unanswered));
  Print("null.slowest_ms=" + std::to_string(slowest));
  Print("hung=" + std::to_string(hung));
  for (const std::string& t : texts) Print("last_root=" + t);
  Print(std::string("ended=") + ended);
  return 0;
}

int Clipboard() {
  if (!OpenClipboard(nullptr)) {
    Print("error=cannot open the clipboard");
    return 1;
  }
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const wchar_t* text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
  std::string out = text ? Utf8(text) : "";
  if (text) GlobalUnlock(data);
  CloseClipboard();
  if (!text) {
    Print("error=no text on the clipboard");
    return 1;
  }
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written,
            nullptr);
  return 0;
}

int Layout() {
  HWND form = FindForm();
  if (!form) {
    Print("error=no main window");
    return 1;
  }
  RECT window, client;
  GetWindowRect(form, &window);
  GetClientRect(form, &client);
  Print("form.window=" + Rect(window));
  Print("form.client=" + Rect(client));
  Print("form.style=" + Hex(static_cast<unsigned long>(GetWindowLongW(form, GWL_STYLE))));
  Print("form.caption=" + Utf8(Text(form)));
  TITLEBARINFO title = {};
  title.cbSize = sizeof title;
  if (GetTitleBarInfo(form, &title)) {
    // The close box ends the title bar, one caption button wide.
    RECT box = title.rcTitleBar;
    box.left = box.right - GetSystemMetrics(SM_CXSIZE);
    Print("form.closebox=" + Rect(box));
  }
  int index = 0;
  for (HWND c : Children(form)) {
    std::string key = "child" + std::to_string(index++);
    RECT r;
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
    Print(key + ".class=" + ClassOf(c));
    Print(key + ".rect=" + Rect(r));
    Print(key + ".style=" + Hex(static_cast<unsigned long>(GetWindowLongW(c, GWL_STYLE))));
    Print(key + ".exstyle=" + Hex(static_cast<unsigned long>(GetWindowLongW(c, GWL_EXSTYLE))));
    Print(key + ".text=" + Utf8(Text(c)));
    if (ClassOf(c) == "SysTreeView32") {
      LRESULT indent = 0, color = 0;
      Send(c, TVM_GETINDENT, 0, 0, &indent);
      Send(c, TVM_GETBKCOLOR, 0, 0, &color);
      Print(key + ".indent=" + std::to_string(indent));
      Print(key + ".bkcolor=" + std::to_string(static_cast<long>(color)));
      LRESULT row = 0;
      Send(c, TVM_GETITEMHEIGHT, 0, 0, &row);
      Print(key + ".itemheight=" + std::to_string(row));
    }
    if (ClassOf(c) == "Button") {
      LRESULT check = 0;
      Send(c, BM_GETCHECK, 0, 0, &check);
      RECT screen;
      GetWindowRect(c, &screen);
      Print(key + ".checked=" + std::to_string(check));
      Print(key + ".screen=" + Rect(screen));
    }
  }
  return 0;
}

int State() {
  HWND form = FindForm();
  Print(std::string("form=") + (!form ? "none" : IsWindowVisible(form) ? "visible" : "hidden"));
  return 0;
}

BOOL CALLBACK CountOthers(HWND hwnd, LPARAM param) {
  auto* counts = reinterpret_cast<std::pair<DWORD, int>*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (IsWindowVisible(hwnd) && pid != counts->first) ++counts->second;
  return TRUE;
}

int Settle(double seconds) {
  HWND form = FindForm();
  DWORD pid = 0;
  if (form) GetWindowThreadProcessId(form, &pid);
  for (DWORD start = GetTickCount(); GetTickCount() - start < seconds * 1000; Sleep(100)) {
    std::pair<DWORD, int> counts(pid, 0);
    EnumWindows(CountOthers, reinterpret_cast<LPARAM>(&counts));
    if (counts.second == 0) {
      Print("settled");
      return 0;
    }
  }
  Print("error=other windows still shown");
  return 1;
}

struct DialogSearch {
  std::wstring caption;
  HWND found;
};

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<DialogSearch*>(param);
  if (IsWindowVisible(hwnd) && ClassOf(hwnd) == "#32770" && Text(hwnd) == search->caption) {
    search->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

// The visible dialog of that caption, waited for up to `seconds`; null if none came.
HWND WaitForDialog(const std::wstring& caption, double seconds) {
  DialogSearch search = {caption, nullptr};
  for (DWORD start = GetTickCount(); GetTickCount() - start < seconds * 1000; Sleep(100)) {
    EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
    if (search.found) break;
  }
  return search.found;
}

int Dialog(const std::wstring& caption, double seconds) {
  HWND found = WaitForDialog(caption, seconds);
  if (!found) {
    Print("error=no dialog " + Utf8(caption));
    return 1;
  }
  HWND dialog = found;
  RECT r;
  GetWindowRect(dialog, &r);
  Print("dialog.rect=" + Rect(r));
  Print("screen=" + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "," +
        std::to_string(GetSystemMetrics(SM_CYSCREEN)));
  int icons = 0;
  for (HWND c : Children(dialog)) {
    std::string cls = ClassOf(c);
    LONG style = GetWindowLongW(c, GWL_STYLE);
    if (cls == "Static" && (style & SS_TYPEMASK) == SS_ICON) {
      ++icons;
    } else if (cls == "Static") {
      Print("text=" + Utf8(Text(c)));
    } else if (cls == "Button" && IsWindowVisible(c)) {
      RECT b;
      GetWindowRect(c, &b);
      Print("button=" + Utf8(Text(c)));
      Print("button.screen=" + Rect(b));
    }
  }
  Print("icons=" + std::to_string(icons));
  return 0;
}

// Presses the first button of the dialog of that caption, where a click may
// not reach it (another program's window over it).
int Press(const std::wstring& caption, double seconds) {
  HWND found = WaitForDialog(caption, seconds);
  HWND button = found ? FindWindowExW(found, nullptr, L"Button", nullptr) : nullptr;
  if (!button) {
    Print("error=no dialog button " + Utf8(caption));
    return 1;
  }
  PostMessageW(button, BM_CLICK, 0, 0);
  Print("pressed");
  return 0;
}

// Types a path into the save dialog of that caption and presses its default
// button, as a user would.
int SaveAs(const std::wstring& caption, const std::wstring& path, double seconds) {
  HWND found = WaitForDialog(caption, seconds);
  if (!found) {
    Print("error=no dialog " + Utf8(caption));
    return 1;
  }
  // The file name box: a combo box (cmb13) with its edit, or an edit (edt1).
  HWND name = GetDlgItem(found, 0x47c);
  if (name && ClassOf(name) == "ComboBox") name = FindWindowExW(name, nullptr, L"Edit", nullptr);
  if (!name) name = GetDlgItem(found, 0x480);
  if (!name) {
    Print("error=no file name box");
    return 1;
  }
  DWORD_PTR r = 0;
  SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_NORMAL,
                      2000, &r);
  PostMessageW(found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(found, IDOK)));
  Print("saved");
  return 0;
}

// The suggested rectangle travels by pointer, so it lives in the window's process.
int DpiChanged(int dpi, int left, int top) {
  HWND form = FindForm();
  DWORD pid = 0;
  if (!form || !GetWindowThreadProcessId(form, &pid)) {
    Print("error=no main window");
    return 1;
  }
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  void* remote = process
                     ? VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE)
                     : nullptr;
  RECT now = {};
  GetWindowRect(form, &now);
  const RECT suggested = {left, top, left + now.right - now.left, top + now.bottom - now.top};
  const bool sent = remote &&
                    WriteProcessMemory(process, remote, &suggested, sizeof suggested, nullptr) &&
                    Send(form, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(dpi, dpi),
                         reinterpret_cast<LPARAM>(remote), nullptr, 10000);
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  if (process) CloseHandle(process);
  if (!sent) {
    Print("error=WM_DPICHANGED not delivered");
    return 1;
  }
  Print("dpi=" + std::to_string(dpi));
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring command = argc > 1 ? argv[1] : L"";
  double seconds = 30;
  if (command == L"wait-form" || command == L"sync" || command == L"settle") {
    if (argc > 2) seconds = _wtof(argv[2]);
    if (command == L"sync") return Sync(seconds);
    return command == L"settle" ? Settle(seconds) : WaitForm(seconds);
  }
  if (command == L"tree") return Tree();
  if (command == L"node" && argc > 2) return Node(argv[2]);
  if (command == L"watch") return Watch(argc > 2 ? _wtof(argv[2]) : 600);
  if (command == L"clipboard") return Clipboard();
  if (command == L"press" && argc > 2) return Press(argv[2], argc > 3 ? _wtof(argv[3]) : 30);
  if (command == L"move" && argc > 3) {
    // Where the user would drag it: the window moves whatever it is doing.
    HWND form = FindForm();
    if (!form || !SetWindowPos(form, nullptr, _wtoi(argv[2]), _wtoi(argv[3]), 0, 0,
                               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
      Print("error=cannot move the window");
      return 1;
    }
    Print("moved");
    return 0;
  }
  if (command == L"save-as" && argc > 3)
    return SaveAs(argv[2], argv[3], argc > 4 ? _wtof(argv[4]) : 30);
  if (command == L"layout") return Layout();
  if (command == L"dpi-changed" && argc > 4)
    return DpiChanged(_wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]));
  if (command == L"state") return State();
  if (command == L"dialog" && argc > 2) {
    if (argc > 3) seconds = _wtof(argv[3]);
    return Dialog(argv[2], seconds);
  }
  Print(
      "usage: window_probe wait-form|sync|settle|tree|layout|state|dialog CAPTION [SECONDS]|"
      "node PREFIX|watch [SECONDS]|clipboard|move X Y|press CAPTION|save-as CAPTION PATH [SECONDS]|"
      "dpi-changed DPI LEFT TOP");
  return 2;
}
