// The program: one instance; starts Tracewatch and Warden, then runs its hidden dialog.
#include "app_shell/igniter/igniter.h"
#include "app_shell/igniter/igniter_dialog.h"
#include "app_shell/shellcommon/program_launcher.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/kernel.h"
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "mfc/cwinapp.h"

namespace igniter {
namespace {

constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP, 0, 0, 0, 40, 20, u"Igniter", u"System", 8, {}};
constexpr ce::DialogResource kDialogs[] = {{kIddIgniter, &kDialog}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}};

void Start(const char16_t* program) {
  if (ce::HANDLE p = shell::LaunchProgram(program, false, ce::SW_SHOW)) ce::CloseHandle(p);
}

class CIgniterApp : public mfc::CWinApp {
 public:
  ce::BOOL InitInstance() override {
    if (ce::HANDLE other = ce::OpenEvent(ce::EVENT_ALL_ACCESS, ce::FALSE, shell::kTitleIgniter)) {
      ce::CloseHandle(other);
      return ce::FALSE;
    }
    instance_ = ce::CreateEvent(nullptr, ce::TRUE, ce::TRUE, shell::kTitleIgniter);
    Start(u"Tracewatch.exe");
    if (!shell::WindowExists(shell::kTitleWarden)) Start(u"Warden.exe");
    CIgniterDlg dlg;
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
  ce::HANDLE instance_{};
};

int IgniterMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
  CIgniterApp app;
  return mfc::AfxWinMain(app, instance, previous, commandLine, show);
}

}  // namespace
}  // namespace igniter

bool Igniter_Install(ce::sim::Device& device, std::u16string_view programPath) {
  ce::sim::RegisterResources(device, u"Igniter.exe", igniter::kResources);
  return ce::sim::InstallProgram(device, programPath, {"Igniter.exe", &igniter::IgniterMain});
}
