// A form: a top-level window filled from its form resource, the RCDATA
// resource named after the form's class in capitals (TForm1 -> "TFORM1").
// One static window procedure finds the form and hands each message to its
// virtual Dispatch; a derived form binds messages there, its components to its
// fields in BindField and its handlers by name in FindMethod.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/window/ui/component.h"
#include "app/window/ui/controls.h"
#include "app/window/ui/win32.h"

// The first message number a derived form may use for its own messages.
constexpr UINT kFormMessageBase = WM_APP + 16;

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

class TForm : public TComponent {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;
  const char* ClassName() const override { return "TForm"; }

  HWND Handle() const { return handle_; }
  // Shows the window where the resource put it.
  void Show();
  // Invalidates the client area, children included, and paints it at once.
  void Repaint();
  // Runs `work` on the window's thread and returns when it has run: from
  // another thread it is handed over as a sent message, which the window's
  // thread takes between its other messages (and in its dialogs' loops).
  void Synchronize(const std::function<void()>& work);
  // A key message from the loop before the dialog manager sees it; true when
  // the form acted on it.
  virtual bool IsShortCut(const MSG& message);

  std::string Caption;
  int Left = 0;
  int Top = 0;
  int ClientWidth = 0;
  int ClientHeight = 0;
  TNotifyEvent OnCreate;

 protected:
  // The default handling of every message; a derived form calls it for the
  // messages it does not handle itself.
  virtual void Dispatch(TMessage& message);
  // Binds a component of the resource to the field of its name; false when the
  // form has no such field of that type.
  virtual bool BindField(const std::string& name, TComponent* component);
  // The handler of this name, or an empty one.
  virtual TNotifyEvent FindMethod(const std::string& name);

 private:
  friend class TApplication;
  // Reads the resource, creates the hidden window and the components, and
  // binds them; throws Exception when the resource cannot be used.
  void Load();
  // Runs OnCreate, showing what escapes it in the exception dialog.
  void DoCreate();
  void SetProperty(const FormProperty& property);
  // The form's font at the current dpi.
  void MakeFont();
  // The window's outer size for the designed client area at the current dpi.
  SIZE OuterSize() const;
  // Font, controls and size again for a new dpi, the window in `suggested`.
  void ChangeScale(int dpi, const RECT& suggested);
  int Scaled(int pixels) const { return MulDiv(pixels, dpi_, 96); }
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

  HWND handle_ = nullptr;
  HFONT font_ = nullptr;
  HBRUSH background_ = nullptr;
  DWORD style_ = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  int font_height_ = -12;  // at 96 dpi, as every size the resource gives
  int dpi_ = 96;
  int font_charset_ = DEFAULT_CHARSET;
  std::string font_name_;
  std::vector<TControl*> controls_;  // in creation order; owned as components
  HWND focused_ = nullptr;           // restored when the form is activated again
  DWORD thread_ = 0;                 // the window's thread
};
