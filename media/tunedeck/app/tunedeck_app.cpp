// CTunedeckApp: one instance (the event "Music"), the music browser run modally.
#include "media/tunedeck/app/tunedeck_app.h"

#include "app_shell/lumapilib/strings/xml_resource.h"
#include "ce/kernel.h"
#include "ce/resources.h"
#include "ce/sim/device.h"
#include "media/tunedeck/app/artwork_table.h"
#include "media/tunedeck/browser/music_main_dlg.h"
#include "media/tunedeck/view/play_view_dlg.h"
#include "mfc/cwinapp.h"

namespace tunedeck {
namespace {

constexpr char16_t kInstanceEvent[] = u"Music";
constexpr ce::UINT kIdsStartFailed = 103;

// Both templates have no size and no controls. The main dialog moves itself to the full screen and
// makes its own skin controls in OnInitDialog.
constexpr ce::DialogTemplate kPlayViewTemplate = {ce::WS_POPUP, 0, 0, 0, 0, 0, u"Music", u"Tahoma", 8, {}};
constexpr ce::DialogTemplate kMainTemplate = {ce::WS_POPUP, 0, 0, 0, 0, 0, u"Music", u"Tahoma", 8, {}};
constexpr ce::DialogResource kDialogs[] = {{kIddPlayView, &kPlayViewTemplate}, {kIddMusicMain, &kMainTemplate}};
constexpr ce::IconResource kIcons[] = {{mfc::IDR_MAINFRAME, u"\\Windows\\Tunedeck\\128.png"}};
constexpr ce::StringResource kStrings[] = {{kIdsStartFailed, u"Tunedeck could not start."}};

class CTunedeckApp : public mfc::CWinApp {
 public:
  // Returns FALSE on both paths: the modal dialog has already run its own message loop, so the
  // framework must not start another one.
  ce::BOOL InitInstance() override {
    if (ce::HANDLE other = ce::OpenEvent(ce::EVENT_ALL_ACCESS, ce::FALSE, kInstanceEvent)) {
      ce::CloseHandle(other);  // another instance runs: it stays as it is
      return ce::FALSE;
    }
    m_instance = ce::CreateEvent(nullptr, ce::TRUE, ce::TRUE, kInstanceEvent);
    XmlResource strings;  // the program's one string service, for its whole run
    {
      // The inner block destroys the dialog, and with it the player, before the instance event is
      // closed. A new start therefore finds the event for as long as the old dialog exists.
      CMusicMainDlg dlg;
      m_pMainWnd = &dlg;
      dlg.DoModal();
      m_pMainWnd = nullptr;
    }
    ce::CloseHandle(m_instance);
    m_instance = ce::HANDLE{};
    return ce::FALSE;
  }

 private:
  ce::HANDLE m_instance{};
};

int TunedeckMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
  CTunedeckApp app;
  return mfc::AfxWinMain(app, instance, previous, commandLine, show);
}

}  // namespace
}  // namespace tunedeck

bool Tunedeck_Install(ce::sim::Device& device, std::u16string_view devicePath) {
  // Static, so the table outlives this call and stays there for the device it is registered with.
  static const ce::ResourceTable kResources = {tunedeck::kStrings, tunedeck::kDialogs, tunedeck::BitmapResources(),
                                               tunedeck::kIcons};
  ce::sim::RegisterResources(device, u"Tunedeck.exe", kResources);
  // The pictures are written before the program is installed; if that fails, the program is not
  // installed, though its resources are already registered.
  if (!tunedeck::WriteArtwork(device.FileSystemRoot() / "ShellDisk" / "Shell" / "Tunedeck")) return false;
  return ce::sim::InstallProgram(device, devicePath, {"Tunedeck.exe", &tunedeck::TunedeckMain});
}
