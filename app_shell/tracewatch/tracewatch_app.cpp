// The program: one instance, one modal dialog.
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/tracewatch/tracewatch.h"
#include "app_shell/tracewatch/tracewatch_dialog.h"
#include "ce/kernel.h"
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "mfc/cwinapp.h"

namespace tracewatch {
namespace {

constexpr ce::DWORD kListStyle = ce::WS_VISIBLE | ce::WS_BORDER | ce::WS_TABSTOP;
constexpr ce::DWORD kButtonStyle = ce::BS_PUSHBUTTON | ce::WS_VISIBLE | ce::WS_TABSTOP;
constexpr ce::DialogItemTemplate kItems[] = {
    {kListStyle, 0, 0, 0, 91, 109, kIdcList, u"ListBox", u""},
    {kButtonStyle, 0, 2, 109, 40, 9, kIdcClear, u"BUTTON", u"clr"},
    {kButtonStyle, 0, 50, 109, 40, 9, kIdcExit, u"BUTTON", u"Exit"},
};
constexpr ce::DialogTemplate kDialog = {ce::WS_POPUP | ce::WS_BORDER, 0, 0, 0, 94, 118, u"Tracewatch", u"System", 8,
                                        kItems};
constexpr ce::DialogResource kDialogs[] = {{kIddTracewatch, &kDialog}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}};

class CTracewatchApp : public mfc::CWinApp {
 public:
  ce::BOOL InitInstance() override {
    if (ce::HANDLE other = ce::OpenEvent(ce::EVENT_ALL_ACCESS, ce::FALSE, shell::kTitleTracewatch)) {
      ce::CloseHandle(other);
      return ce::FALSE;
    }
    instance_ = ce::CreateEvent(nullptr, ce::TRUE, ce::TRUE, shell::kTitleTracewatch);
    CTracewatchDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return ce::FALSE;
  }
  int ExitInstance() override {
    if (instance_) ce::CloseHandle(instance_);
    return 0;
  }

 private:
  ce::HANDLE instance_{};
};

int TracewatchMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
  CTracewatchApp app;
  return mfc::AfxWinMain(app, instance, previous, commandLine, show);
}

}  // namespace
}  // namespace tracewatch

bool Tracewatch_Install(ce::sim::Device& device, std::u16string_view programPath) {
  ce::sim::RegisterResources(device, u"Tracewatch.exe", tracewatch::kResources);
  return ce::sim::InstallProgram(device, programPath, {"Tracewatch.exe", &tracewatch::TracewatchMain});
}
