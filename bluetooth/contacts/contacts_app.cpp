// The program: one instance (a second start brings the first forward and ends), the list page
// run as its modal main dialog.
#include "app_shell/shellcommon/dialog_program.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "bluetooth/contacts/contacts.h"
#include "bluetooth/contacts/contacts_list_dlg.h"
#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/resources.h"
#include "ce/windows.h"
#include "mfc/cwinapp.h"

namespace contacts {
namespace {

constexpr ce::DialogTemplate kList = {ce::WS_POPUP, 0, 0, 0, 320, 180, u"Contacts", u"System", 8, {}};
constexpr ce::DialogTemplate kView = {ce::WS_POPUP, 0, 0, 0, 320, 180, u"Contacts Edit", u"System", 8, {}};
constexpr ce::DialogResource kDialogs[] = {{kIddList, &kList}, {kIddView, &kView}};
constexpr ce::IconResource kIcons[] = {{mfc::IDR_MAINFRAME, u"\\Windows\\Contacts\\128.png"}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, {}, kIcons};

// InitInstance does the whole run, since the modal dialog returns only when the page has ended.
// ExitInstance then releases what was acquired.
class CContactsApp : public mfc::CWinApp {
 public:
  ce::BOOL InitInstance() override {
    // The named event marks a running instance: opening it succeeds only if some process already
    // holds it.
    if (ce::HANDLE other = ce::OpenEvent(ce::EVENT_ALL_ACCESS, ce::FALSE, shell::kTitleContacts)) {
      ce::CloseHandle(other);
      // If the event exists but no window is found, this start carries on as the running program,
      // with instance_ left null.
      if (const ce::HWND first = ce::FindWindow(nullptr, shell::kTitleContacts)) {
        ce::SetForegroundWindow(first);
        return ce::FALSE;
      }
    } else {
      instance_ = ce::CreateEvent(nullptr, ce::TRUE, ce::TRUE, shell::kTitleContacts);
    }
    ce::LoadLibrary(u"LumGuiLib.dll");
    namebook_ = ce::LoadLibrary(u"Namebook.dll");
    shell::RunModalDialog<CContactsListDlg>(*this);
    // FALSE on both paths: there is no main window left for which CWinApp should run a message
    // loop.
    return ce::FALSE;
  }
  int ExitInstance() override {
    // Both handles can be null here, as when this start only brought the first instance forward.
    if (namebook_) ce::FreeLibrary(namebook_);
    if (instance_) ce::CloseHandle(instance_);
    return 0;
  }

 private:
  ce::HANDLE instance_{};
  ce::HMODULE namebook_{};
};

}  // namespace
}  // namespace contacts

bool Contacts_Install(ce::sim::Device& device, std::u16string_view programPath) {
  return shell::InstallDialogProgram(device, programPath, "Contacts.exe", contacts::kResources,
                                     &shell::AppMain<contacts::CContactsApp>);
}
