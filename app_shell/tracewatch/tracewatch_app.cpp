// The program: one instance, one modal dialog.
#include "app_shell/shellcommon/dialog_program.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/tracewatch/tracewatch.h"
#include "app_shell/tracewatch/tracewatch_dialog.h"
#include "ce/resources.h"
#include "mfc/cwinapp.h"

namespace tracewatch {
namespace {

constexpr ce::DWORD kListStyle = ce::WS_VISIBLE | ce::WS_BORDER | ce::WS_VSCROLL | ce::WS_TABSTOP;
constexpr ce::DWORD kButtonStyle = ce::BS_PUSHBUTTON | ce::WS_VISIBLE | ce::WS_TABSTOP;
// The list is 109 units high and the buttons fill the 9 below it, which adds up to the dialog's
// height of 118.
constexpr ce::DialogItemTemplate kItems[] = {
    {kListStyle, 0, 0, 0, 91, 109, kIdcList, u"ListBox", u""},
    {kButtonStyle, 0, 2, 109, 40, 9, kIdcClear, u"BUTTON", u"clr"},
    {kButtonStyle, 0, 50, 109, 40, 9, kIdcExit, u"BUTTON", u"Exit"},
};
// The dialog itself has no WS_VISIBLE, so creating it shows nothing; its controls have it and
// appear once the dialog is shown.
constexpr ce::DialogTemplate kDialog = {
    ce::WS_POPUP | ce::WS_BORDER, 0, 0, 0, 94, 118, u"Tracewatch", u"System", 8, kItems};
constexpr ce::DialogResource kDialogs[] = {{kIddTracewatch, &kDialog}};
constexpr ce::IconResource kIcons[] = {{mfc::IDR_MAINFRAME, u"\\Windows\\Tracewatch\\128.png"}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}, kIcons};

// A modeless dialog on the program's own loop: a modal one would always be shown.
class CTracewatchApp : public shell::SingleInstanceApp {
 public:
  ce::BOOL InitInstance() override {
    // The instance check comes first, so a second copy returns before it creates a dialog, and
    // returning FALSE ends the program without entering the message loop.
    if (!FirstInstance(shell::kTitleTracewatch) || !dialog_.Create(kIddTracewatch)) return ce::FALSE;
    // MFC ends the message loop when the main window is destroyed, so closing the dialog ends the
    // program.
    m_pMainWnd = &dialog_;
    return ce::TRUE;
  }

 private:
  // A member, because the modeless dialog must outlive InitInstance.
  CTracewatchDlg dialog_;
};

}  // namespace
}  // namespace tracewatch

bool Tracewatch_Install(ce::sim::Device& device, std::u16string_view programPath) {
  return shell::InstallDialogProgram(device, programPath, "Tracewatch.exe", tracewatch::kResources,
                                     &shell::AppMain<tracewatch::CTracewatchApp>);
}
