// The launcher program: one instance (event "Startdeck"), then its modal main window.
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/startdeck/startdeck.h"
#include "app_shell/startdeck/startdeck_dialog.h"
#include "ce/kernel.h"
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "mfc/cwinapp.h"

namespace startdeck {
namespace {

constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP, 0, 0, 0, 40, 20, u"Startdeck", u"System", 8, {}};
constexpr ce::DialogResource kDialogs[] = {{kIddStartdeck, &kDialog}};
constexpr ce::BitmapResource kBitmaps[] = {{kIdbBackgroundLarge, u"\\Windows\\Startdeck\\6300.bmp"},
                                           {kIdbBackgroundSmall, u"\\Windows\\Startdeck\\6313.bmp"}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, kBitmaps};

class CStartdeckApp : public mfc::CWinApp {
 public:
  ce::BOOL InitInstance() override {
    if (ce::HANDLE other = ce::OpenEvent(ce::EVENT_ALL_ACCESS, ce::FALSE, shell::kTitleStartdeck)) {
      ce::CloseHandle(other);
      return ce::FALSE;
    }
    instance_ = ce::CreateEvent(nullptr, ce::TRUE, ce::TRUE, shell::kTitleStartdeck);
    {
      CStartdeckDlg dlg;
      m_pMainWnd = &dlg;
      dlg.DoModal();
      m_pMainWnd = nullptr;
    }
    return ce::FALSE;
  }
  int ExitInstance() override {
    if (instance_) ce::CloseHandle(instance_);
    return 0;
  }

 private:
  ce::HANDLE instance_{};
};

int StartdeckMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
  CStartdeckApp app;
  return mfc::AfxWinMain(app, instance, previous, commandLine, show);
}

}  // namespace
}  // namespace startdeck

bool Startdeck_Install(ce::sim::Device& device, std::u16string_view programPath) {
  ce::sim::RegisterResources(device, u"Startdeck.exe", startdeck::kResources);
  return ce::sim::InstallProgram(device, programPath, {"Startdeck.exe", &startdeck::StartdeckMain});
}
