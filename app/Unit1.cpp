/*
 * Turns a file drop on the main window into one walk over the dropped items. Creating the form
 * registers it for drops and settles the decoder's path. Each WM_DROPFILES message is then read
 * into a list of items, which WalkDrop works through, reporting to a TreeLog on this form, before
 * the handler returns.
 */
#include "app/Unit1.h"

#include <string>
#include <vector>

#include "app/tree_log.h"
#include "app/ui/application.h"
#include "app/ui/win32.h"
#include "app/walk.h"
#include "common/path.h"
#include "decode/decoder_path.h"
#include "decode/xa_decoder.h"

TForm1* Form1 = nullptr;

namespace {

template <class T>
bool Bind(T*& field, TComponent* component) {
  // A component of another class gives null here, so a mismatch is reported as false, not kept as
  // a wrongly typed pointer.
  field = dynamic_cast<T*>(component);
  return field != nullptr;
}

// The shell's release of a drop, on every way out of the handler.
class DropRelease {
 public:
  explicit DropRelease(HDROP drop) : drop_(drop) {}
  ~DropRelease() { DragFinish(drop_); }
  DropRelease(const DropRelease&) = delete;
  DropRelease& operator=(const DropRelease&) = delete;

 private:
  HDROP drop_;
};

DroppedItem ReadDroppedItem(HDROP drop, UINT index) {
  DroppedItem item;
  // The length first: a name that would not fit a path buffer counts as none,
  // rather than arriving cut short.
  UINT length = DragQueryFileA(drop, index, nullptr, 0);
  // The length leaves out the terminating null, so a name of exactly kPathBufferSize bytes is
  // refused too: it would need one byte more.
  if (length == 0 || length >= kPathBufferSize) return item;
  char path[kPathBufferSize];
  if (DragQueryFileA(drop, index, path, sizeof path) == 0) return item;
  item.has_name = true;
  item.path = path;
  return item;
}

}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {}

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
    Application->MessageBox("XA.EXEをこのツールと同じフォルダに置いてください", "ERROR!",
                            MB_OK | MB_ICONEXCLAMATION);
    Application->Terminate();
  }
}

void TForm1::Dispatch(TMessage& Message) {
  if (Message.Msg == WM_DROPFILES) {
    WMDropFiles(Message);
    return;
  }
  TForm::Dispatch(Message);
}

void TForm1::WMDropFiles(TMessage& Message) {
  HDROP drop = reinterpret_cast<HDROP>(Message.WParam);
  DropRelease release(drop);
  // Index 0xFFFFFFFF asks for the number of items instead of a name.
  UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<DroppedItem> items;
  items.reserve(count);
  // Items without a name stay in the list, so the walk still meets them in drop order.
  for (UINT i = 0; i < count; ++i) items.push_back(ReadDroppedItem(drop, i));
  TreeLog log(*this);
  WalkDrop(items, WalkOptions(), log);
}
