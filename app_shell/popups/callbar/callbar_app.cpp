// The program: one modal dialog, started once by the phone program.
#include "app_shell/popups/callbar/callbar.h"
#include "app_shell/popups/callbar/callbar_dlg.h"
#include "app_shell/shellcommon/dialog_program.h"
#include "ce/loader.h"
#include "ce/resources.h"
#include "ce/windows.h"
#include "mfc/cwinapp.h"

namespace callbar {
namespace {

// The size here is only a start: the dialog shrinks itself to nothing in OnInitDialog and takes
// its real place on a show command.
constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP, 0, 0, 0, 80, 25, u"Bluetooth Callbar", u"System", 8, {}};
// The id must be the one CCallbarDlg hands to CDialog, or its template is not found.
constexpr ce::DialogResource kDialogs[] = {{kIddCallbar, &kDialog}};
constexpr ce::IconResource kIcons[] = {{mfc::IDR_MAINFRAME, u"\\Windows\\Callbar\\128.png"}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}, kIcons};

class CCallbarApp : public mfc::CWinApp {
 public:
  ce::BOOL InitInstance() override {
    ce::LoadLibrary(u"LumGuiLib.dll");
    shell::RunModalDialog<CCallbarDlg>(*this);
    // FALSE makes MFC leave without a message loop; the modal dialog has already run its own.
    return ce::FALSE;
  }
};

}  // namespace
}  // namespace callbar

bool Callbar_Install(ce::sim::Device& device, std::u16string_view programPath) {
  return shell::InstallDialogProgram(device, programPath, "Callbar.exe", callbar::kResources,
                                     &shell::AppMain<callbar::CCallbarApp>);
}
