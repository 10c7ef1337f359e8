// CQM7DialogVideoPlayer: the device build's player screen. It resumes the file it played last
// ("ksStatus.bin"), switches the media source between internal memory and the storage card,
// pauses a playing video during a phone call, closes on a USB cable and shows its messages in
// the system API library's confirm box.
#pragma once

#include <cstdint>
#include <string>

#include "media/kinolet/screens/call_watcher.h"
#include "media/kinolet/screens/video_player.h"
#include "media/kinolet/variant/lum_ui_library.h"
#include "media/kinolet/variant/qm7_video_view.h"

namespace kinolet {

class CQM7DialogVideoPlayer : public CDialogVideoPlayer {
 public:
  enum : ce::UINT { kIdInternal = 3001, kIdCard = 3002, kIdNormal = 3003 };
  static constexpr ce::UINT_PTR kResumeTimer = 302;
  static constexpr ce::UINT_PTR kSpeedTextTimer = 304;
  static constexpr ce::UINT kSpeedTextMs = 2000;
  static constexpr ce::UINT kMsgUsbCable = 36097;
  static constexpr ce::UINT kMsgEndOk = 1164;
  static constexpr int32_t kParamVolume = 6;
  static constexpr int32_t kParamCardName = 200;
  static constexpr ce::DWORD kSaveDelayMs = 1000;

  explicit CQM7DialogVideoPlayer(mfc::CWnd* parent = nullptr);
  ~CQM7DialogVideoPlayer() override;

  bool AttachControls() override;
  bool CreateSkinControls() override;
  int32_t OnStorageRemoved() override;
  int32_t OnStorageInserted() override;
  int32_t UpdateLanguage() override;
  ce::BOOL DestroyWindow() override;
  int32_t OnNotify(int32_t code, CNotifier* sender, intptr_t value) override;
  void OpenAndPlay() override;
  void UpdateTime() override;
  void ShowSpeedText() override;
  void CloseFile() override;
  void OnViewModeChanged(int32_t mode) override;
  void SetCompactLayout(bool on, bool keepSize) override;

  virtual bool SaveResumeState();
  virtual bool LoadResumeState();
  // The OK and NG click sounds on a button; a caption becomes its tool-tip when the skin gives none.
  virtual void SetClickSounds(CSkinImageButton& button, const char16_t* caption);
  const std::u16string& OkSound() const { return okSound_; }
  const std::u16string& NgSound() const { return ngSound_; }

  bool CardPresent() const { return cardPresent_; }
  bool SourceIsCard() const { return sourceIsCard_; }
  int64_t LastPosition() const { return lastPosition_; }
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  // Taps anywhere on the screen hold the video view's auto-full timer; the USB cable closes.
  ce::BOOL PreTranslateMessage(ce::MSG* msg) override;

 protected:
  void OnTimer(ce::UINT_PTR id) override;
  ce::BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override;
  std::unique_ptr<CWndVideoView> MakeVideoView() override { return std::make_unique<CQM7WndVideoView>(); }

 private:
  void SwitchToCard();
  void SwitchToInternal();
  void ApplyVolume();
  void ResumeOpen();
  void OnCallMessage(bool started);

  std::u16string okSound_;
  std::u16string ngSound_;
  bool cardPresent_ = false;
  bool sourceIsCard_ = false;
  int64_t lastPosition_ = -1;
  int64_t resumePosition_ = 0;
  bool resumePending_ = false;
  CSkinImageButton sourceButtons_[3];
  CLumUiLibrary lum_;
  CCallWatcher watcher_;
  CCallPause callPause_;
};

}  // namespace kinolet
