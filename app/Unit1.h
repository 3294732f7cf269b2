// The main window: the form TForm1 filled from the form resource TFORM1, its
// creation handler and its drop handler.
#pragma once

#include "app/ui/controls.h"
#include "app/ui/form.h"

class TForm1 : public TForm {
 public:
  TTreeView* TreeView1 = nullptr;
  TLabel* Label1 = nullptr;
  TCheckBox* CheckBox1 = nullptr;

  // Registers the window as a drop target and looks for XA.EXE beside the
  // program; without it, tells the user and ends the start-up.
  void FormCreate(TObject* Sender);

  explicit TForm1(TComponent* Owner);
  const char* ClassName() const override { return "TForm1"; }

 protected:
  // WM_DROPFILES goes to WMDropFiles, everything else to TForm.
  void Dispatch(TMessage& Message) override;
  bool BindField(const std::string& name, TComponent* component) override;
  TNotifyEvent FindMethod(const std::string& name) override;

 private:
  // Walks the dropped folders; returns when the whole drop is done.
  void WMDropFiles(TMessage& Message);
};

extern TForm1* Form1;
