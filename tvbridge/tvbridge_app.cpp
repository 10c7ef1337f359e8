// The program: runs the bridge's dialog modally, then ends (no single-instance check).
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "ce/windows.h"
#include "mfc/cwinapp.h"
#include "tvbridge/tvbridge.h"
#include "tvbridge/tvbridge_dialog.h"

namespace tvbridge {
namespace {

// Pop-up, visible, no caption, no controls. The title is the one the shell closes the TV
// program by.
constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 40, 20, shell::kTitleTv, u"System", 8, {}};
constexpr ce::DialogResource kDialogs[] = {{kIddTvbridge, &kDialog}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}};

class CTvbridgeApp : public mfc::CWinApp {
 public:
  ce::BOOL InitInstance() override {
    CTvbridgeDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return ce::FALSE;
  }
};

int TvbridgeMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
  CTvbridgeApp app;
  return mfc::AfxWinMain(app, instance, previous, commandLine, show);
}

}  // namespace
}  // namespace tvbridge

bool Tvbridge_Install(ce::sim::Device& device, std::u16string_view programPath) {
  ce::sim::RegisterResources(device, u"Tvbridge.exe", tvbridge::kResources);
  return ce::sim::InstallProgram(device, programPath, {"Tvbridge.exe", &tvbridge::TvbridgeMain});
}
