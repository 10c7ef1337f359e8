// CPlayerApp: the video player's application object. It starts the program (single-instance
// guard, registry import, language texts, play queue, engine), owns the player screen and is
// the screen controller the screens call to switch, hide and close each other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/kinolet/engine/player_engine.h"
#include "media/kinolet/library/now_playing_list.h"
#include "media/kinolet/screens/outside_calls.h"
#include "media/kinolet/screens/screen_controller.h"
#include "media/kinolet/screens/single_instance.h"
#include "media/kinolet/screens/video_player.h"
#include "media/kinolet/services/power_manager.h"
#include "mfc/cwinapp.h"

namespace kinolet {

class CPlayerApp : public mfc::CWinApp, public IScreenController, public IScreenHost {
 public:
  static constexpr int32_t kParamBrightness = 2001;
  static constexpr int32_t kParamPlayingFile = 95;
  static constexpr int32_t kParamPowerOff = 125;

  CPlayerApp();
  ~CPlayerApp() override;

  // The start-up both applications share; false ends the program (a second instance).
  virtual bool InitApplication();
  int ExitInstance() override;

  int32_t ReturnToExplorer(CDialogSkin* screen) override;
  int32_t BrowseForPlayList(CDialogSkin* screen) override { return ReturnToExplorer(screen); }
  int32_t CloseScreen(CDialogSkin* screen) override;
  int32_t HideScreen(CDialogSkin* screen) override;
  int32_t OnStorageRemoved(CDialogSkin* screen) override;
  int32_t OnStorageInserted(CDialogSkin* screen) override;
  int32_t UpdateLanguage(CDialogSkin* screen, ce::WPARAM wParam) override;
  int32_t OnPowerOn(CDialogSkin*, ce::WPARAM) override { return 1; }
  int32_t OnPowerOff(CDialogSkin*, ce::WPARAM) override { return 1; }
  bool IsBackgroundPlay() const override { return waiting_ != nullptr; }
  int32_t MessageBox(ce::HWND owner, const char16_t* text) override;
  virtual int32_t HideTaskBar(bool hide);
  virtual int32_t OnAppTimer(ce::UINT_PTR id);

  CDialogVideoPlayer* PlayerScreen() const { return player_.get(); }
  CNowPlayingList* Queue() const { return queue_.get(); }
  CPlayerEngine* Engine() const { return engine_.get(); }
  bool IsFirstInstance() const { return instance_.IsFirst(); }

  static constexpr ce::UINT_PTR kCardRemovedTimer = 191;
  static constexpr ce::UINT_PTR kCardInsertedTimer = 192;

 protected:
  // Removes the queued items on the storage card; true when the current item was among them.
  bool RemoveCardItems(CDialogSkin& screen);
  void StartAppTimer(ce::UINT_PTR id);
  static void TimerProc(ce::HWND window, ce::UINT msg, ce::UINT_PTR id, ce::DWORD time);

  std::unique_ptr<CDialogVideoPlayer> player_;
  std::unique_ptr<CNowPlayingList> queue_;
  std::unique_ptr<CPlayerEngine> engine_;
  std::unique_ptr<CPowerManager> power_;
  CDialogSkin* waiting_ = nullptr;
  CSingleInstance instance_;
  CTaskBar taskBar_;
  bool comStarted_ = false;
};

}  // namespace kinolet
