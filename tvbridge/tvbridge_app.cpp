// The program: runs the bridge's dialog modally, then ends (no single-instance check).
#include "app_shell/shellcommon/dialog_program.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/resources.h"
#include "ce/windows.h"
#include "tvbridge/tvbridge.h"
#include "tvbridge/tvbridge_dialog.h"
#include "mfc/cwinapp.h"

namespace tvbridge {
namespace {

// Pop-up, visible, no caption, no controls. The title is the one the shell closes the TV
// program by.
constexpr ce::DialogTemplate kDialog = {
    ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 40, 20, shell::kTitleTv, u"System", 8, {}};
constexpr ce::DialogResource kDialogs[] = {{kIddTvbridge, &kDialog}};
constexpr ce::IconResource kIcons[] = {{mfc::IDR_MAINFRAME, u"\\Windows\\Tvbridge\\128.png"}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}, kIcons};

using CTvbridgeApp = shell::DialogApp<CTvbridgeDlg>;

}  // namespace
}  // namespace tvbridge

bool Tvbridge_Install(ce::sim::Device& device, std::u16string_view programPath) {
  return shell::InstallDialogProgram(device, programPath, "Tvbridge.exe", tvbridge::kResources,
                                     &shell::AppMain<tvbridge::CTvbridgeApp>);
}
