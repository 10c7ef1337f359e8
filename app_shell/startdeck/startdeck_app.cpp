// The launcher program: one instance (event "Startdeck"), then its modal main window.
#include "app_shell/shellcommon/dialog_program.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/startdeck/startdeck.h"
#include "app_shell/startdeck/startdeck_dialog.h"
#include "ce/resources.h"
#include "mfc/cwinapp.h"

namespace startdeck {
namespace {

constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP, 0, 0, 0, 40, 20, u"Startdeck", u"System", 8, {}};
constexpr ce::DialogResource kDialogs[] = {{kIddStartdeck, &kDialog}};
constexpr ce::BitmapResource kBitmaps[] = {{kIdbBackgroundLarge, u"\\Windows\\Startdeck\\6300.bmp"},
                                           {kIdbBackgroundSmall, u"\\Windows\\Startdeck\\6313.bmp"}};
constexpr ce::IconResource kIcons[] = {{mfc::IDR_MAINFRAME, u"\\Windows\\Startdeck\\128.png"}};
// Filled by position: an empty first table, then dialogs, bitmaps and icons.
constexpr ce::ResourceTable kResources = {{}, kDialogs, kBitmaps, kIcons};

class CStartdeckApp : public shell::SingleInstanceApp {
 public:
  ce::BOOL InitInstance() override {
    // The modal dialog runs its own message loop, so this call lasts as long as the launcher does.
    // A second instance skips it and ends at once.
    if (FirstInstance(shell::kTitleStartdeck)) shell::RunModalDialog<CStartdeckDlg>(*this);
    // FALSE keeps MFC from entering the application's message loop, which has nothing left to
    // serve once the dialog has closed.
    return ce::FALSE;
  }
};

}  // namespace
}  // namespace startdeck

bool Startdeck_Install(ce::sim::Device& device, std::u16string_view programPath) {
  // The resource table goes in by name here because the dialog looks up its template and
  // background bitmaps by the ids from startdeck_dialog.h.
  return shell::InstallDialogProgram(device, programPath, "Startdeck.exe", startdeck::kResources,
                                     &shell::AppMain<startdeck::CStartdeckApp>);
}
