// The program: every start opens a warning (no single-instance event).
#include "app_shell/popups/cautionbox/cautionbox.h"
#include "app_shell/popups/cautionbox/cautionbox_dialog.h"
#include "app_shell/shellcommon/dialog_program.h"
#include "ce/resources.h"
#include "mfc/cwinapp.h"

namespace popups {
namespace {

// The template's size does not last: OnInitDialog resizes the window to the dialog's own width and
// height.
constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP, 0, 0, 0, 40, 20, u"UnplugApp", u"System", 8, {}};
// Pairs the template with the id by which the dialog is looked up.
constexpr ce::DialogResource kDialogs[] = {{kIddConfirmWindow, &kDialog}};
constexpr ce::IconResource kIcons[] = {{mfc::IDR_MAINFRAME, u"\\Windows\\Cautionbox\\128.png"}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}, kIcons};

using CCautionboxApp = shell::DialogApp<CCautionboxDlg>;

}  // namespace
}  // namespace popups

// Registers the program under the given path with its resources and entry point; nothing is shown
// until it is started.
bool Cautionbox_Install(ce::sim::Device& device, std::u16string_view programPath) {
  return shell::InstallDialogProgram(device, programPath, "Cautionbox.exe", popups::kResources,
                                     &shell::AppMain<popups::CCautionboxApp>);
}
