// The program: runs its dialog (Igniter starts it only when no "CursorDialog" exists).
#include "app_shell/popups/lumcursor/lumcursor.h"
#include "app_shell/popups/lumcursor/lumcursor_dialog.h"
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "mfc/cwinapp.h"

namespace popups {
namespace {

constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP, 0, 0, 0, 40, 20, u"CursorDialog", u"System", 8, {}};
constexpr ce::DialogResource kDialogs[] = {{kIddLumCursor, &kDialog}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}};

class CLumCursorApp : public mfc::CWinApp {
 public:
  ce::BOOL InitInstance() override {
    CLumCursorDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return ce::FALSE;
  }
};

int LumCursorMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
  CLumCursorApp app;
  return mfc::AfxWinMain(app, instance, previous, commandLine, show);
}

}  // namespace
}  // namespace popups

bool LumCursor_Install(ce::sim::Device& device, std::u16string_view programPath) {
  ce::sim::RegisterResources(device, u"LumCursor.exe", popups::kResources);
  return ce::sim::InstallProgram(device, programPath, {"LumCursor.exe", &popups::LumCursorMain});
}
