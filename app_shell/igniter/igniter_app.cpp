// The program: one instance; starts Tracewatch and Warden, then runs its hidden dialog.
#include "app_shell/igniter/igniter.h"
#include "app_shell/igniter/igniter_dialog.h"
#include "app_shell/shellcommon/dialog_program.h"
#include "app_shell/shellcommon/program_launcher.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/kernel.h"
#include "ce/resources.h"
#include "mfc/cwinapp.h"

namespace igniter {
namespace {

constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP, 0, 0, 0, 40, 20, u"Igniter", u"System", 8, {}};
constexpr ce::DialogResource kDialogs[] = {{kIddIgniter, &kDialog}};
constexpr ce::IconResource kIcons[] = {{mfc::IDR_MAINFRAME, u"\\Windows\\Igniter\\128.png"}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}, kIcons};

void Start(const char16_t* program) {
  if (ce::HANDLE p = shell::LaunchProgram(program, false, ce::SW_SHOW)) ce::CloseHandle(p);
}

class CIgniterApp : public shell::SingleInstanceApp {
 public:
  ce::BOOL InitInstance() override {
    if (!FirstInstance(shell::kTitleIgniter)) return ce::FALSE;
    Start(u"Tracewatch.exe");
    if (!shell::WindowExists(shell::kTitleWarden)) Start(u"Warden.exe");
    shell::RunModalDialog<CIgniterDlg>(*this);
    return ce::FALSE;
  }
};

}  // namespace
}  // namespace igniter

bool Igniter_Install(ce::sim::Device& device, std::u16string_view programPath) {
  return shell::InstallDialogProgram(device, programPath, "Igniter.exe", igniter::kResources,
                                     &shell::AppMain<igniter::CIgniterApp>);
}
