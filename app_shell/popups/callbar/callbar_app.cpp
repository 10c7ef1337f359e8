// The program: one modal dialog, started once by the phone program.
#include "app_shell/popups/callbar/callbar.h"
#include "app_shell/popups/callbar/callbar_dlg.h"
#include "ce/loader.h"
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "ce/windows.h"
#include "mfc/cwinapp.h"

namespace callbar {
namespace {

constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP, 0, 0, 0, 80, 25, u"Bluetooth Callbar", u"System", 8, {}};
constexpr ce::DialogResource kDialogs[] = {{kIddCallbar, &kDialog}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}};

class CCallbarApp : public mfc::CWinApp {
 public:
  ce::BOOL InitInstance() override {
    ce::LoadLibrary(u"LumGuiLib.dll");
    CCallbarDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return ce::FALSE;
  }
};

int CallbarMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
  CCallbarApp app;
  return mfc::AfxWinMain(app, instance, previous, commandLine, show);
}

}  // namespace
}  // namespace callbar

bool Callbar_Install(ce::sim::Device& device, std::u16string_view programPath) {
  ce::sim::RegisterResources(device, u"Callbar.exe", callbar::kResources);
  return ce::sim::InstallProgram(device, programPath, {"Callbar.exe", &callbar::CallbarMain});
}
