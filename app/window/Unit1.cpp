/*
 * Turns window messages into runs of the folder walk and shows their progress and log in the tree.
 * Drops, command-line folders and undo all start through StartRun, and run_ holds the one run that
 * may exist at a time. The callbacks given to the run only post messages, so the tree is changed
 * from Dispatch: DrainRun adds queued events in batches, and RunEnded completes the log and frees
 * the run. Message boxes and menus dispatch messages while they are open, so run_ can change under
 * a handler and is tested again after them.
 */
#include "app/window/Unit1.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/walk.h"
#include "app/window/log_text.h"
#include "app/window/tree_log.h"
#include "app/window/ui/application.h"
#include "app/window/ui/dialogs.h"
#include "app/window/ui/win32.h"
#include "app/wording_ja.h"
#include "common/path.h"
#include "decode/decoder_path.h"
#include "decode/xa_decoder.h"

TForm1* Form1 = nullptr;

namespace {

// The form's own messages.
constexpr UINT kRunEndedMessage = kFormMessageBase;         // posted by the walk's thread
constexpr UINT kCommandLineMessage = kFormMessageBase + 1;  // posted before the loop runs
constexpr UINT kRunEventsMessage = kFormMessageBase + 2;    // posted by the walk's thread
constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressMilliseconds = 500;
// The walk's events are made nodes a batch at a time, at most every 100 ms and
// at least once a second. Under Wine a batch costs tens of milliseconds however
// small it is: the batches are spaced so that the tree takes about a tenth of
// the window's time, which stays free for the user.
constexpr UINT_PTR kDrainTimer = 2;
constexpr DWORD kDrainMilliseconds = 100;
constexpr DWORD kDrainMillisecondsAtMost = 1000;
constexpr DWORD kDrainShare = 10;

// Starts at 1 because TrackPopupMenu returns 0 when the menu is dismissed without a choice.
enum MenuCommand : UINT { kCopy = 1, kSave, kUndo, kStop };

// Leaves the field null and returns false when the component is of another type than the field.
template <class T>
bool Bind(T*& field, TComponent* component) {
  field = dynamic_cast<T*>(component);
  return field != nullptr;
}

DroppedItem ReadDroppedItem(HDROP drop, UINT index) {
  DroppedItem item;
  // The length first: a name that would not fit a path buffer counts as none,
  // rather than arriving cut short.
  UINT length = DragQueryFileA(drop, index, nullptr, 0);
  // The length leaves out the terminating null, so a name of exactly kPathBufferSize bytes is
  // already too long.
  if (length == 0 || length >= kPathBufferSize) return item;
  char path[kPathBufferSize];
  if (DragQueryFileA(drop, index, path, sizeof path) == 0) return item;
  item.has_name = true;
  item.path = path;
  return item;
}

// Adds a node before its children, in tree order. Depth counts from the node the caller starts at,
// so a nested node copied alone begins without indent.
void AddLines(const TTreeNode* node, int depth, std::vector<LogLine>* lines) {
  lines->push_back({depth, node->Text()});
  for (const TTreeNode* child : node->Children()) AddLines(child, depth + 1, lines);
}

bool PutOnClipboard(HWND owner, const std::string& text) {
  // Unicode for every program, and the code page's bytes as they are.
  int wide = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  // `wide` includes the terminating null, because the text was measured with length -1. The
  // clipboard requires movable memory.
  HGLOBAL unicode = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(wide) * sizeof(wchar_t));
  HGLOBAL ansi = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  // The clipboard is opened last, only once both blocks exist, so no failure here has to close it.
  if (!unicode || !ansi || !OpenClipboard(owner)) {
    if (unicode) GlobalFree(unicode);
    if (ansi) GlobalFree(ansi);
    return false;
  }
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, static_cast<wchar_t*>(GlobalLock(unicode)),
                      wide);
  GlobalUnlock(unicode);
  memcpy(GlobalLock(ansi), text.c_str(), text.size() + 1);
  GlobalUnlock(ansi);
  EmptyClipboard();
  // Once SetClipboardData succeeds the system owns the block and it must not be freed. Only a
  // refused block is still ours.
  if (!SetClipboardData(CF_UNICODETEXT, unicode)) GlobalFree(unicode);
  if (!SetClipboardData(CF_TEXT, ansi)) GlobalFree(ansi);
  CloseClipboard();
  return true;
}

}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {}

TForm1::~TForm1() = default;

bool TForm1::BindField(const std::string& name, TComponent* component) {
  if (name == "TreeView1") return Bind(TreeView1, component);
  if (name == "Label1") return Bind(Label1, component);
  if (name == "CheckBox1") return Bind(CheckBox1, component);
  return false;
}

TNotifyEvent TForm1::FindMethod(const std::string& name) {
  if (name == "FormCreate") return [this](TObject* sender) { FormCreate(sender); };
  return TNotifyEvent();
}

void TForm1::FormCreate(TObject* Sender) {
  (void)Sender;
  DragAcceptFiles(Handle(), TRUE);
  std::string err;
  bool found = DecoderBesideProgram(&XaDecoderPath, &err) && IsDecoderFile(XaDecoderPath, &err);
  if (!found) {
    Application->MessageBox(kDecoderMissingJa, "ERROR!", MB_OK | MB_ICONEXCLAMATION);
    Application->Terminate();
  }
}

void TForm1::DropWhenShown(std::vector<DroppedItem> items) {
  if (items.empty()) return;
  command_line_items_ = std::move(items);
  // Taken by the loop, which runs once the window is shown.
  PostMessageA(Handle(), kCommandLineMessage, 0, 0);
}

void TForm1::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_DROPFILES:
      WMDropFiles(Message);
      return;
    case WM_CLOSE:
      WMClose(Message);
      return;
    case WM_CONTEXTMENU:
      // Only the tree has this menu; a request from another control goes on to TForm.
      if (reinterpret_cast<HWND>(Message.WParam) == TreeView1->Handle()) {
        WMContextMenu(Message);
        return;
      }
      break;
    case WM_TIMER:
      if (Message.WParam == kDrainTimer) {
        // Windows timers repeat, so this one is stopped to make it fire once per request.
        KillTimer(Handle(), kDrainTimer);
        DrainRun();
      } else if (Message.WParam == kProgressTimer && run_) {
        run_->Tick();
        taskbar_.Show(Handle(), run_->Progress().done, run_->Progress().found);
      }
      return;
    case kRunEndedMessage:
      RunEnded();
      return;
    case kRunEventsMessage: {
      // Unsigned subtraction stays right when the tick count wraps round to zero.
      const DWORD since = GetTickCount() - drained_at_;
      if (since >= drain_every_) {
        DrainRun();
      } else {
        // With an interval of 100 ms and a last batch 40 ms ago, the timer is set for 60 ms. It
        // must be set: the run posts this message only when its queue goes from empty to filled,
        // so no other comes until the queue is drained.
        SetTimer(Handle(), kDrainTimer, drain_every_ - since, nullptr);
      }
      return;
    }
    case kCommandLineMessage:
      if (!command_line_items_.empty() && !run_)
        StartRun(std::move(command_line_items_), WalkOptions());
      // Cleared in both cases: after the move the vector's content is unspecified, and items that
      // met a run already going on are dropped.
      command_line_items_.clear();
      return;
    default:
      break;
  }
  TForm::Dispatch(Message);
}

bool TForm1::IsShortCut(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  if (message.wParam == VK_ESCAPE && run_) {
    StopRun();
    return true;
  }
  if (message.wParam == 'C' && message.hwnd == TreeView1->Handle() && GetKeyState(VK_CONTROL) < 0) {
    CopyLog();
    return true;
  }
  return false;
}

void TForm1::WMDropFiles(TMessage& Message) {
  HDROP drop = reinterpret_cast<HDROP>(Message.WParam);
  std::vector<DroppedItem> items;
  // The names are copied out before DragFinish, which frees the memory behind `drop`. During a run
  // they aren't read at all.
  if (!run_) {
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    items.reserve(count);
    for (UINT i = 0; i < count; ++i) items.push_back(ReadDroppedItem(drop, i));
  }
  // The shell is answered before any dialog.
  DragFinish(drop);
  if (run_) {
    ShowMessage(kBusyDropJa);
    return;
  }
  StartRun(std::move(items), WalkOptions());
}

void TForm1::StartRun(std::vector<DroppedItem> items, const WalkOptions& options) {
  CheckBox1->SetEnabled(false);
  // The check box is read once here and stays disabled until RunEnded, so its state can't change
  // during the run. The map of collection nodes belongs to the form and outlives the run, so Undo
  // also works on the nodes of earlier runs.
  run_.reset(new TreeLog(*this, std::move(items), options, CheckBox1->Checked(), &collections_));
  // The callbacks copy the window handle, so the walk's thread needn't touch the form to post.
  HWND window = Handle();
  run_->Start([window] { PostMessageA(window, kRunEventsMessage, 0, 0); },
              [window] { PostMessageA(window, kRunEndedMessage, 0, 0); });
  SetTimer(Handle(), kProgressTimer, kProgressMilliseconds, nullptr);
}

void TForm1::DrainRun() {
  drained_at_ = GetTickCount();
  if (!run_) return;
  run_->Drain();
  taskbar_.Show(Handle(), run_->Progress().done, run_->Progress().found);
  const DWORD took = GetTickCount() - drained_at_;
  // Waits ten times as long as the batch took, within the limits: 5 ms gives 50, raised to 100; 30
  // ms gives 300; 200 ms gives 2000, cut to 1000.
  drain_every_ =
      std::min(kDrainMillisecondsAtMost, std::max(kDrainMilliseconds, took * kDrainShare));
}

void TForm1::RunEnded() {
  if (!run_) return;
  // KillTimer doesn't remove a WM_TIMER already in the queue, so the timer handlers test run_
  // themselves.
  KillTimer(Handle(), kProgressTimer);
  KillTimer(Handle(), kDrainTimer);
  taskbar_.Clear(Handle());
  // Joins the walk's thread, adds the last events and writes the summary, so it must come before
  // the reset. The wait is short, as posting the end message is the last thing the walk does.
  run_->Finish();
  run_.reset();
  CheckBox1->SetEnabled(true);
  // The close that WMClose put off until the run was over.
  if (close_when_ended_) DestroyWindow(Handle());
}

void TForm1::StopRun() {
  if (run_ && !run_->Stopping()) run_->Stop();
}

void TForm1::WMClose(TMessage& Message) {
  Message.Result = 0;
  if (!run_) {
    DestroyWindow(Handle());
    return;
  }
  // The user has already agreed to stop, so a second click on the close box doesn't ask again.
  if (close_when_ended_) return;
  int answer = MessageBoxA(Handle(), kStopQuestionJa, Application->Title().c_str(),
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (answer != IDYES) return;
  // The run may have ended while the question was shown.
  if (!run_) {
    DestroyWindow(Handle());
    return;
  }
  // Set before the stop is requested; RunEnded then destroys the window.
  close_when_ended_ = true;
  StopRun();
}

void TForm1::WMContextMenu(TMessage& Message) {
  // The coordinates are signed: on a monitor left of the main one x may be -100, which LOWORD
  // alone would give as 65436.
  POINT at = {static_cast<short>(LOWORD(Message.LParam)),
              static_cast<short>(HIWORD(Message.LParam))};
  TTreeNode* node = nullptr;
  if (Message.LParam == -1) {
    // From the keyboard: beside the selected node.
    node = TreeView1->Selected();
    // With nothing selected the rectangle stays zero and the menu opens at the tree's top left
    // corner.
    RECT r = {};
    if (node) TreeView_GetItemRect(TreeView1->Handle(), node->ItemId(), &r, TRUE);
    at = {r.left, r.bottom};
    ClientToScreen(TreeView1->Handle(), &at);
  } else {
    POINT client = at;
    ScreenToClient(TreeView1->Handle(), &client);
    node = TreeView1->NodeAt(client.x, client.y);
    // The menu acts on the node clicked, as it shows.
    if (node) TreeView1->Select(node);
  }
  const bool collection = node && collections_.count(node) > 0;
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, kCopy, kMenuCopyJa);
  AppendMenuA(menu, MF_STRING, kSave, kMenuSaveJa);
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING | (collection && !run_ ? 0 : MF_GRAYED), kUndo, kMenuUndoJa);
  AppendMenuA(menu, MF_STRING | (run_ && !run_->Stopping() ? 0 : MF_GRAYED), kStop, kMenuStopJa);
  UINT chosen = static_cast<UINT>(TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, Handle(), nullptr));
  DestroyMenu(menu);
  switch (chosen) {
    case kCopy:
      CopyLog();
      break;
    case kSave:
      SaveLog();
      break;
    case kUndo:
      // Tested again because a run may have started while the menu was open.
      if (node && !run_) UndoCollection(node);
      break;
    case kStop:
      StopRun();
      break;
    default:
      break;
  }
  Message.Result = 0;
}

void TForm1::CopyLog() {
  std::vector<LogLine> lines;
  if (const TTreeNode* node = TreeView1->Selected()) {
    AddLines(node, 0, &lines);
  } else {
    for (const TTreeNode* root : TreeView1->Items.Roots()) AddLines(root, 0, &lines);
  }
  PutOnClipboard(Handle(), LogText(lines));
}

void TForm1::SaveLog() {
  // Holds the suggested name on the way in and the chosen path on return.
  char path[MAX_PATH] = "KSQ2WAV-log.txt";
  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = Handle();
  dialog.lpstrFilter = kSaveFilterJa;
  dialog.lpstrFile = path;
  dialog.nMaxFile = sizeof path;
  dialog.lpstrTitle = kSaveTitleJa;
  dialog.lpstrDefExt = "txt";
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameA(&dialog)) return;
  std::vector<LogLine> lines;
  for (const TTreeNode* root : TreeView1->Items.Roots()) AddLines(root, 0, &lines);
  std::string err;
  if (!SaveLogFile(path, LogText(lines), &err)) ShowMessage(kSaveFailedJa + err);
}

void TForm1::UndoCollection(const TTreeNode* node) {
  // The menu enables Undo only for nodes in the map; for another node this lookup would add an
  // empty entry.
  const std::string path = collections_[node];
  int answer = MessageBoxA(Handle(), UndoQuestionJa(path).c_str(), Application->Title().c_str(),
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  if (answer != IDYES || run_) return;
  WalkOptions options;
  options.undo = true;
  // Undo is a walk like a drop of that one folder, with the undo option set.
  StartRun({DroppedItem{true, path}}, options);
}
