// The program: LumApi bound at start, one instance, one hidden modal dialog.
#include "app_shell/shellcommon/dialog_program.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/warden/lumapi_binding.h"
#include "app_shell/warden/warden.h"
#include "app_shell/warden/warden_dialog.h"
#include "ce/resources.h"
#include "mfc/cwinapp.h"

namespace warden {
namespace {

constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP, 0, 0, 0, 40, 20, u"Warden", u"System", 8, {}};
// The id ties this template to the one CWardenDlg passes to its base class.
constexpr ce::DialogResource kDialogs[] = {{kIddWarden, &kDialog}};
constexpr ce::IconResource kIcons[] = {{mfc::IDR_MAINFRAME, u"\\Windows\\Warden\\128.png"}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}, kIcons};

class CWardenApp : public shell::SingleInstanceApp {
 public:
  ce::BOOL InitInstance() override {
    // Comes before the instance check, so a second Warden also loads the binding before it gives
    // up.
    lumApi_.Load();
    if (!FirstInstance(shell::kTitleWarden)) return ce::FALSE;
    // The dialog keeps only a reference to the binding, which as a member of the application
    // outlives it.
    CWardenDlg dlg(lumApi_);
    shell::RunModalDialog(*this, dlg);
    // FALSE keeps MFC from entering the main message loop; by then the modal dialog has run its
    // own and closed.
    return ce::FALSE;
  }

 private:
  LumApiBinding lumApi_;
};

}  // namespace
}  // namespace warden

bool Warden_Install(ce::sim::Device& device, std::u16string_view programPath) {
  return shell::InstallDialogProgram(device, programPath, "Warden.exe", warden::kResources,
                                     &shell::AppMain<warden::CWardenApp>);
}
