// The program: runs its dialog (Igniter starts it only when no "CursorDialog" exists).
#include "app_shell/popups/lumcursor/lumcursor.h"
#include "app_shell/popups/lumcursor/lumcursor_dialog.h"
#include "app_shell/shellcommon/dialog_program.h"
#include "ce/resources.h"
#include "mfc/cwinapp.h"

namespace popups {
namespace {

// The size here hardly matters, as OnInitDialog moves and resizes the window itself.
constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP, 0, 0, 0, 40, 20, u"CursorDialog", u"System", 8, {}};
// The id must be the one CLumCursorDlg hands to CDialog, or its template would not be found.
constexpr ce::DialogResource kDialogs[] = {{kIddLumCursor, &kDialog}};
constexpr ce::IconResource kIcons[] = {{mfc::IDR_MAINFRAME, u"\\Windows\\LumCursor\\128.png"}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}, kIcons};

using CLumCursorApp = shell::DialogApp<CLumCursorDlg>;

}  // namespace
}  // namespace popups

// Ties the program path to the resources above and to the entry point that runs CLumCursorApp.
bool LumCursor_Install(ce::sim::Device& device, std::u16string_view programPath) {
  return shell::InstallDialogProgram(device, programPath, "LumCursor.exe", popups::kResources,
                                     &shell::AppMain<popups::CLumCursorApp>);
}
