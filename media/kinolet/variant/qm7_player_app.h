// CQM7PlayerApp: the device build's application object, the one "Kinolet.exe" runs. It starts
// straight on its own player screen, run modally as the main window; its explorer is a picker
// for videos opened over the player; photos open from it in the photo viewer.
#pragma once

#include <string_view>

#include "media/kinolet/screens/player_app.h"

namespace ce::sim {
class Device;
}

namespace kinolet {

class CQM7PlayerApp : public CPlayerApp {
 public:
  static constexpr const char16_t* kProgramPath = u"\\ShellDisk\\VideoPlayer\\Kinolet.exe";

  ce::BOOL InitInstance() override;
  int ExitInstance() override;
  int32_t ReturnToExplorer(CDialogSkin* screen) override;
  int32_t BrowseForPlayList(CDialogSkin* screen) override;
  bool OpenItem(CMediaItem* item, bool flag) override;
  int32_t CloseScreen(CDialogSkin* screen) override;
  int32_t MessageBox(ce::HWND owner, const char16_t* text) override;
  int32_t OnAppTimer(ce::UINT_PTR id) override;
  int32_t UpdateLanguage(CDialogSkin* screen, ce::WPARAM wParam) override;

 private:
  // The explorer over the player (made on first use) with its category buttons, scan selector
  // and add-to-queue mode; 0 when its window cannot be made.
  int32_t ShowExplorer(int32_t categories, int32_t scan, bool queue);
};

int KinoletMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show);

int KinoletGenericMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show);

// Registers the program, its dialog resources and "CoreDll.Dll" on the device.
bool Kinolet_Install(ce::sim::Device& device, std::u16string_view devicePath = CQM7PlayerApp::kProgramPath);
// The base application (explorer as main window) under the same path, for a look at every screen.
bool KinoletGeneric_Install(ce::sim::Device& device, std::u16string_view devicePath = CQM7PlayerApp::kProgramPath);
// The program with its filter plug-ins in "Filters" beside it (the graph runtime is the media
// layer's, installed apart).
bool Kinolet_InstallWithFilters(ce::sim::Device& device);

}  // namespace kinolet
