// The start-up of a shell program built around one dialog: a guard against a second
// instance, the dialog run modally as the main window, the program entry and its install.
#pragma once

#include <string_view>

#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "ce/types.h"
#include "mfc/cwinapp.h"

namespace shell {

// The named event that marks a running instance, kept from Acquire until Release or the end.
class SingleInstance {
 public:
  SingleInstance() = default;
  ~SingleInstance() { Release(); }
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // False when another instance already holds the event; else creates and keeps it.
  bool Acquire(const char16_t* name);
  void Release();

 private:
  ce::HANDLE event_{};
};

// Runs dlg modally with it as the app's main window for that time.
template <class Dialog>
void RunModalDialog(mfc::CWinApp& app, Dialog& dlg) {
  app.m_pMainWnd = &dlg;
  dlg.DoModal();
  app.m_pMainWnd = nullptr;
}

template <class Dialog>
void RunModalDialog(mfc::CWinApp& app) {
  Dialog dlg;
  RunModalDialog(app, dlg);
}

// A program that ends at once when another instance runs; its event is kept until ExitInstance.
class SingleInstanceApp : public mfc::CWinApp {
 public:
  int ExitInstance() override {
    instance_.Release();
    return 0;
  }

 protected:
  // True for the first instance under this name, which then holds the name.
  bool FirstInstance(const char16_t* name) { return instance_.Acquire(name); }

 private:
  SingleInstance instance_;
};

// A program that runs its dialog on every start, then ends.
template <class Dialog>
class DialogApp : public mfc::CWinApp {
 public:
  ce::BOOL InitInstance() override {
    RunModalDialog<Dialog>(*this);
    return ce::FALSE;
  }
};

// The program entry of a framework program whose application object is an App.
template <class App>
int AppMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
  App app;
  return mfc::AfxWinMain(app, instance, previous, commandLine, show);
}

// Registers the program's resources under its file name (ASCII) and the program at programPath.
bool InstallDialogProgram(ce::sim::Device& device, std::u16string_view programPath, std::string_view fileName,
                          const ce::ResourceTable& resources, ce::sim::ProgramMain main);

}  // namespace shell
