// The program: one instance (event "UnplugApp"), then the countdown window.
#include "app_shell/popups/unplug/unplug.h"
#include "app_shell/popups/unplug/unplug_dialog.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/kernel.h"
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "mfc/cwinapp.h"

namespace popups {
namespace {

constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP, 0, 0, 0, 40, 20, u"UnplugApp", u"System", 8, {}};
constexpr ce::DialogResource kDialogs[] = {{kIddConfirmWindow, &kDialog}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}};

class CUnplugApp : public mfc::CWinApp {
 public:
  ce::BOOL InitInstance() override {
    if (ce::HANDLE other = ce::OpenEvent(ce::EVENT_ALL_ACCESS, ce::FALSE, shell::kTitleUnplug)) {
      ce::CloseHandle(other);
      return ce::FALSE;
    }
    instance_ = ce::CreateEvent(nullptr, ce::TRUE, ce::TRUE, shell::kTitleUnplug);
    {
      CUnplugDlg dlg;
      m_pMainWnd = &dlg;
      dlg.DoModal();
      m_pMainWnd = nullptr;
    }
    return ce::FALSE;
  }
  int ExitInstance() override {
    if (instance_) ce::CloseHandle(instance_);
    return 0;
  }

 private:
  ce::HANDLE instance_{};
};

int UnplugMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
  CUnplugApp app;
  return mfc::AfxWinMain(app, instance, previous, commandLine, show);
}

}  // namespace
}  // namespace popups

bool Unplug_Install(ce::sim::Device& device, std::u16string_view programPath) {
  ce::sim::RegisterResources(device, u"Unplug.exe", popups::kResources);
  return ce::sim::InstallProgram(device, programPath, {"Unplug.exe", &popups::UnplugMain});
}
