// The application object: the program's title, its forms, the message loop
// and the dialogs owned by the application. `Application` is the one instance.
#pragma once

#include <exception>
#include <string>

#include "app/window/ui/component.h"
#include "app/window/ui/form.h"
#include "app/window/ui/win32.h"

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;
  const char* ClassName() const override { return "TApplication"; }

  // Loads the common controls and creates the hidden application window that
  // owns the application's message boxes.
  void Initialize();
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);

  // Creates a form owned by the application from its resource and sets
  // `reference` to it before the resource is read, so that its OnCreate may
  // use it. The first form created is the main form.
  template <class T>
  void CreateForm(T*& reference) {
    T* form = new T(this);
    reference = form;
    if (!main_form_) main_form_ = form;
    form->Load();
    form->DoCreate();
  }

  // Shows the main form and runs the message loop until the main form is
  // closed; returns at once when Terminate came first.
  void Run();
  // Ends the message loop, or keeps Run from starting it.
  void Terminate();
  bool Terminated() const { return terminated_; }
  TForm* MainForm() const { return main_form_; }
  HWND Handle() const { return handle_; }

  // MessageBoxA owned by the application window.
  int MessageBox(const char* text, const char* caption, UINT flags);
  // The exception dialog: the message with "." appended, the title as caption,
  // a stop sign and one OK button.
  void ShowException(const std::exception& e);
  // Called in a catch block: shows the exception in flight, drops EAbort.
  void HandleException();

 private:
  HWND handle_ = nullptr;
  std::string title_;
  TForm* main_form_ = nullptr;
  bool terminated_ = false;
};

extern TApplication* Application;
