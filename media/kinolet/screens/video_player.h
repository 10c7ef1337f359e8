// CDialogVideoPlayer: the playback screen (template 102, skin "SkinVP.txt"). It plays the
// queue's current item through the engine, shows the picture in its video view, and offers
// the transport buttons, the speed ladder, the seek slider, the time text, repeat and random
// order, and the remote keys of the key map.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/kinolet/engine/player_engine.h"
#include "media/kinolet/library/now_playing_list.h"
#include "media/kinolet/screens/audio_view.h"
#include "media/kinolet/screens/completion_rules.h"
#include "media/kinolet/screens/engine_port.h"
#include "media/kinolet/screens/screen_controller.h"
#include "media/kinolet/screens/trick_play.h"
#include "media/kinolet/screens/video_view.h"
#include "media/kinolet/services/notifier.h"
#include "media/kinolet/skin/dialog_skin.h"
#include "media/kinolet/skin/image_static.h"
#include "media/kinolet/skin/skin_file.h"
#include "media/kinolet/skin/volume_ctrl.h"

namespace kinolet {

class CDialogVideoPlayer : public CDialogSkin, public CListener {
 public:
  static constexpr ce::UINT kTemplateId = 102;
  static constexpr ce::UINT_PTR kOpenTimer = 100;
  static constexpr ce::UINT_PTR kTimeTimer = 101;
  static constexpr ce::UINT kTimeMs = 500;
  static constexpr ce::UINT_PTR kTrickEndTimer = 102;
  static constexpr int32_t kTextOpenFailed = 2046;
  static constexpr int32_t kTextVideoTitle = 2001;
  static constexpr int32_t kTextAudioTitle = 2002;
  // Control ids.
  enum : ce::UINT {
    kIdHide = 1085,
    kIdPlay = 6021,
    kIdPause = 1030,
    kIdStop = 1076,
    kIdOpen = 1031,
    kIdList = 1043,
    kIdRepeatOne = 1032,
    kIdRepeatList = 1033,
    kIdRepeatLoop = 1034,
    kIdRandom = 1071,
    kIdOrdinal = 1066,
    kIdPrev = 1036,
    kIdNext = 1035,
    kIdFF = 1041,
    kIdBF = 1040,
    kIdFFSpeed = 1067,
    kIdBFSpeed = 1068,
    kIdPlay2 = 1061,
    kIdOpen2 = 1062,
    kIdNormalSize = 1063,
    kIdPause2 = 1064,
    kIdSlider = 1039,
    kIdFile = 1104,
    kIdTime = 1105,
    kIdVideoView = 5001,
    kIdAudioLoud = 1037,
    kIdAudioLow = 1038,
    kIdAudioMute = 1065,
    kIdAudioSound = 1042,
    kIdVolume = 1103,
    kIdBack3 = 1090,
    kIdSmall3 = 1095,
    kIdPlay3 = 1110,
    kIdPause3 = 1091,
    kIdClose3 = 1010,
    kIdPrev3 = 1092,
    kIdNext3 = 1093,
    kIdFull3 = 1094,
    kIdFile3 = 1109,
    kIdAudioView = 5002,
  };
  static constexpr int32_t kParamVolumeTime = 220;
  // The key-map fields of the "VideoPlayer" node, in the order their keys are matched.
  enum RemoteKey : int32_t {
    kKeyAudioMute,
    kKeyNext,
    kKeyPrev,
    kKeyAudioLow,
    kKeyAudioLoud,
    kKeyMode,
    kKeyEnter,
    kKeyFastForward,
    kKeyFastRewind,
    kKeyClose,
    kKeyMode2,
    kRemoteKeyCount
  };

  explicit CDialogVideoPlayer(mfc::CWnd* parent = nullptr);
  ~CDialogVideoPlayer() override;

  void SetApp(IScreenController* app) { app_ = app; }
  // The application's key map ("RemoteControl.txt"); its "VideoPlayer" node is read when the
  // dialog starts. Not owned.
  void SetKeyMap(const CKeyMapFile* keyMap) { keyMap_ = keyMap; }
  // The screens the player opens modally; each answers the screen's result. Without one its
  // button does nothing.
  struct SideScreens {
    std::function<int32_t(CDialogVideoPlayer&)> about;
    std::function<int32_t(CDialogVideoPlayer&, int32_t page)> settings;  // page 1 video, 2 audio
    std::function<int32_t(CDialogVideoPlayer&)> playList;                // 1031 explorer, 1078 browse
  };
  void SetSideScreens(SideScreens screens) { sideScreens_ = std::move(screens); }
  virtual void SetEngine(CPlayerEngine* engine);
  virtual void SetNowPlayingList(CNowPlayingList* queue);

  ce::BOOL OnInitDialog() override;
  bool CreateSkinControls() override;
  int32_t OnStorageRemoved() override;
  int32_t OnStorageInserted() override { return 1; }
  int32_t UpdateLanguage() override;
  ce::BOOL DestroyWindow() override;
  int32_t OnNotify(int32_t code, CNotifier* sender, intptr_t value) override;

  virtual void SuspendVideo(bool leaving);
  virtual void ResumeVideo();
  virtual void UpdateTransportButtons();
  virtual void SetSourceName(const char16_t* text) { source_ = text != nullptr ? text : u""; }
  virtual const char16_t* GetSourceName() const { return source_.empty() ? nullptr : source_.c_str(); }
  virtual bool IsAudioPlaying();
  virtual void CreateVideoView(const ce::RECT& rect);
  virtual void CreateAudioView(const ce::RECT& rect);
  virtual void EnterCompact() { SetCompactLayout(true, false); }
  virtual void SetCompactLayout(bool on, bool keepSize);
  virtual bool IsPlayEnabled() const;
  virtual void OnMediaOpened();
  virtual void OnMediaComplete();
  virtual void UpdateTime();
  virtual void ShowSpeedText();
  virtual void NormalSpeed();
  virtual void CloseFile();
  // Mute on or off; false when the skin has no sound button or nothing changed.
  virtual bool SetMute(bool on);
  virtual void SyncVolumeButtons();
  virtual void UpdateTrickButtons();
  virtual void SetVideoDisplayMode(int32_t mode);
  virtual void Stop();
  virtual void NormalSize() { SetVideoDisplayMode(0); }
  virtual void Hide();
  virtual void OnPlayPause();
  virtual void OpenExplorer();
  virtual void CycleRepeat();
  virtual void ToggleRandom();
  virtual void Next();
  virtual void Prev();
  virtual void FastForward();
  virtual void FastRewind();
  virtual void ShowAbout();
  virtual void ShowSettings();
  virtual void ShowPlayList();
  virtual void MediaButton();
  virtual void ToggleMute();
  virtual void VolumeUp();
  virtual void VolumeDown();
  virtual void CloseFromCompact();
  virtual void LeaveCompact() { SetCompactLayout(false, false); }
  virtual void RequestClose();
  virtual void OnViewModeChanged(int32_t mode);
  virtual void OnSeek(int32_t positionMs);
  // Timer 100: opens the current item and plays it (or opens it paused).
  virtual void OpenAndPlay();

  int32_t Speed() const { return trick_ ? trick_->Speed() : 1; }
  int32_t GetVideoMode() const { return videoMode_; }
  bool ClosedByCloseMessage() const { return closedByClose_; }
  const std::u16string& CurrentPath() const { return currentPath_; }
  CWndVideoView* VideoView() const { return view_.get(); }
  CWndAudioView* AudioView() const { return audio_.get(); }
  CSkinVolumeCtrl& VolumeControl() { return volume_; }
  bool IsMuted() const { return muted_; }
  bool IsCompact() const { return compact_; }
  bool HasRemoteKeys() const { return remotePresent_; }
  CPlayerEngine* Engine() const { return engine_; }
  CNowPlayingList* Queue() const { return queue_; }
  std::u16string TimeText() const { return timeText_; }
  CSkinImageButton* Button(ce::UINT id) const;

  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  // With the "VideoPlayer" node the remote's keys, whichever control has the focus.
  ce::BOOL PreTranslateMessage(ce::MSG* msg) override;

 protected:
  void OnTimer(ce::UINT_PTR id) override;
  ce::BOOL OnEraseBkgnd(mfc::CDC* dc) override;
  ce::BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override;
  virtual std::unique_ptr<CWndVideoView> MakeVideoView() { return std::make_unique<CWndVideoView>(); }
  void ShowControl(ce::UINT id, bool show);
  void EnableControl(ce::UINT id, bool enable);
  void SetText(ce::UINT id, const std::u16string& text);
  void PostOpenFailed(const std::u16string& path);
  // A clip that cannot be played on: closed, the screen back at its normal size and, when
  // `tell`, the same message as for a file that cannot be opened.
  void OnPlaybackFailed(bool tell);
  void UpdateRepeatButtons();
  // The title: text 2001 in video mode, 2002 otherwise.
  void ShowTitleText();
  void ApplyZoom();
  void EndOfFastMotion();
  void ResetTrick();
  void CreateCompactControls(const std::u16string& dir);
  // The button of a skin node, made on first use and set up from the node; none without the node.
  void SetupNodeButton(const char16_t* node, ce::UINT id, const std::u16string& dir);
  void SetupVolumeControl(const std::u16string& dir);
  // A remote key from the key map; false when the key map has no "VideoPlayer" node.
  bool HandleRemoteKey(ce::UINT msg, ce::WPARAM key);
  // The file a second instance handed over (parameter 94) becomes the current item and plays.
  void PlayHandedOverFile();
  mfc::CWnd* ControlByName(const char16_t* name);

  IScreenController* app_ = nullptr;
  CPlayerEngine* engine_ = nullptr;
  CNowPlayingList* queue_ = nullptr;
  std::unique_ptr<CEnginePort> port_;
  std::unique_ptr<CTrickPlay> trick_;
  CSeekThrottle seek_;
  CCompletionRules completion_;
  std::unique_ptr<CWndVideoView> view_;
  std::unique_ptr<CWndAudioView> audio_;
  const CKeyMapFile* keyMap_ = nullptr;
  SideScreens sideScreens_;
  bool remotePresent_ = false;
  int32_t remoteKeys_[kRemoteKeyCount] = {};  // as the key map gives them: a code past 255 matches no key
  VolumeShared volumeShared_;
  CSkinVolumeCtrl volume_;
  bool muted_ = false;
  bool compact_ = false;
  std::vector<mfc::CWnd*> compactHidden_;
  CSkinImageStatic back3_;
  CSkinImageStatic rightBack3_;
  CSkinImage back3Picture_;
  std::map<ce::UINT, std::unique_ptr<CSkinImageButton>> buttons_;
  std::map<ce::UINT, std::unique_ptr<CSkinTextStatic>> texts_;
  CWndSlider slider_;
  int32_t videoMode_ = 1;
  bool fullScreenRequest_ = true;
  bool backgroundMusic_ = true;
  int32_t zoomMode_ = 0;
  bool storageRemovedPending_ = false;
  std::u16string currentPath_;
  std::u16string source_;
  int64_t durationMs_ = 0;
  std::u16string durationText_;
  int32_t durationFits_ = -1;
  bool timeTimerRunning_ = false;
  bool autoStart_ = true;
  bool closedByClose_ = false;
  int32_t repeatMask_ = 0;
  std::u16string timeText_;
  uint32_t osdHandle_ = 0;
};

}  // namespace kinolet
