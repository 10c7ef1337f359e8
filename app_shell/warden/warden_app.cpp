// The program: LumApi bound at start, one instance, one hidden modal dialog.
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/warden/lumapi_binding.h"
#include "app_shell/warden/warden.h"
#include "app_shell/warden/warden_dialog.h"
#include "ce/kernel.h"
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "mfc/cwinapp.h"

namespace warden {
namespace {

constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP, 0, 0, 0, 40, 20, u"Warden", u"System", 8, {}};
constexpr ce::DialogResource kDialogs[] = {{kIddWarden, &kDialog}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}};

class CWardenApp : public mfc::CWinApp {
 public:
  ce::BOOL InitInstance() override {
    lumApi_.Load();
    if (ce::HANDLE other = ce::OpenEvent(ce::EVENT_ALL_ACCESS, ce::FALSE, shell::kTitleWarden)) {
      ce::CloseHandle(other);
      return ce::FALSE;
    }
    instance_ = ce::CreateEvent(nullptr, ce::TRUE, ce::TRUE, shell::kTitleWarden);
    CWardenDlg dlg(lumApi_);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return ce::FALSE;
  }
  int ExitInstance() override {
    if (instance_) ce::CloseHandle(instance_);
    return 0;
  }

 private:
  LumApiBinding lumApi_;
  ce::HANDLE instance_{};
};

int WardenMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
  CWardenApp app;
  return mfc::AfxWinMain(app, instance, previous, commandLine, show);
}

}  // namespace
}  // namespace warden

bool Warden_Install(ce::sim::Device& device, std::u16string_view programPath) {
  ce::sim::RegisterResources(device, u"Warden.exe", warden::kResources);
  return ce::sim::InstallProgram(device, programPath, {"Warden.exe", &warden::WardenMain});
}
