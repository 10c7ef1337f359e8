// The program: one instance (event "UnplugApp"), then the countdown window.
#include "app_shell/popups/unplug/unplug.h"
#include "app_shell/popups/unplug/unplug_dialog.h"
#include "app_shell/shellcommon/dialog_program.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/resources.h"
#include "mfc/cwinapp.h"

namespace popups {
namespace {

constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP, 0, 0, 0, 40, 20, u"UnplugApp", u"System", 8, {}};
// Registered under the base window's id, because CUnplugDlg leaves the choice of template to the
// CConfirmWindow constructor.
constexpr ce::DialogResource kDialogs[] = {{kIddConfirmWindow, &kDialog}};
constexpr ce::IconResource kIcons[] = {{mfc::IDR_MAINFRAME, u"\\Windows\\Unplug\\128.png"}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}, kIcons};

class CUnplugApp : public shell::SingleInstanceApp {
 public:
  ce::BOOL InitInstance() override {
    // A second start gets false here and ends without opening a window.
    if (FirstInstance(shell::kTitleUnplug)) shell::RunModalDialog<CUnplugDlg>(*this);
    // The modal dialog has already run to its end, so FALSE tells MFC not to enter a message loop.
    return ce::FALSE;
  }
};

}  // namespace
}  // namespace popups

// Ties the program path to the resources and to the entry point that runs CUnplugApp.
bool Unplug_Install(ce::sim::Device& device, std::u16string_view programPath) {
  return shell::InstallDialogProgram(device, programPath, "Unplug.exe", popups::kResources,
                                     &shell::AppMain<popups::CUnplugApp>);
}
