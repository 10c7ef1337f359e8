// The program: runs Deployer's dialog modally, then ends.
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "ce/windows.h"
#include "install/deployer/deployer.h"
#include "install/deployer/deployer_dialog.h"
#include "mfc/cwinapp.h"

namespace deployer {
namespace {

constexpr ce::DialogItemTemplate kItems[] = {
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::WS_BORDER | ce::SS_CENTER, 0, 0, 0, 160, 14, kIdcStatus, u"STATIC", u""},
};
constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 160, 100, kCaption,
                                        u"Times New Roman", 20, kItems};
constexpr ce::DialogResource kDialogs[] = {{kIddDeployer, &kDialog}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}};

class CDeployerApp : public mfc::CWinApp {
 public:
  ce::BOOL InitInstance() override {
    CDeployerDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return ce::FALSE;
  }
};

int DeployerMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
  CDeployerApp app;
  return mfc::AfxWinMain(app, instance, previous, commandLine, show);
}

}  // namespace
}  // namespace deployer

bool Deployer_Install(ce::sim::Device& device, std::u16string_view programPath) {
  ce::sim::RegisterResources(device, u"Deployer.exe", deployer::kResources);
  return ce::sim::InstallProgram(device, programPath, {"Deployer.exe", &deployer::DeployerMain});
}
