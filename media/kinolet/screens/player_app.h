// CPlayerApp: the video player's application object. It starts the program (single-instance
// guard, registry import, language texts, play queue, engine), owns the screens (explorer as
// main window, player and photo viewer made on first use) and is the screen controller the
// screens call to open items, switch, hide and close each other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/kinolet/engine/player_engine.h"
#include "media/kinolet/library/now_playing_list.h"
#include "media/kinolet/screens/outside_calls.h"
#include "media/kinolet/screens/photo_viewer_dialog.h"
#include "media/kinolet/screens/screen_controller.h"
#include "media/kinolet/screens/shell_link.h"
#include "media/kinolet/screens/single_instance.h"
#include "media/kinolet/screens/video_player.h"
#include "media/kinolet/services/memory_division.h"
#include "media/kinolet/services/power_manager.h"
#include "media/kinolet/services/settings_file.h"
#include "media/kinolet/skin/skin_file.h"
#include "mfc/cwinapp.h"

namespace kinolet {

class CDialogMediaExplore;

class CPlayerApp : public mfc::CWinApp, public IScreenController, public IScreenHost, public IPhotoViewerHost {
 public:
  static constexpr int32_t kParamBrightness = 2001;
  static constexpr int32_t kParamPlayingFile = 95;
  static constexpr int32_t kParamPowerOff = 125;
  static constexpr ce::UINT kExplorerTemplate = 104;
  static constexpr ce::UINT kOpenMs = 100;
  static constexpr ce::UINT kPlayMs = 10;
  // Explorer entry modes: category buttons and scan selector.
  static constexpr int32_t kOpenCategories = 31;
  static constexpr int32_t kOpenScan = 7;
  static constexpr int32_t kQueueCategories = 23;
  static constexpr int32_t kQueueScan = 3;

  CPlayerApp();
  ~CPlayerApp() override;

  // The start-up both applications share; false ends the program (a second instance).
  virtual bool InitApplication();
  // The base application: the explorer as the main window, run until it is destroyed.
  ce::BOOL InitInstance() override;
  int ExitInstance() override;
  // Key map, settings file, close message and ignored keys from the skin folder.
  virtual void LoadSettings();
  // The explorer made and given the command line's start category and folder.
  bool SetUpExplorer();
  // Before dispatch, for every message of the thread's loops: ignored keys, the close
  // message and the explorer's registered messages, then the window chain; true swallows it.
  ce::BOOL PreTranslateMessage(ce::MSG* msg) override;

  int32_t ReturnToExplorer(CDialogSkin* screen) override;
  bool OpenItem(CMediaItem* item, bool flag) override;
  bool PlayItems(CMediaItem* item, bool single) override;
  int32_t BrowseForPlayList(CDialogSkin* screen) override;
  int32_t CloseScreen(CDialogSkin* screen) override;
  int32_t HideScreen(CDialogSkin* screen) override;
  int32_t OnStorageRemoved(CDialogSkin* screen) override;
  int32_t OnStorageInserted(CDialogSkin* screen) override;
  int32_t UpdateLanguage(CDialogSkin* screen, ce::WPARAM wParam) override;
  int32_t OnPowerOn(CDialogSkin* screen, ce::WPARAM wParam) override;
  int32_t OnPowerOff(CDialogSkin* screen, ce::WPARAM wParam) override;
  bool IsBackgroundPlay() const override { return waiting_ != nullptr; }
  virtual void GetPlayerScreen();
  virtual void GetExplorerScreen();
  virtual int32_t GetExplorerCategory() const;
  int32_t MessageBox(ce::HWND owner, const char16_t* text) override;
  virtual int32_t HideTaskBar(bool hide);
  virtual int32_t OnAppTimer(ce::UINT_PTR id);
  virtual int32_t DestroyScreen(CDialogSkin* screen);

  // The photo viewer's calls.
  void ClosePhotoScreen(CDialogSkin* screen) override { CloseScreen(screen); }
  void OpenExplorerFrom(CDialogSkin* screen) override { ReturnToExplorer(screen); }
  void RunSettings(int32_t page) override;
  void RunAbout() override;

  CDialogVideoPlayer* PlayerScreen() const { return player_.get(); }
  CDialogMediaExplore* ExplorerScreen() const { return explorer_.get(); }
  CDialogPhotoViewer* PhotoScreen() const { return photo_.get(); }
  CDialogSkin* WaitingScreen() const { return waiting_; }
  CNowPlayingList* Queue() const { return queue_.get(); }
  CPlayerEngine* Engine() const { return engine_.get(); }
  bool IsFirstInstance() const { return instance_.IsFirst(); }
  const std::u16string& StartFolder() const { return startFolder_; }
  bool CategoryStart() const { return categoryStart_; }
  ce::UINT CloseMessageId() const { return closeMessageId_; }
  const std::vector<uint32_t>& IgnoredKeys() const { return ignoredKeys_; }
  const PlayerMessageBlock& Messages() const { return messages_; }
  const CKeyMapFile& KeyMap() const { return keyMap_; }

  static constexpr ce::UINT_PTR kCardRemovedTimer = 191;
  static constexpr ce::UINT_PTR kCardInsertedTimer = 192;

 protected:
  // The About, settings and play-list screens the player's buttons open.
  void AttachSideScreens(CDialogVideoPlayer& player);
  // Removes the queued items on the storage card; true when the current item was among them.
  bool RemoveCardItems(CDialogSkin& screen);
  void StartAppTimer(ce::UINT_PTR id);
  static void TimerProc(ce::HWND window, ce::UINT msg, ce::UINT_PTR id, ce::DWORD time);
  // Runs the explorer as the main window, a modal dialog, until it ends or is destroyed.
  void RunMainScreen();
  // Player screen made and given the application, queue and engine; false when it cannot be.
  bool EnsurePlayer();
  void ShowAndRaise(mfc::CWnd& screen);
  // The screens with a window, explorer first, then player and photo viewer.
  std::vector<CDialogSkin*> LiveScreens() const;

  std::unique_ptr<CDialogVideoPlayer> player_;
  std::unique_ptr<CDialogMediaExplore> explorer_;
  std::unique_ptr<CDialogPhotoViewer> photo_;
  // Screens closed from their own handlers: freed once the program's loop has them back.
  std::vector<std::unique_ptr<CDialogSkin>> retired_;
  int boxDepth_ = 0;  // plain message boxes running (their loops offer messages too)
  std::unique_ptr<CNowPlayingList> queue_;
  std::unique_ptr<CPlayerEngine> engine_;
  std::unique_ptr<CPowerManager> power_;
  CMemoryDivision memoryDivision_;
  CKeyMapFile keyMap_;
  std::unique_ptr<CSettingsFile> settings_;
  ce::UINT closeMessageId_ = 0;
  std::vector<uint32_t> ignoredKeys_;
  PlayerMessageNames messageNames_;
  PlayerMessageBlock messages_{};
  CDialogSkin* waiting_ = nullptr;
  std::u16string startFolder_;
  bool categoryStart_ = false;
  CSingleInstance instance_;
  CTaskBar taskBar_;
  bool comStarted_ = false;
};

}  // namespace kinolet
