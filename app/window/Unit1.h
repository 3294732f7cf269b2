// The main window: the form TForm1 filled from the form resource TFORM1, its
// creation handler, its drop handler and the runs of the walk it starts.
#pragma once

#include <memory>
#include <vector>

#include "app/walk.h"
#include "app/window/tree_log.h"
#include "app/window/ui/controls.h"
#include "app/window/ui/form.h"
#include "app/window/ui/taskbar.h"

class TForm1 : public TForm {
 public:
  TTreeView* TreeView1 = nullptr;
  TLabel* Label1 = nullptr;
  TCheckBox* CheckBox1 = nullptr;

  // Registers the window as a drop target and looks for XA.EXE beside the
  // program; without it, tells the user and ends the start-up.
  void FormCreate(TObject* Sender);
  // Folders given on the command line: walked as a drop of them once the
  // window is shown.
  void DropWhenShown(std::vector<DroppedItem> items);

  explicit TForm1(TComponent* Owner);
  ~TForm1() override;
  const char* ClassName() const override { return "TForm1"; }

 protected:
  // The drop, the close box, the tree's menu and the run's own messages here,
  // everything else to TForm.
  void Dispatch(TMessage& Message) override;
  bool BindField(const std::string& name, TComponent* component) override;
  TNotifyEvent FindMethod(const std::string& name) override;
  // Esc stops the run; Ctrl+C in the tree copies the selected node.
  bool IsShortCut(const MSG& message) override;

 private:
  // Starts a walk of the dropped folders; refused while a run goes on.
  void WMDropFiles(TMessage& Message);
  // While a run goes on, asks whether to stop it; the window closes once the
  // song folder at work is done.
  void WMClose(TMessage& Message);
  void WMContextMenu(TMessage& Message);
  void StartRun(std::vector<DroppedItem> items, const WalkOptions& options);
  // The run's queued events made nodes.
  void DrainRun();
  void RunEnded();
  void StopRun();
  // The selected node and its children, or the whole tree, as text.
  void CopyLog();
  void SaveLog();
  void UndoCollection(const TTreeNode* node);

  std::unique_ptr<TreeLog> run_;  // the run going on, or null
  TTaskbarProgress taskbar_;
  DWORD drained_at_ = 0;
  DWORD drain_every_ = 100;  // milliseconds, from how long the last batch took
  bool close_when_ended_ = false;
  std::vector<DroppedItem> command_line_items_;
  CollectionNodes collections_;
};

extern TForm1* Form1;
