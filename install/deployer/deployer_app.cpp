// The program: runs Deployer's dialog modally, then ends.
#include "app_shell/shellcommon/dialog_program.h"
#include "ce/resources.h"
#include "ce/windows.h"
#include "install/deployer/deployer.h"
#include "install/deployer/deployer_dialog.h"
#include "mfc/cwinapp.h"

namespace deployer {
namespace {

// The dialog's single control: a bordered, centred text line across the full width of 160 units,
// found by the dialog's code through kIdcStatus.
constexpr ce::DialogItemTemplate kItems[] = {
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::WS_BORDER | ce::SS_CENTER, 0, 0, 0, 160, 14, kIdcStatus, u"STATIC", u""},
};
constexpr ce::DialogTemplate kDialog = {
    ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 160, 100, kCaption, u"Times New Roman", 20, kItems};
constexpr ce::DialogResource kDialogs[] = {{kIddDeployer, &kDialog}};
constexpr ce::IconResource kIcons[] = {{mfc::IDR_MAINFRAME, u"\\Windows\\Deployer\\128.png"}};
// The table refers to the arrays above, so they must stay at namespace scope and live as long as
// the program.
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}, kIcons};

using CDeployerApp = shell::DialogApp<CDeployerDlg>;

}  // namespace
}  // namespace deployer

// Registers the program with its resources and with AppMain made for CDeployerApp, which ties the
// program to CDeployerDlg.
bool Deployer_Install(ce::sim::Device& device, std::u16string_view programPath) {
  return shell::InstallDialogProgram(device, programPath, "Deployer.exe", deployer::kResources,
                                     &shell::AppMain<deployer::CDeployerApp>);
}
