// The program: every start opens a warning (no single-instance event).
#include "app_shell/popups/cautionbox/cautionbox.h"
#include "app_shell/popups/cautionbox/cautionbox_dialog.h"
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "mfc/cwinapp.h"

namespace popups {
namespace {

constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP, 0, 0, 0, 40, 20, u"UnplugApp", u"System", 8, {}};
constexpr ce::DialogResource kDialogs[] = {{kIddConfirmWindow, &kDialog}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}};

class CCautionboxApp : public mfc::CWinApp {
 public:
  ce::BOOL InitInstance() override {
    CCautionboxDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return ce::FALSE;
  }
};

int CautionboxMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
  CCautionboxApp app;
  return mfc::AfxWinMain(app, instance, previous, commandLine, show);
}

}  // namespace
}  // namespace popups

bool Cautionbox_Install(ce::sim::Device& device, std::u16string_view programPath) {
  ce::sim::RegisterResources(device, u"Cautionbox.exe", popups::kResources);
  return ce::sim::InstallProgram(device, programPath, {"Cautionbox.exe", &popups::CautionboxMain});
}
