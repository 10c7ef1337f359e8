// The program: runs the check's dialog modally, then ends.
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "ce/windows.h"
#include "install/tallywise/tallywise.h"
#include "install/tallywise/tallywise_dialog.h"
#include "mfc/cwinapp.h"

namespace tallywise {
namespace {

// The position and size here hold only until OnInitDialog, which stretches the dialog over the
// screen and moves this text to fit its width.
constexpr ce::DialogItemTemplate kItems[] = {
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::SS_CENTER, 0, 0, 20, 160, 45, kIdcProgressText, u"STATIC", u""},
};
constexpr ce::DialogTemplate kDialog = {
    ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 160, 100, kCaption, u"System", 8, kItems};
constexpr ce::DialogResource kDialogs[] = {{kIddTallywise, &kDialog}};
constexpr ce::IconResource kIcons[] = {{mfc::IDR_MAINFRAME, u"\\Windows\\Tallywise\\128.png"}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}, kIcons};

class CTallywiseApp : public mfc::CWinApp {
 public:
  ce::BOOL InitInstance() override {
    CTallywiseDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // dlg is a local, so the application must not keep its address once the dialog is over.
    m_pMainWnd = nullptr;
    // The worker may still be returning after its end message; it uses dlg, so it is waited for
    // here. The destructor's own call then finds no handle and does nothing.
    dlg.JoinWorker();
    // FALSE keeps MFC from entering its main message loop: the modal dialog was the whole program.
    return ce::FALSE;
  }
};

int TallywiseMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
  CTallywiseApp app;
  return mfc::AfxWinMain(app, instance, previous, commandLine, show);
}

}  // namespace
}  // namespace tallywise

bool Tallywise_Install(ce::sim::Device& device, std::u16string_view programPath) {
  ce::sim::RegisterResources(device, u"Tallywise.exe", tallywise::kResources);
  return ce::sim::InstallProgram(device, programPath, {"Tallywise.exe", &tallywise::TallywiseMain});
}
