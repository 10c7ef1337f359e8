// The program: one instance, the link made before the main window and deleted after it.
#include "app_shell/shellcommon/shell_messages.h"
#include "bluetooth/phonedeck/bt_menu_dlg.h"
#include "bluetooth/phonedeck/cbt_phone_link.h"
#include "bluetooth/phonedeck/phone_page.h"
#include "bluetooth/phonedeck/phonedeck.h"
#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "ce/windows.h"
#include "mfc/cwinapp.h"

namespace phonedeck {
namespace {

// Makes the phone program startable on a simulated device and runs it from start to end.
// Phonedeck_Install registers the dialog templates and bitmaps for Phonedeck.exe and installs an
// entry that builds an app object and passes it to AfxWinMain. The whole working life lies inside
// InitInstance: it looks for an earlier instance through a named event, makes the link, and runs
// the menu dialog modally until that dialog ends. ExitInstance then gives the event back.
constexpr ce::DWORD kPageStyle = ce::WS_POPUP;
constexpr ce::DialogTemplate kMenu = {kPageStyle, 0, 0, 0, 40, 20, u"Bluetooth Menu", u"System", 8, {}};
constexpr ce::DialogTemplate kConnect = {kPageStyle, 0, 0, 0, 320, 180, u"Bluetooth Connect", u"System", 8, {}};
constexpr ce::DialogTemplate kDial = {kPageStyle, 0, 0, 0, 320, 180, u"Bluetooth Dial", u"System", 8, {}};
constexpr ce::DialogTemplate kSetting = {kPageStyle, 0, 0, 0, 320, 180, u"Bluetooth Setting", u"System", 8, {}};
constexpr ce::DialogTemplate kIncoming = {kPageStyle, 0, 0, 0, 320, 180, u"Bluetooth IncomingCall", u"System", 8, {}};
constexpr ce::DialogTemplate kHistory = {kPageStyle, 0, 0, 0, 320, 180, u"Bluetooth DialList", u"System", 8, {}};
constexpr ce::DialogTemplate kProfile = {kPageStyle, 0, 0, 0, 320, 180, u"Bluetooth ConnectProf", u"System", 8, {}};
constexpr ce::DialogTemplate kDialUp = {kPageStyle, 0, 0, 0, 320, 180, u"Bluetooth DUN Dial Up", u"System", 8, {}};
constexpr ce::DialogResource kDialogs[] = {
    {kIddMenu, &kMenu},         {kIddConnect, &kConnect}, {kIddDial, &kDial},       {kIddSettings, &kSetting},
    {kIddIncoming, &kIncoming}, {kIddHistory, &kHistory}, {kIddProfile, &kProfile}, {kIddDialUp, &kDialUp}};
// The wait cursor's eight frames.
constexpr ce::BitmapResource kBitmaps[] = {
    {140, u"\\ShellDisk\\Shell\\ZOVORad\\Cursor\\1.png"}, {141, u"\\ShellDisk\\Shell\\ZOVORad\\Cursor\\2.png"},
    {142, u"\\ShellDisk\\Shell\\ZOVORad\\Cursor\\3.png"}, {143, u"\\ShellDisk\\Shell\\ZOVORad\\Cursor\\4.png"},
    {144, u"\\ShellDisk\\Shell\\ZOVORad\\Cursor\\5.png"}, {145, u"\\ShellDisk\\Shell\\ZOVORad\\Cursor\\6.png"},
    {146, u"\\ShellDisk\\Shell\\ZOVORad\\Cursor\\7.png"}, {147, u"\\ShellDisk\\Shell\\ZOVORad\\Cursor\\8.png"}};
constexpr ce::ResourceTable kResources = {{}, kDialogs, kBitmaps};

class CPhonedeckApp : public mfc::CWinApp {
 public:
  explicit CPhonedeckApp(LinkFactory factory) : factory_(std::move(factory)) {}

  ce::BOOL InitInstance() override {
    // The event's name marks a running instance; opening it succeeds while another process still
    // holds a handle to it.
    if (ce::HANDLE other = ce::OpenEvent(ce::EVENT_ALL_ACCESS, ce::FALSE, shell::kTitlePhone)) {
      ce::CloseHandle(other);
      // If the event exists but no window has the title, this start carries on and instance_ stays
      // null, which is why ExitInstance tests it.
      if (const ce::HWND first = ce::FindWindow(nullptr, shell::kTitlePhone)) {
        ce::SetForegroundWindow(first);
        return ce::FALSE;
      }
    } else {
      // The handle stays open until ExitInstance, because a later start finds this instance by the
      // event's mere existence.
      instance_ = ce::CreateEvent(nullptr, ce::TRUE, ce::TRUE, shell::kTitlePhone);
    }
    ce::LoadLibrary(u"LumGuiLib.dll");
    ce::LoadLibrary(u"Namebook.dll");  // the downloaded phone book goes into the contacts library
    // An empty factory selects the real link; a caller that passes one, as a test can, decides
    // what the dialog talks to.
    std::unique_ptr<PhoneLink> link = factory_ ? factory_() : std::make_unique<CbtPhoneLink>();
    {
      // The dialog holds a reference to the link, so this inner block must end, destroying the
      // dialog, before link.reset() below.
      CBtMenuDlg dlg(*link);
      m_pMainWnd = &dlg;
      dlg.DoModal();
      // Cleared while dlg still exists, so that the framework never sees a pointer to a destroyed
      // window.
      m_pMainWnd = nullptr;
    }
    link.reset();
    // FALSE makes AfxWinMain skip its own message loop and go to ExitInstance; DoModal has already
    // pumped the messages.
    return ce::FALSE;
  }
  int ExitInstance() override {
    if (instance_) ce::CloseHandle(instance_);
    return 0;
  }

 private:
  LinkFactory factory_;
  ce::HANDLE instance_{};
};

}  // namespace
}  // namespace phonedeck

bool Phonedeck_Install(ce::sim::Device& device, std::u16string_view programPath, phonedeck::LinkFactory factory) {
  ce::sim::RegisterResources(device, u"Phonedeck.exe", phonedeck::kResources);
  // The lambda keeps its own copy of the factory, so it outlives this call and serves repeated
  // starts.
  return ce::sim::InstallProgram(device, programPath,
                                 {"Phonedeck.exe", [factory](ce::HINSTANCE i, ce::HINSTANCE p, ce::LPWSTR c, int s) {
                                    phonedeck::CPhonedeckApp app(factory);
                                    return mfc::AfxWinMain(app, i, p, c, s);
                                  }});
}
