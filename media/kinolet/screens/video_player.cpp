/*
 * Runs the player screen: it builds controls from the skin, opens the queue's current item and
 * keeps buttons, texts and slider in step with the engine. Commands, remote keys and window
 * messages lead to the same action methods, which work on the engine port, the speed ladder and
 * the queue. The engine answers through OnNotify, and the handlers there refresh the screen.
 * Opening a clip goes through a timer, so the code that chose the item returns first. Shared state
 * is the current path, the video mode, the compact flag and the pending card removal.
 */
#include "media/kinolet/screens/video_player.h"

#include <string>

#include "ce/device_change.h"
#include "ce/kernel.h"
#include "ce/windows.h"
#include "media/kinolet/engine/engine_codes.h"
#include "media/kinolet/engine/plugin_filters.h"
#include "media/kinolet/io/format_sniffer.h"
#include "media/kinolet/screens/shell_link.h"
#include "media/kinolet/screens/single_instance.h"
#include "media/kinolet/services/file_util.h"
#include "mfc/cdc.h"
#include "mfc/cwinapp.h"
#include "media/kinolet/screens/time_text.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/services/status_message.h"
#include "media/kinolet/services/simple_str.h"

namespace kinolet {
namespace {

constexpr int32_t kParamFullScreen = 2002;
constexpr int32_t kParamZoomMode = 2003;
constexpr int32_t kParamMusicBackground = 2100;
constexpr int32_t kParamBrightness = 2001;
// Results of the play list screen that make ShowPlayList leave this screen instead of resuming the
// clip.
constexpr int32_t kResultExplorer = 1031;
constexpr int32_t kResultBrowse = 1078;
constexpr ce::UINT kDbtArrival = 0x8000;
constexpr ce::UINT kDbtRemoveComplete = 0x8004;
constexpr ce::DWORD kDbtVolume = 3;
constexpr uint32_t kFormatNoTrick1 = 16;
constexpr uint32_t kFormatNoTrick2 = 32;

// Ties a skin node name to a control id. The tables are walked against the loaded skin, and a name
// the skin lacks creates no control, so code that uses an id must cope with its absence.
struct ButtonNode {
  const char16_t* name;
  ce::UINT id;
};

constexpr ButtonNode kButtons[] = {
    {u"ButtonHide", CDialogVideoPlayer::kIdHide},
    {u"ButtonPlay", CDialogVideoPlayer::kIdPlay},
    {u"ButtonPause", CDialogVideoPlayer::kIdPause},
    {u"ButtonStop", CDialogVideoPlayer::kIdStop},
    {u"ButtonOpen", CDialogVideoPlayer::kIdOpen},
    {u"ButtonList", CDialogVideoPlayer::kIdList},
    {u"ButtonRepeatOne", CDialogVideoPlayer::kIdRepeatOne},
    {u"ButtonRepeatList", CDialogVideoPlayer::kIdRepeatList},
    {u"ButtonRepeatLoop", CDialogVideoPlayer::kIdRepeatLoop},
    {u"ButtonRandom", CDialogVideoPlayer::kIdRandom},
    {u"ButtonOrdinal", CDialogVideoPlayer::kIdOrdinal},
    {u"ButtonPrev", CDialogVideoPlayer::kIdPrev},
    {u"ButtonNext", CDialogVideoPlayer::kIdNext},
    {u"ButtonFF", CDialogVideoPlayer::kIdFF},
    {u"ButtonBF", CDialogVideoPlayer::kIdBF},
    {u"ButtonAudioLoud", CDialogVideoPlayer::kIdAudioLoud},
    {u"ButtonAudioLow", CDialogVideoPlayer::kIdAudioLow},
    {u"ButtonAudioMute", CDialogVideoPlayer::kIdAudioMute},
    {u"ButtonAudioSound", CDialogVideoPlayer::kIdAudioSound},
    {u"ButtonPlay2", CDialogVideoPlayer::kIdPlay2},
    {u"ButtonPause2", CDialogVideoPlayer::kIdPause2},
    {u"ButtonOpen2", CDialogVideoPlayer::kIdOpen2},
    {u"ButtonNormalSize", CDialogVideoPlayer::kIdNormalSize},
};

// The buttons over the video at its larger rectangle ("VideoFullWindow").
constexpr ce::UINT kOverVideoIds[] = {CDialogVideoPlayer::kIdPlay2, CDialogVideoPlayer::kIdPause2,
                                      CDialogVideoPlayer::kIdOpen2, CDialogVideoPlayer::kIdNormalSize};

// The compact layout's buttons; "ButtonSmall3" enters it and stays in the normal layout.
constexpr ButtonNode kCompactButtons[] = {
    {u"ButtonSmall3", CDialogVideoPlayer::kIdSmall3}, {u"ButtonPlay3", CDialogVideoPlayer::kIdPlay3},
    {u"ButtonPause3", CDialogVideoPlayer::kIdPause3}, {u"ButtonClose3", CDialogVideoPlayer::kIdClose3},
    {u"ButtonPrev3", CDialogVideoPlayer::kIdPrev3},   {u"ButtonNext3", CDialogVideoPlayer::kIdNext3},
    {u"ButtonFull3", CDialogVideoPlayer::kIdFull3},
};

// Shown only in the compact layout.
constexpr ce::UINT kCompactIds[] = {
    CDialogVideoPlayer::kIdPlay3, CDialogVideoPlayer::kIdPause3, CDialogVideoPlayer::kIdClose3,
    CDialogVideoPlayer::kIdPrev3, CDialogVideoPlayer::kIdNext3,  CDialogVideoPlayer::kIdFull3,
    CDialogVideoPlayer::kIdBack3, CDialogVideoPlayer::kIdFile3,
};

// The title-bar and text controls the compact layout hides (and shows again when it ends).
constexpr const char16_t* kHiddenInCompact[] = {u"StaticTitle", u"StaticFile",    u"StaticTime",  u"ButtonClose",
                                                u"ButtonHelp",  u"ButtonSetting", u"StaticPower", u"ButtonKsMedia"};

constexpr ButtonNode kTexts[] = {
    {u"StaticFFSpeed", CDialogVideoPlayer::kIdFFSpeed},
    {u"StaticBFSpeed", CDialogVideoPlayer::kIdBFSpeed},
    {u"StaticFile", CDialogVideoPlayer::kIdFile},
    {u"StaticTime", CDialogVideoPlayer::kIdTime},
};

std::u16string Format(const char16_t* pattern, int32_t value) { return CSimpleStr().Format(pattern, value).str(); }

}  // namespace

CDialogVideoPlayer::CDialogVideoPlayer(mfc::CWnd* parent)
    : CDialogSkin(kTemplateId, parent), volume_(volumeShared_, TheRegMng().GetIntValue(kParamVolumeTime, 0)) {
  CRegMng& reg = TheRegMng();
  // A request for one time: OpenAndPlay clears it once a clip has gone to full screen, so later
  // clips keep the mode the user left.
  fullScreenRequest_ = reg.GetIntValue(kParamFullScreen, 1) > 0;
  backgroundMusic_ = reg.GetIntValue(kParamMusicBackground, 1) > 0;
  zoomMode_ = reg.GetIntValue(kParamZoomMode, 0);
}

// The engine and the queue are plain pointers that are not deleted here. They must still exist at
// this point, and they must stop notifying an object that is going away.
CDialogVideoPlayer::~CDialogVideoPlayer() {
  TheStatusMessage().RemoveListener(this);
  if (engine_ != nullptr) engine_->RemoveListener(this);
  if (queue_ != nullptr) queue_->RemoveListener(this);
}

// CTrickPlay holds a reference to the port, so it has to be built again whenever the port changes.
// A new one starts at speed 1 and not refused. Without a port there is none, which is why its
// users test for null.
void CDialogVideoPlayer::ResetTrick() {
  trick_.reset();
  if (port_ == nullptr) return;
  trick_ = std::make_unique<CTrickPlay>(*port_);
  trick_->onSpeedChanged = [this] { ShowSpeedText(); };
  trick_->onClearPlayed = [this] {
    if (queue_ != nullptr) queue_->ClearPlayed();
  };
}

// The listener is removed from the old engine before the pointer changes, and the new port exists
// before ResetTrick binds to it. Null is allowed and leaves the screen without port and speed
// ladder.
void CDialogVideoPlayer::SetEngine(CPlayerEngine* engine) {
  if (engine_ != nullptr) engine_->RemoveListener(this);
  engine_ = engine;
  port_ = engine != nullptr ? std::make_unique<CEnginePort>(*engine) : nullptr;
  ResetTrick();
  if (engine_ != nullptr) engine_->AddListener(this);
  if (view_ != nullptr) view_->SetEngine(engine);
}

void CDialogVideoPlayer::SetNowPlayingList(CNowPlayingList* queue) {
  if (queue_ != nullptr) queue_->RemoveListener(this);
  queue_ = queue;
  if (queue_ == nullptr) return;
  queue_->AddListener(this);
  // A first guess from the first item, so the title fits before anything is open; OnMediaOpened
  // sets the mode from the clip itself.
  if (queue_->GetItemCount() > 0 && queue_->GetItem(0)->GetMediaType() == kMediaAudio) videoMode_ = 0;
}

// Gives null for a button the skin did not create and for one whose window is gone. Elsewhere this
// result doubles as the test whether the skin offers a function at all.
CSkinImageButton* CDialogVideoPlayer::Button(ce::UINT id) const {
  const auto it = buttons_.find(id);
  return it != buttons_.end() && it->second->m_hWnd ? it->second.get() : nullptr;
}

// An id may belong to a button, a text or the compact background, so each store is tried. An id
// found in none of them is ignored, which lets callers work through fixed id tables with any skin.
void CDialogVideoPlayer::ShowControl(ce::UINT id, bool show) {
  if (CSkinImageButton* b = Button(id)) b->ShowWindow(show ? ce::SW_SHOW : ce::SW_HIDE);
  if (id == kIdBack3 && back3_.m_hWnd) back3_.ShowWindow(show ? ce::SW_SHOW : ce::SW_HIDE);
  const auto it = texts_.find(id);
  if (it != texts_.end() && it->second->m_hWnd) it->second->ShowWindow(show ? ce::SW_SHOW : ce::SW_HIDE);
}

void CDialogVideoPlayer::EnableControl(ce::UINT id, bool enable) {
  if (CSkinImageButton* b = Button(id)) b->SetEnabled(enable);
  if (id == kIdSlider && slider_.m_hWnd) slider_.SetEnabled(enable);
}

void CDialogVideoPlayer::SetText(ce::UINT id, const std::u16string& text) {
  // The time text is kept even when the skin has no control to show it.
  if (id == kIdTime) timeText_ = text;
  const auto it = texts_.find(id);
  if (it != texts_.end() && it->second->m_hWnd) it->second->SetText(text);
}

// The skin is loaded before the rest, because the video view and the buttons used below come from
// it. Engine windows, mute state and button states are then set from what exists.
ce::BOOL CDialogVideoPlayer::OnInitDialog() {
  CDialogSkin::OnInitDialog();
  SetAppIcon();
  SetSourceName(nullptr);
  AttachControls();
  LoadSkin(u"SkinVP.txt", false);
  remotePresent_ = false;
  if (keyMap_ != nullptr) {
    if (const KeyMapNode* keys = keyMap_->FindNode(u"VideoPlayer")) {
      remotePresent_ = true;
      // The order must match the kKey... values, since HandleRemoteKey uses the index of the
      // matching code in its switch.
      const int32_t codes[kRemoteKeyCount] = {keys->audioMute,  keys->next,  keys->prev,  keys->audioLow,
                                              keys->audioLoud,  keys->mode,  keys->enter, keys->fastForward,
                                              keys->fastRewind, keys->close, keys->mode2};
      for (int i = 0; i < kRemoteKeyCount; ++i) remoteKeys_[i] = codes[i];
    }
  }
  if (engine_ != nullptr && view_ != nullptr) {
    view_->SetEngine(engine_);
    // The engine gets the view's window as its owner and notify window, so that window must
    // outlive the open clip; DestroyWindow closes the clip first for this reason.
    engine_->SetOwnerWindow(view_->m_hWnd);
    engine_->SetNotifyWindow(view_->m_hWnd);
    engine_->SetKeepAspect(true);
  }
  if (Button(kIdAudioSound) != nullptr && volume_.m_hWnd) {
    // The mute state is taken over from the current volume, so a screen opened at silent volume
    // starts with the muted picture.
    muted_ = volume_.Levels().IsSilent();
    ShowControl(kIdAudioMute, muted_);
    ShowControl(kIdAudioSound, !muted_);
  }
  if (Button(kIdAudioLoud) != nullptr && volume_.m_hWnd) {
    if (volume_.Levels().IsAtMax()) EnableControl(kIdAudioLoud, false);
    if (volume_.Levels().IsAtMin()) EnableControl(kIdAudioLow, false);
  }
  UpdateTransportButtons();
  TheStatusMessage().AddListener(this);
  SetWindowText(kPlayerWindowTitle);
  // The clip is opened from the message loop, after the dialog has finished its initialization.
  if (autoStart_) SetTimer(kOpenTimer, 10);
  return ce::TRUE;
}

void CDialogVideoPlayer::SetupNodeButton(const char16_t* node, ce::UINT id, const std::u16string& dir) {
  if (Skin().FindNode(node) == nullptr) return;
  auto& button = buttons_[id];
  // A button made by an earlier call is kept and just set up again from the node. The 1 by 1
  // rectangle is a placeholder.
  if (button == nullptr) {
    button = std::make_unique<CSkinImageButton>();
    button->Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, ce::RECT{0, 0, 1, 1}, this, id);
  }
  SetupButton(node, *button, dir, false);
}

bool CDialogVideoPlayer::CreateSkinControls() {
  CDialogSkin::CreateSkinControls();
  const std::u16string dir = CAppPath::GetSkinDir() + u"\\";
  const ce::RECT tiny{0, 0, 1, 1};
  for (const ButtonNode& b : kButtons) SetupNodeButton(b.name, b.id, dir);
  for (const ButtonNode& t : kTexts) {
    if (Skin().FindNode(t.name) == nullptr) continue;
    auto& text = texts_[t.id];
    if (text == nullptr) {
      text = std::make_unique<CSkinTextStatic>();
      text->Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, tiny, this, t.id);
    }
    SetupTextStatic(t.name, *text, dir, true);
  }
  // Each bit equals the repeat mode its button stands for: 1 list, 2 loop, 4 one. CycleRepeat uses
  // the mask to skip modes the skin has no button for.
  repeatMask_ = (Button(kIdRepeatList) ? 1 : 0) | (Button(kIdRepeatLoop) ? 2 : 0) | (Button(kIdRepeatOne) ? 4 : 0);
  UpdateRepeatButtons();
  if (queue_ != nullptr && Button(kIdRandom) != nullptr) {
    // Flipped here and flipped back by ToggleRandom, so the buttons are set and the setting stays.
    // With shuffle on, it goes off, then ToggleRandom shows the random button and turns it on
    // again.
    queue_->SetShuffle(!queue_->GetShuffle());
    ToggleRandom();
  }
  if (Skin().FindNode(u"SliderPos") != nullptr) {
    if (!slider_.m_hWnd) slider_.Create(this, kIdSlider, tiny);
    SetupSlider(u"SliderPos", slider_, dir);
  }
  SetupVolumeControl(dir);
  if (const SkinNode* node = Skin().FindNode(u"VideoWindow")) {
    CreateVideoView(ce::RECT{node->x, node->y, node->x + node->width, node->y + node->height});
    if (const SkinNode* full = Skin().FindNode(u"VideoFullWindow")) {
      if (view_) view_->SetFullRect(full->x, full->y, full->width, full->height);
    }
  }
  if (const SkinNode* node = Skin().FindNode(u"AudioWindow")) {
    CreateAudioView(ce::RECT{node->x, node->y, node->x + node->width, node->y + node->height});
  }
  // No clip is open yet, so speed texts, the buttons over the video and fast motion start hidden
  // or disabled.
  ShowControl(kIdFFSpeed, false);
  ShowControl(kIdBFSpeed, false);
  for (ce::UINT id : kOverVideoIds) ShowControl(id, false);
  EnableControl(kIdFF, false);
  EnableControl(kIdBF, false);
  SetText(kIdFile, u"");
  SetText(kIdFile3, u"");
  CreateCompactControls(dir);
  // Sets which controls are visible in the normal layout; the second argument stops before the
  // window is resized or moved.
  SetCompactLayout(false, true);
  if (Button(kIdSmall3) == nullptr) {
    // No way into the compact layout: its controls stay hidden.
    for (ce::UINT id : kCompactIds) ShowControl(id, false);
    if (rightBack3_.m_hWnd) rightBack3_.ShowWindow(ce::SW_HIDE);
  }
  if (app_ != nullptr)
    app_->UpdateLanguage(this, 0);
  else
    UpdateLanguage();
  return true;
}

void CDialogVideoPlayer::CreateVideoView(const ce::RECT& rect) {
  // The view is made once and keeps its first rectangle on later calls.
  if (view_ != nullptr) return;
  view_ = MakeVideoView();
  view_->Create(this, rect, ce::WS_CHILD | ce::WS_VISIBLE | ce::WS_CLIPSIBLINGS | ce::WS_CLIPCHILDREN);
  // Under the skin's controls, as in its normal place.
  view_->SetWindowPos(ce::HWND_BOTTOM, 0, 0, 0, 0, ce::SWP_NOMOVE | ce::SWP_NOSIZE);
  view_->SetEngine(engine_);
}

void CDialogVideoPlayer::CreateAudioView(const ce::RECT& rect) {
  if (audio_ != nullptr) return;
  audio_ = std::make_unique<CWndAudioView>();
  // Created without the visible style; it appears when a clip without video is opened or when the
  // compact layout ends in audio mode.
  audio_->Create(this, rect, ce::WS_CHILD);
  audio_->SetWindowPos(ce::HWND_BOTTOM, 0, 0, 0, 0, ce::SWP_NOMOVE | ce::SWP_NOSIZE);
  audio_->ApplySkin(Skin(), CAppPath::GetSkinDir() + u"\\");
}

void CDialogVideoPlayer::SetupVolumeControl(const std::u16string& dir) {
  const SkinNode* frame = Skin().FindNode(u"VolumeImage");
  if (frame == nullptr) return;
  if (!volume_.m_hWnd) volume_.Create(ce::RECT{0, 0, 1, 1}, this, kIdVolume);
  volume_.SetFrameImage((dir + frame->imageFile).c_str());
  PlaceControl(u"VolumeImage", volume_, false);
  int32_t width = frame->width;
  int32_t height = frame->height;
  // A node without a size takes it from the picture, so the control covers exactly one frame.
  if (width <= 0 || height <= 0) {
    CSkinImage picture;
    picture.Load((dir + frame->imageFile).c_str(), -1, 1);
    width = picture.GetFrameWidth();
    height = picture.GetHeight();
  }
  volume_.SetWindowPos(ce::HWND{}, 0, 0, width, height, ce::SWP_NOMOVE | ce::SWP_NOZORDER);
  if (const SkinNode* icon = Skin().FindNode(u"VolumeIcon")) {
    volume_.SetBarImage((dir + icon->imageFile).c_str());
    // The bars are placed in the control, the node in screen coordinates.
    volume_.SetLayout(icon->x - frame->x, icon->y - frame->y, icon->width, icon->height,
                      (dir + u"AudioVolume.txt").c_str());
  }
  if (Skin().FindNode(u"VolumeAlwaysShow") != nullptr) {
    volume_.SetAutoHide(false);
    volume_.ShowWindow(ce::SW_SHOW);
  }
}

void CDialogVideoPlayer::CreateCompactControls(const std::u16string& dir) {
  const ce::RECT tiny{0, 0, 1, 1};
  for (const ButtonNode& b : kCompactButtons) SetupNodeButton(b.name, b.id, dir);
  if (Skin().FindNode(u"StaticFile3") != nullptr) {
    auto& text = texts_[kIdFile3];
    if (text == nullptr) {
      text = std::make_unique<CSkinTextStatic>();
      text->Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, tiny, this, kIdFile3);
    }
    SetupTextStatic(u"StaticFile3", *text, dir, true);
  }
  const std::pair<const char16_t*, CSkinImageStatic*> pictures[] = {{u"StaticBack3", &back3_},
                                                                    {u"StaticRightBack3", &rightBack3_}};
  for (const auto& [name, picture] : pictures) {
    const SkinNode* node = Skin().FindNode(name);
    if (node == nullptr) continue;
    // ShowControl reaches the left background by its id. The right one needs none, as its member
    // is shown and hidden directly.
    if (!picture->m_hWnd) picture->Create(tiny, this, picture == &back3_ ? static_cast<ce::UINT>(kIdBack3) : 0u);
    picture->LoadImage((dir + node->imageFile).c_str(), false, node->keyColor, 1);
    PlaceControl(name, *picture, false);
    // Under the compact buttons it backs.
    picture->SetWindowPos(ce::HWND_BOTTOM, 0, 0, 0, 0, ce::SWP_NOMOVE | ce::SWP_NOSIZE);
  }
  // A second copy of the picture, which OnEraseBkgnd paints in the compact layout and whose size
  // becomes the window's size there.
  if (const SkinNode* node = Skin().FindNode(u"StaticBack3"))
    back3Picture_.Load((dir + node->imageFile).c_str(), -1, 1);
}

// Returns a control just when its window exists. Names outside the title bar and the two texts
// leave id at 0, which normally finds no text, and then go to FindControl.
mfc::CWnd* CDialogVideoPlayer::ControlByName(const char16_t* name) {
  const std::u16string n = name;
  if (n == u"StaticTitle") return staticTitle_.m_hWnd ? &staticTitle_ : nullptr;
  if (n == u"StaticPower") return staticPower_.m_hWnd ? &staticPower_ : nullptr;
  if (n == u"ButtonClose") return buttonClose_.m_hWnd ? &buttonClose_ : nullptr;
  if (n == u"ButtonHelp") return buttonHelp_.m_hWnd ? &buttonHelp_ : nullptr;
  if (n == u"ButtonSetting") return buttonSetting_.m_hWnd ? &buttonSetting_ : nullptr;
  if (n == u"ButtonKsMedia") return buttonKsMedia_.m_hWnd ? &buttonKsMedia_ : nullptr;
  const ce::UINT id = n == u"StaticFile"   ? static_cast<ce::UINT>(kIdFile)
                      : n == u"StaticTime" ? static_cast<ce::UINT>(kIdTime)
                                           : 0u;
  const auto it = texts_.find(id);
  return it != texts_.end() && it->second->m_hWnd ? it->second.get() : FindControl(n);
}

// Switches between the normal and the compact layout. With keepSize just the visibility of
// controls changes: the window size, the main window and the compact_ flag stay as they are. A
// skin without the button that enters the compact layout makes the call do nothing.
void CDialogVideoPlayer::SetCompactLayout(bool on, bool keepSize) {
  if (Button(kIdSmall3) == nullptr) return;
  if (on) {
    if (view_ != nullptr) view_->ShowWindow(ce::SW_HIDE);
    if (audio_ != nullptr) audio_->ShowWindow(ce::SW_HIDE);
    compactHidden_.clear();
    for (const char16_t* name : kHiddenInCompact) {
      mfc::CWnd* control = ControlByName(name);
      // Controls that are already hidden are not recorded, so leaving the layout does not bring up
      // something that was hidden for another reason.
      if (control == nullptr || !control->IsWindowVisible()) continue;
      compactHidden_.push_back(control);
      control->ShowWindow(ce::SW_HIDE);
    }
    if (staticTitle_.m_hWnd) staticTitle_.ShowWindow(ce::SW_HIDE);
    if (rightBack3_.m_hWnd) rightBack3_.ShowWindow(ce::SW_SHOW);
    for (ce::UINT id : kCompactIds) ShowControl(id, true);
    ShowControl(kIdSmall3, false);
    if (keepSize) return;
    // Without a compact background picture the screen keeps its size.
    if (back3Picture_.GetFrameWidth() > 0 && back3Picture_.GetHeight() > 0) {
      SetWindowPos(ce::HWND{}, 0, 0, back3Picture_.GetFrameWidth(), back3Picture_.GetHeight(),
                   ce::SWP_NOMOVE | ce::SWP_NOZORDER);
    }
    ShowControl(kIdBack3, false);  // the background painting shows it
    compact_ = true;
    UpdateWindow();
    mfc::CWinApp* app = mfc::AfxGetApp();
    // The main window behind the screen is shrunk to nothing so that it does not show around the
    // small player. Leaving the layout gives it back the size of its background picture.
    if (app != nullptr && app->m_pMainWnd != nullptr && app->m_pMainWnd != this && app->m_pMainWnd->m_hWnd) {
      app->m_pMainWnd->SetWindowPos(ce::HWND{}, 0, 0, 0, 0, ce::SWP_NOMOVE | ce::SWP_NOZORDER);
    }
    UpdateTransportButtons();
    Invalidate(ce::TRUE);
    return;
  }
  for (ce::UINT id : kCompactIds) ShowControl(id, false);
  ShowControl(kIdSmall3, true);
  for (mfc::CWnd* control : compactHidden_) control->ShowWindow(ce::SW_SHOW);
  compactHidden_.clear();
  if (rightBack3_.m_hWnd) rightBack3_.ShowWindow(ce::SW_HIDE);
  if (keepSize) return;
  // The view that fits the clip comes back, and it has to happen here because entering the layout
  // hid both.
  if (videoMode_ == 0 && audio_ != nullptr) audio_->ShowWindow(ce::SW_SHOW);
  if (videoMode_ == 1 && view_ != nullptr) view_->ShowWindow(ce::SW_SHOW);
  compact_ = false;
  const CSkinImage& background = GetBackgroundImage();
  mfc::CWinApp* app = mfc::AfxGetApp();
  if (app != nullptr && app->m_pMainWnd != nullptr && app->m_pMainWnd != this && app->m_pMainWnd->m_hWnd) {
    if (auto* main = dynamic_cast<CDialogSkin*>(app->m_pMainWnd)) {
      main->SetWindowPos(ce::HWND{}, 0, 0, main->GetBackgroundImage().GetFrameWidth(),
                         main->GetBackgroundImage().GetHeight(), ce::SWP_NOMOVE | ce::SWP_NOZORDER);
    }
  }
  const int32_t width = background.GetFrameWidth();
  const int32_t height = background.GetHeight();
  // Centred over the owner, or on the screen without one.
  ce::RECT area{0, 0, ce::GetSystemMetrics(ce::SM_CXSCREEN), ce::GetSystemMetrics(ce::SM_CYSCREEN)};
  if (const ce::HWND owner = ce::GetWindow(m_hWnd, ce::GW_OWNER)) ce::GetWindowRect(owner, &area);
  // Half of the space left over goes to each side: an owner from 0 to 800 and a width of 480 give
  // x = 160. A screen wider than its owner gets a negative share and sticks out evenly.
  const int32_t x = area.left + (area.right - area.left - width) / 2;
  const int32_t y = area.top + (area.bottom - area.top - height) / 2;
  SetWindowPos(ce::HWND{}, x, y, width, height, ce::SWP_NOZORDER);
  UpdateTransportButtons();
  Invalidate(ce::TRUE);
}

void CDialogVideoPlayer::ShowTitleText() {
  if (!staticTitle_.m_hWnd) return;
  // By its text number, so that a skin's own number for the title does not win.
  const int32_t id = videoMode_ == 1 ? kTextVideoTitle : kTextAudioTitle;
  staticTitle_.SetTextID(id);
  staticTitle_.SetText(TheLanguageText().GetText(id));
}

bool CDialogVideoPlayer::IsPlayEnabled() const {
  const CSkinImageButton* play = Button(kIdPlay);
  return play != nullptr && play->IsEnabledFlag();
}

int32_t CDialogVideoPlayer::UpdateLanguage() {
  ReloadLanguageTexts(CAppPath::GetSkinDir());
  ShowTitleText();
  if (audio_ != nullptr) audio_->UpdateLanguage();
  return 0;
}

void CDialogVideoPlayer::ApplyZoom() {
  if (engine_ != nullptr) {
    // The filter is asked from the engine each time and may be null, so OpenAndPlay calls this
    // after a clip has been opened.
    if (CVideoRenderFilter* render = engine_->GetVideoRenderFilter()) render->SetZoomMode(zoomMode_);
  }
}

void CDialogVideoPlayer::PostOpenFailed(const std::u16string& path) {
  std::u16string text = TheLanguageText().GetText(kTextOpenFailed);
  text += u"\r\n";
  text += path;
  TheStatusMessage().Post(text.c_str());
}

// Common end for clips that cannot be played. The path for the message is taken before the clip is
// closed, from the queue when no path is kept. With tell false the screen is reset without a
// message, as after a card was pulled out.
void CDialogVideoPlayer::OnPlaybackFailed(bool tell) {
  std::u16string path = currentPath_;
  if (path.empty() && queue_ != nullptr && queue_->GetCurrent() != nullptr) path = queue_->GetCurrent()->GetPath();
  // The player comes back at its own size with its controls, as after a clip that ended.
  SetVideoDisplayMode(0);
  if (port_ != nullptr) port_->Close();
  UpdateTransportButtons();
  if (view_ != nullptr) view_->Invalidate(ce::TRUE);
  if (tell) PostOpenFailed(path);
}

void CDialogVideoPlayer::OpenAndPlay() {
  // Timers repeat until killed, so without this the clip would be opened again and again. Killing
  // it before the checks also stops it when there is nothing to open.
  KillTimer(kOpenTimer);
  if (port_ == nullptr || queue_ == nullptr || queue_->GetCurrent() == nullptr) return;
  ce::SetForegroundWindow(m_hWnd);
  // Decided before Open, from the queue as it stands when the clip is chosen.
  const bool toPlay = !OpensPaused(*queue_);
  const std::u16string path = queue_->GetCurrent()->GetPath();
  if (!port_->Open(path.c_str())) {
    // The screen is shown after a failure as well, so that the player does not stay hidden when
    // its first clip cannot be opened.
    if (!IsWindowVisible()) ShowWindow(ce::SW_SHOW);
    port_->Close();
    PostOpenFailed(path);
  } else {
    ApplyZoom();
    if (toPlay) {
      // Mode 2 is used just for a clip that starts playing; one that opens paused goes to mode 0
      // with the controls in view, and the request waits for a later clip.
      if (fullScreenRequest_ && view_ != nullptr) {
        SetVideoDisplayMode(2);
        fullScreenRequest_ = false;
      }
      port_->Run();
    } else {
      port_->Pause();
      SetVideoDisplayMode(0);
    }
    SetSourceName(path.c_str());
    if (!IsWindowVisible()) ShowWindow(ce::SW_SHOW);
  }
}

void CDialogVideoPlayer::OnMediaOpened() {
  // A removal noted for an earlier clip must not close the new one when that ends.
  storageRemovedPending_ = false;
  if (queue_ != nullptr && queue_->GetCurrent() != nullptr) currentPath_ = queue_->GetCurrent()->GetPath();
  // The mode follows the streams the engine found, whatever the queue item claimed: 1 with video,
  // 0 without.
  videoMode_ = engine_ != nullptr && engine_->HasVideo() ? 1 : 0;
  if (videoMode_ == 1) {
    if (audio_ != nullptr) {
      audio_->ShowWindow(ce::SW_HIDE);
      // The audio view lets go of the engine and stops its timers, so it does no work behind the
      // video.
      audio_->SetEngine(nullptr);
      audio_->StopTimers();
    }
    if (view_ != nullptr) view_->ShowWindow(ce::SW_SHOW);
  } else {
    if (view_ != nullptr) view_->ShowWindow(ce::SW_HIDE);
    if (audio_ != nullptr) {
      // The compact layout keeps both views hidden; SetCompactLayout shows the right one when it
      // ends.
      if (!compact_) audio_->ShowWindow(ce::SW_SHOW);
      audio_->SetEngine(engine_);
      audio_->SetMedia(currentPath_);
    }
  }
  if (view_ != nullptr) OnViewModeChanged(view_->GetDisplayMode());
  // The port counts in units of 100 ns, and 10000 of them make a millisecond: 36000000000 is one
  // hour, or 3600000 ms.
  durationMs_ = port_ != nullptr ? port_->GetDuration() / 10000 : 0;
  if (slider_.m_hWnd) slider_.SetRange(0, static_cast<int32_t>(durationMs_));
  durationText_ = FormatDurationText(durationMs_);
  // -1 means not measured yet. The test uses a sample of the long form and runs once, when the
  // time control exists; 1 and 0 then hold for later clips too.
  if (durationFits_ == -1) {
    const auto it = texts_.find(kIdTime);
    if (it != texts_.end() && it->second->m_hWnd) {
      const ce::HDC dc = ce::GetDC(it->second->m_hWnd);
      const std::u16string probe = u" / 00:00:00";
      ce::SIZE size{};
      ce::GetTextExtentPoint32(dc, reinterpret_cast<ce::LPCWSTR>(probe.c_str()), static_cast<int>(probe.size()), &size);
      ce::ReleaseDC(it->second->m_hWnd, dc);
      ce::RECT rc{};
      it->second->GetClientRect(&rc);
      durationFits_ = DurationTextFits(size.cx, rc.right - rc.left) ? 1 : 0;
    }
  }
  // An empty duration text makes UpdateTime show the position alone.
  if (durationFits_ == 0) durationText_.clear();
  // The flag keeps a running timer from being set again. UpdateTransportButtons and
  // OnMediaComplete clear it when they kill the timer, which lets the next clip start it.
  if (!timeTimerRunning_) timeTimerRunning_ = SetTimer(kTimeTimer, kTimeMs) != 0;
  if (queue_ != nullptr) {
    SetText(kIdFile, queue_->GetDisplayTitle());
    SetText(kIdFile3, queue_->GetDisplayTitle());
  }
  ShowTitleText();
}

void CDialogVideoPlayer::UpdateTime() {
  if (port_ == nullptr) return;
  // In fast motion the file reader is what moves, so its position is shown in place of the
  // engine's.
  const int64_t p = Speed() == 1 ? port_->GetCurrentPosition() : port_->GetReaderPosition();
  const int64_t ms = p / 10000;
  // While the user holds the slider it is left alone, or it would jump back under the finger at
  // each tick.
  if (slider_.m_hWnd && !slider_.IsPressed()) slider_.SetPos(static_cast<int32_t>(ms));
  SetText(kIdTime, FormatPositionText(ms, durationMs_, durationText_));
}

// Sets the controls from the engine's state, and is called after changes to the state, the layout
// or the list. States above 2 count as an open clip. Otherwise the texts are emptied, fast motion
// is disabled and the time timer stops, since there is no position to show.
void CDialogVideoPlayer::UpdateTransportButtons() {
  const int32_t state = port_ != nullptr ? port_->GetState() : 0;
  // Previous and next need a second item, and they work without an open clip.
  const bool several = queue_ != nullptr && queue_->GetItemCount() > 1;
  EnableControl(kIdPrev, several);
  EnableControl(kIdNext, several);
  const bool open = state > 2;
  EnableControl(kIdPlay, open);
  EnableControl(kIdPause, open);
  EnableControl(kIdSlider, open);
  if (!open) {
    EnableControl(kIdFF, false);
    EnableControl(kIdBF, false);
    SetText(kIdFile, u"");
    SetText(kIdFile3, u"");
    SetText(kIdTime, u"0:00:00");
    KillTimer(kTimeTimer);
    timeTimerRunning_ = false;
  } else {
    UpdateTime();
  }
  if (compact_) {
    ShowControl(kIdPlay3, state != IPlayerEnginePort::kRunning);
    ShowControl(kIdPause3, state == IPlayerEnginePort::kRunning);
    for (ce::UINT id : kOverVideoIds) ShowControl(id, false);
  } else if (view_ != nullptr && view_->GetDisplayMode() == 1 && Button(kIdPlay2) != nullptr) {
    ShowControl(kIdPlay2, state != IPlayerEnginePort::kRunning);
    ShowControl(kIdPause2, state == IPlayerEnginePort::kRunning);
  }
  if (view_ != nullptr) view_->Invalidate(ce::FALSE);
  // In fast motion the play button is shown although the engine runs, because pressing it returns
  // to normal speed. The compact layout has its own pair, so both are hidden there.
  const bool running = state == IPlayerEnginePort::kRunning && Speed() == 1;
  ShowControl(kIdPause, running && !compact_);
  ShowControl(kIdPlay, !running && !compact_);
}

// Reads the format from the file itself, and just for an open video. The result goes to the speed
// ladder as well as to the buttons, because remote keys reach fast motion without passing a
// button.
void CDialogVideoPlayer::UpdateTrickButtons() {
  bool refused = false;
  if (port_ != nullptr && port_->GetState() > 2 && videoMode_ == 1 && !currentPath_.empty()) {
    const uint32_t format = DetectMediaFileFormat(currentPath_.c_str(), false);
    refused = format == kFormatNoTrick1 || format == kFormatNoTrick2;
  }
  if (trick_ != nullptr) trick_->SetRefused(refused);
  const bool open = port_ != nullptr && port_->GetState() > 2;
  EnableControl(kIdFF, open && !refused);
  EnableControl(kIdBF, open && !refused);
}

// Shows the speed in the skin's text controls, or as text drawn over the video when the skin has
// no forward speed text. It also refreshes the fast motion buttons and restarts the view's
// automatic full screen wait. Without a current item the old text stays.
void CDialogVideoPlayer::ShowSpeedText() {
  UpdateTrickButtons();
  const int32_t speed = Speed();
  if (view_ != nullptr) {
    view_->SetPlaySpeed(speed);
    view_->RestartAutoFull();
  }
  if (queue_ == nullptr || queue_->GetCurrent() == nullptr) return;
  CVideoRenderFilter* render = engine_ != nullptr ? engine_->GetVideoRenderFilter() : nullptr;
  if (speed == 1) {
    ShowControl(kIdFFSpeed, false);
    ShowControl(kIdBFSpeed, false);
    if (render != nullptr && osdHandle_ != 0) render->HideOsdText(osdHandle_);
    osdHandle_ = 0;
    return;
  }
  const int32_t abs = speed < 0 ? -speed : speed;
  if (texts_.count(kIdFFSpeed) != 0) {
    // Just one of the two texts is visible: at -8 the rewind text shows "8X" and the forward text
    // is hidden.
    const ce::UINT shown = speed < 0 ? kIdBFSpeed : kIdFFSpeed;
    SetText(shown, Format(u"%dX", abs));
    ShowControl(shown, true);
    ShowControl(shown == kIdFFSpeed ? kIdBFSpeed : kIdFFSpeed, false);
  } else if (render != nullptr) {
    // The old text is removed before a new one is shown, as one handle is kept; losing it would
    // leave the text on the picture.
    if (osdHandle_ != 0) render->HideOsdText(osdHandle_);
    osdHandle_ = 0;
    // Speed 1 has returned above, so below 2 means backward: -4 gives "<< 4X" and 4 gives ">> 4X".
    render->ShowOsdText(osdHandle_, Format(speed < 2 ? u"<< %dX" : u">> %dX", abs).c_str());
  }
}

// Leaves the clip paused at the place fast motion reached, then blocks this thread for half a
// second. At speed 1 it returns at once, so callers can use it as a first step without a delay.
void CDialogVideoPlayer::NormalSpeed() {
  if (trick_ == nullptr || Speed() == 1) return;
  trick_->NormalSpeed();
  UpdateTime();
  ce::Sleep(500);
}

void CDialogVideoPlayer::OnMediaComplete() {
  if (port_ == nullptr || queue_ == nullptr) return;
  CMediaItem* current = queue_->GetCurrent();
  // The clip may have ended because its card is gone. It is then marked played and closed, and the
  // queue does not go on. A clip stored elsewhere finishes in the usual way.
  if (storageRemovedPending_) {
    storageRemovedPending_ = false;
    if (IsOnStorageCard(currentPath_)) {
      if (current != nullptr) current->SetPlayed(true);
      CloseFile();
      return;
    }
    currentPath_.clear();
  }
  const bool background = app_ != nullptr && app_->IsBackgroundPlay();
  const CompletionAction action = completion_.OnComplete(ce::GetTickCount(), *port_, *queue_, background);
  // The completion rule has already chosen the item; this code just opens the queue's current one
  // half a second later. The time timer stops so the old clip's position is not shown meanwhile.
  if (action == CompletionAction::kAdvance) {
    KillTimer(kTimeTimer);
    timeTimerRunning_ = false;
    SetTimer(kOpenTimer, 500);
  }
}

// Closes the clip but leaves the queue alone, so the same item can be opened again. The cleared
// path also keeps later card removals from matching this clip.
void CDialogVideoPlayer::CloseFile() {
  if (port_ != nullptr) {
    port_->Stop();
    port_->Close();
  }
  if (audio_ != nullptr) audio_->SetMedia(u"");
  currentPath_.clear();
  if (view_ != nullptr) view_->Invalidate(ce::TRUE);
}

void CDialogVideoPlayer::SetVideoDisplayMode(int32_t mode) {
  if (view_ != nullptr) view_->SetDisplayMode(mode);
}

void CDialogVideoPlayer::Stop() {
  if (view_ != nullptr) view_->RestartAutoFull();
  // Normal speed comes first, so that the pause and the jump to 0 act on the engine and not on a
  // reader in fast motion. The clip stays open.
  if (Speed() != 1) NormalSpeed();
  if (port_ == nullptr) return;
  port_->Pause();
  port_->SetPositions(0);
}

void CDialogVideoPlayer::OnPlayPause() {
  if (view_ != nullptr) view_->RestartAutoFull();
  if (trick_ != nullptr) trick_->PlayPause();
}

void CDialogVideoPlayer::Next() {
  // Fast motion ends while the old clip is still the current one, before the queue moves on.
  NormalSpeed();
  if (view_ != nullptr) view_->RestartAutoFull();
  if (queue_ == nullptr) return;
  queue_->ClearPlayed();
  queue_->Next();
  // Setting the same timer again replaces it, so quick presses within 10 ms open just the item
  // reached last.
  SetTimer(kOpenTimer, 10);
}

void CDialogVideoPlayer::Prev() {
  NormalSpeed();
  if (view_ != nullptr) view_->RestartAutoFull();
  if (queue_ == nullptr) return;
  queue_->ClearPlayed();
  queue_->Prev();
  SetTimer(kOpenTimer, 10);
}

void CDialogVideoPlayer::FastForward() {
  if (view_ != nullptr) view_->RestartAutoFull();
  if (trick_ != nullptr) trick_->FastForward();
}

void CDialogVideoPlayer::FastRewind() {
  if (view_ != nullptr) view_->RestartAutoFull();
  if (trick_ != nullptr) trick_->FastRewind();
}

void CDialogVideoPlayer::UpdateRepeatButtons() {
  const int32_t mode = queue_ != nullptr ? queue_->GetRepeatMode() : 2;
  const ce::UINT ids[] = {kIdRepeatOne, kIdRepeatList, kIdRepeatLoop};
  const ce::UINT want = mode == 4 ? kIdRepeatOne : mode == 1 ? kIdRepeatList : kIdRepeatLoop;
  // The button of the active mode is the one shown. If the skin lacks it, the others are shown
  // instead, so that the user still has one to press.
  const bool present = Button(want) != nullptr;
  for (ce::UINT id : ids) ShowControl(id, present ? id == want : true);
}

void CDialogVideoPlayer::CycleRepeat() {
  if (queue_ == nullptr) return;
  const int32_t mode = queue_->GetRepeatMode();
  auto has = [this](int32_t m) { return (repeatMask_ & (m == 1 ? 1 : m == 2 ? 2 : 4)) != 0; };
  int32_t next = mode;
  // The modes go round as 4, 1, 2 and back to 4, and each array holds the two that follow. With a
  // mask of 5 and mode 1, mode 2 has no button and 4 is taken. If neither has one, the mode stays.
  const int32_t order4[] = {1, 2}, order1[] = {2, 4}, order2[] = {4, 1};
  const int32_t* order = mode == 4 ? order4 : mode == 1 ? order1 : order2;
  for (int i = 0; i < 2; ++i) {
    if (has(order[i])) {
      next = order[i];
      break;
    }
  }
  queue_->SetRepeatMode(next);
  UpdateRepeatButtons();
}

void CDialogVideoPlayer::ToggleRandom() {
  if (queue_ == nullptr || Button(kIdRandom) == nullptr) return;
  // This is the state before the switch: the button shown afterwards stands for the new state,
  // random when shuffle goes on and ordinal when it goes off.
  const bool on = queue_->GetShuffle();
  ShowControl(kIdRandom, !on);
  ShowControl(kIdOrdinal, on);
  queue_->SetShuffle(!on);
}

void CDialogVideoPlayer::SuspendVideo(bool leaving) {
  if (engine_ == nullptr) return;
  // Video is suspended each time another screen covers it. Audio goes on, except when the user
  // leaves and background music is switched off. The renderer stops before the graph, and the wait
  // gives both time to come to rest.
  if (videoMode_ == 1 || (leaving && !backgroundMusic_)) {
    if (CVideoRenderFilter* render = engine_->GetVideoRenderFilter()) render->StopRender(0);
    engine_->PauseGraph(0, 0);
    ce::Sleep(500);
  }
}

void CDialogVideoPlayer::ResumeVideo() {
  // A clip the engine does not report as running is not started, so coming back from another
  // screen leaves a paused clip paused. The renderer starts before the graph delivers pictures to
  // it.
  if (engine_ == nullptr || engine_->GetState() != kGraphRunning) return;
  if (CVideoRenderFilter* render = engine_->GetVideoRenderFilter()) render->StartRender();
  engine_->Resume();
}

bool CDialogVideoPlayer::IsAudioPlaying() {
  return videoMode_ == 0 && port_ != nullptr && port_->GetState() == IPlayerEnginePort::kRunning;
}

void CDialogVideoPlayer::Hide() {
  SuspendVideo(false);
  if (app_ != nullptr) app_->HideScreen(this);
}

void CDialogVideoPlayer::OpenExplorer() {
  if (view_ != nullptr) view_->RestartAutoFull();
  NormalSize();
  // Fast motion needs no suspending, because NormalSpeed already leaves the clip paused. The other
  // side screens make the same choice.
  if (Speed() == 1)
    SuspendVideo(true);
  else
    NormalSpeed();
  if (app_ != nullptr) app_->ReturnToExplorer(this);
}

bool CDialogVideoPlayer::SetMute(bool on) {
  // True is returned just for a real change. Without the sound button there is no mute function,
  // and the volume is left alone.
  if (Button(kIdAudioSound) == nullptr || on == muted_) return false;
  muted_ = on;
  ShowControl(kIdAudioMute, muted_);
  ShowControl(kIdAudioSound, !muted_);
  volume_.Levels().Mute(muted_);
  return true;
}

void CDialogVideoPlayer::ToggleMute() {
  // Sound that was switched on again at silent volume would still not be heard, so the volume goes
  // up one step and lowering it is allowed again.
  if (SetMute(!muted_) && !muted_ && volume_.Levels().IsSilent()) {
    volume_.Step(true);
    EnableControl(kIdAudioLow, true);
  }
}

void CDialogVideoPlayer::VolumeUp() {
  if (muted_) SetMute(false);
  volume_.Step(true);
  if (volume_.Levels().IsAtMax()) EnableControl(kIdAudioLoud, false);
  EnableControl(kIdAudioLow, true);
}

void CDialogVideoPlayer::VolumeDown() {
  if (muted_) SetMute(false);
  volume_.Step(false);
  // Reaching the bottom counts as muted, so the picture fits what is heard. The next step up lifts
  // the mute first.
  if (volume_.Levels().IsAtMin()) {
    EnableControl(kIdAudioLow, false);
    SetMute(true);
  }
  EnableControl(kIdAudioLoud, true);
}

// Follows a volume that was changed elsewhere. muted_ is set directly and not through SetMute,
// which would change the levels that are being read here.
void CDialogVideoPlayer::SyncVolumeButtons() {
  EnableControl(kIdAudioLoud, true);
  EnableControl(kIdAudioLow, true);
  if (volume_.Levels().IsAtMax()) EnableControl(kIdAudioLoud, false);
  if (volume_.Levels().IsAtMin()) {
    EnableControl(kIdAudioLow, false);
    muted_ = true;
  } else {
    muted_ = false;
  }
  ShowControl(kIdAudioMute, muted_);
  ShowControl(kIdAudioSound, !muted_);
}

void CDialogVideoPlayer::ShowAbout() {
  if (!sideScreens_.about) return;
  if (Speed() == 1)
    SuspendVideo(false);
  else
    NormalSpeed();
  sideScreens_.about(*this);
  // Runs as soon as the callback returns, so a side screen has to stay inside its call until it is
  // closed, or the clip would go on behind it.
  ResumeVideo();
}

void CDialogVideoPlayer::ShowSettings() {
  if (!sideScreens_.settings) return;
  if (Speed() == 1)
    SuspendVideo(false);
  else
    NormalSpeed();
  // The second argument tells the settings which kind of clip is open: 1 for video, 2 otherwise.
  sideScreens_.settings(*this, videoMode_ == 1 ? 1 : 2);
  ResumeVideo();
  if (engine_ != nullptr) {
    if (CVideoRenderFilter* render = engine_->GetVideoRenderFilter()) {
      // Read again from the store, as the settings screen may have changed it while the filter
      // still uses the old value.
      render->SetBrightness(TheRegMng().GetIntValue(kParamBrightness, 0));
    }
  }
}

void CDialogVideoPlayer::ShowPlayList() {
  if (!sideScreens_.playList) return;
  if (view_ != nullptr) view_->RestartAutoFull();
  if (Speed() == 1)
    SuspendVideo(true);
  else
    NormalSpeed();
  // The two results that lead to other screens skip ResumeVideo, so the clip stays suspended
  // behind them. Without an app to show those screens the clip is resumed.
  const int32_t result = sideScreens_.playList(*this);
  if (result == kResultExplorer && app_ != nullptr)
    app_->ReturnToExplorer(this);
  else if (result == kResultBrowse && app_ != nullptr)
    app_->BrowseForPlayList(this);
  else
    ResumeVideo();
  // The list may have changed under the buttons.
  UpdateTransportButtons();
}

void CDialogVideoPlayer::MediaButton() {
  mfc::CWinApp* app = mfc::AfxGetApp();
  if (app == nullptr || app->m_pMainWnd == nullptr || !app->m_pMainWnd->m_hWnd) return;
  const ce::UINT msg = ce::RegisterWindowMessage(reinterpret_cast<ce::LPCWSTR>(u"WM_MEDIA_MSG"));
  if (msg != 0) ce::SendMessage(ce::HWND_BROADCAST, msg, 300, 0);
}

void CDialogVideoPlayer::CloseFromCompact() {
  RequestClose();
  ce::PostQuitMessage(2);
}

bool CDialogVideoPlayer::HandleRemoteKey(ce::UINT msg, ce::WPARAM key) {
  if (!remotePresent_) return false;
  // Key-up messages are swallowed without an action, so that a press acts once.
  if (msg == ce::WM_KEYUP) return true;
  int32_t match = -1;
  for (int32_t i = 0; i < kRemoteKeyCount && match < 0; ++i) {
    // Negative codes mark functions without a key. If two functions share a code, the one with the
    // lower index wins.
    if (remoteKeys_[i] >= 0 && static_cast<ce::WPARAM>(remoteKeys_[i]) == key) match = i;
  }
  switch (match) {
    case kKeyAudioMute:
      ToggleMute();
      break;
    case kKeyNext:
      Next();
      break;
    case kKeyPrev:
      Prev();
      break;
    case kKeyAudioLow:
      VolumeDown();
      break;
    case kKeyAudioLoud:
      VolumeUp();
      break;
    case kKeyMode:
      CycleRepeat();
      break;
    case kKeyEnter:
      OnPlayPause();
      break;
    case kKeyFastForward:
      FastForward();
      break;
    case kKeyFastRewind:
      FastRewind();
      break;
    case kKeyClose:
      closedByClose_ = true;
      RequestClose();
      break;
    case kKeyMode2:
      ToggleRandom();
      break;
    default:
      break;  // other keys are swallowed too
  }
  return true;
}

void CDialogVideoPlayer::PlayHandedOverFile() {
  CRegMng& reg = TheRegMng();
  const char16_t* handed = reg.GetTextValue(CSingleInstance::kParamNewItem);
  if (handed == nullptr || *handed == 0 || queue_ == nullptr) return;
  // Copied before the parameter is emptied, since the pointer may lead into the stored text.
  // Emptying it at once, even when the file turns out to be missing, keeps the same request from
  // being played twice.
  const std::u16string path = handed;
  reg.SetTextValue(CSingleInstance::kParamNewItem, u"");
  if (!CFileUtil::FileExists(path.c_str())) return;
  NormalSpeed();
  queue_->ClearPlayed();
  if (!queue_->AddFileAsCurrent(path.c_str())) return;
  SetTimer(kOpenTimer, 10);
}

// The app decides what follows when a screen closes; without one the window is simply destroyed.
void CDialogVideoPlayer::RequestClose() {
  if (app_ != nullptr)
    app_->CloseScreen(this);
  else
    DestroyWindow();
}

void CDialogVideoPlayer::OnViewModeChanged(int32_t mode) {
  if (Skin().FindNode(u"VideoFullWindow") == nullptr) return;
  // The buttons over the video belong to mode 1 with an open clip. In other modes, or with nothing
  // open, they are hidden, and the settings button comes back.
  const bool over = mode == 1 && port_ != nullptr && port_->GetState() > 2;
  const bool running = port_ != nullptr && port_->GetState() == IPlayerEnginePort::kRunning;
  ShowControl(kIdPlay2, over && !running);
  ShowControl(kIdPause2, over && running);
  ShowControl(kIdOpen2, over);
  ShowControl(kIdNormalSize, over);
  if (over) {
    // The view went to the top of its siblings at the larger rectangle: the buttons go over it.
    for (ce::UINT id : kOverVideoIds) {
      if (CSkinImageButton* b = Button(id)) {
        b->SetWindowPos(ce::HWND_TOP, 0, 0, 0, 0, ce::SWP_NOMOVE | ce::SWP_NOSIZE | ce::SWP_NOACTIVATE);
      }
    }
  }
  if (buttonSetting_.m_hWnd && Skin().FindNode(u"ButtonSetting") != nullptr) {
    buttonSetting_.ShowWindow(over ? ce::SW_HIDE : ce::SW_SHOW);
  }
}

void CDialogVideoPlayer::OnSeek(int32_t positionMs) {
  if (view_ != nullptr) view_->RestartAutoFull();
  // A seek that comes less than a second after the last accepted one is dropped, not queued.
  if (port_ == nullptr || !seek_.Allow(ce::GetTickCount())) return;
  // Widened before multiplying, because 32 bits would overflow above 214748 ms, about three and a
  // half minutes. 65000 ms become 650000000.
  const int64_t target = static_cast<int64_t>(positionMs) * 10000;
  if (Speed() == 1)
    port_->SetPositions(target);
  else
    port_->SetReaderPosition(target);
}

void CDialogVideoPlayer::EndOfFastMotion() {
  KillTimer(kTrickEndTimer);
  if (storageRemovedPending_) {
    // With the card gone, the speed ladder is replaced and not asked to end fast motion, since
    // that would set positions in a clip whose file may no longer be there.
    ResetTrick();
    ShowSpeedText();
    storageRemovedPending_ = false;
    if (IsOnStorageCard(currentPath_)) CloseFile();
    currentPath_.clear();
    return;
  }
  if (trick_ != nullptr) trick_->EndOfFastMotion();
  SetVideoDisplayMode(0);
  UpdateTime();
}

// A running clip is not closed here: its end, an error or the end of fast motion arrives by
// itself, and those handlers look at the pending flag. A clip at normal speed that is not running
// would send nothing, so it is closed at once and the flag is dropped.
int32_t CDialogVideoPlayer::OnStorageRemoved() {
  if (IsOnStorageCard(currentPath_) && view_ != nullptr) SetVideoDisplayMode(0);
  storageRemovedPending_ = true;
  if (Speed() == 1 && port_ != nullptr && port_->GetState() != IPlayerEnginePort::kRunning &&
      IsOnStorageCard(currentPath_)) {
    storageRemovedPending_ = false;
    CloseFile();
  }
  return 1;
}

void CDialogVideoPlayer::OnTimer(ce::UINT_PTR id) {
  switch (id) {
    case kOpenTimer:
      OpenAndPlay();
      return;
    case kTimeTimer:
      // In mode 2 the video covers the controls, so a running clip does not update texts and
      // slider that cannot be seen.
      if (videoMode_ == 1 && view_ != nullptr && view_->GetDisplayMode() == 2 && port_ != nullptr &&
          port_->GetState() == IPlayerEnginePort::kRunning) {
        return;
      }
      if (Speed() != 1 || (port_ != nullptr && port_->GetState() > 2)) UpdateTime();
      return;
    case kTrickEndTimer:
      EndOfFastMotion();
      return;
    default:
      CDialogSkin::OnTimer(id);
  }
}

ce::BOOL CDialogVideoPlayer::OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) {
  // The low word holds the control id. Ids that share a branch are faces of one toggle or the same
  // function in another layout, so it does not matter which of them is visible.
  switch (ce::LOWORD(wParam)) {
    case kButtonClose:
      RequestClose();
      return ce::TRUE;
    case kIdHide:
      Hide();
      return ce::TRUE;
    case kIdNormalSize:
      NormalSize();
      return ce::TRUE;
    case kIdPlay:
    case kIdPause:
    case kIdPlay2:
    case kIdPause2:
      OnPlayPause();
      return ce::TRUE;
    case kIdStop:
      Stop();
      return ce::TRUE;
    case kIdOpen:
    case kIdOpen2:
      OpenExplorer();
      return ce::TRUE;
    case kIdRepeatOne:
    case kIdRepeatList:
    case kIdRepeatLoop:
      CycleRepeat();
      return ce::TRUE;
    case kIdRandom:
    case kIdOrdinal:
      ToggleRandom();
      return ce::TRUE;
    case kIdPrev:
      Prev();
      return ce::TRUE;
    case kIdNext:
      Next();
      return ce::TRUE;
    case kIdFF:
      FastForward();
      return ce::TRUE;
    case kIdBF:
      FastRewind();
      return ce::TRUE;
    case kButtonHelp:
      ShowAbout();
      return ce::TRUE;
    case kButtonSetting:
      ShowSettings();
      return ce::TRUE;
    case kButtonKsMedia:
      MediaButton();
      return ce::TRUE;
    case kIdList:
      ShowPlayList();
      return ce::TRUE;
    case kIdAudioLoud:
      VolumeUp();
      return ce::TRUE;
    case kIdAudioLow:
      VolumeDown();
      return ce::TRUE;
    case kIdAudioMute:
    case kIdAudioSound:
      ToggleMute();
      return ce::TRUE;
    case kIdSmall3:
      EnterCompact();
      return ce::TRUE;
    case kIdPlay3:
    case kIdPause3:
      OnPlayPause();
      return ce::TRUE;
    case kIdClose3:
      CloseFromCompact();
      return ce::TRUE;
    case kIdPrev3:
      Prev();
      return ce::TRUE;
    case kIdNext3:
      Next();
      return ce::TRUE;
    case kIdFull3:
      LeaveCompact();
      return ce::TRUE;
    default:
      return CDialogSkin::OnCommand(wParam, lParam);
  }
}

ce::BOOL CDialogVideoPlayer::OnEraseBkgnd(mfc::CDC* dc) {
  // In the compact layout the compact background is the screen's picture.
  if (!compact_ || dc == nullptr || !back3Picture_.GetFrameBitmap(0)) return CDialogSkin::OnEraseBkgnd(dc);
  const ce::HDC src = ce::CreateCompatibleDC(dc->m_hDC);
  const ce::HGDIOBJ old = ce::SelectObject(src, back3Picture_.GetFrameBitmap(0));
  ce::BitBlt(dc->m_hDC, 0, 0, back3Picture_.GetFrameWidth(), back3Picture_.GetHeight(), src, 0, 0, ce::SRCCOPY);
  // The old object goes back before the device context is deleted, so that the picture's bitmap is
  // free to be selected again at the next painting.
  ce::SelectObject(src, old);
  ce::DeleteDC(src);
  return ce::TRUE;
}

ce::BOOL CDialogVideoPlayer::PreTranslateMessage(ce::MSG* msg) {
  // With remote keys set up, key messages end here and do not reach the dialog's own handling of
  // Enter and Escape. Other messages then go straight to the plain dialog class and pass over the
  // skin's version.
  if (!remotePresent_) return CDialogSkin::PreTranslateMessage(msg);
  if (msg->message == ce::WM_KEYDOWN || msg->message == ce::WM_KEYUP) {
    HandleRemoteKey(msg->message, msg->wParam);
    return ce::TRUE;
  }
  return mfc::CDialog::PreTranslateMessage(msg);
}

ce::LRESULT CDialogVideoPlayer::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (msg) {
    // The second player sends this and waits for the answer. Opening the file is left to a timer,
    // so the sender is not held up while the clip loads.
    case CSingleInstance::kMsgNewItem:
      PlayHandedOverFile();
      return 0;
    case ce::WM_CLOSE:
      closedByClose_ = true;
      RequestClose();
      return 0;
    case CWndVideoView::kMsgModeChanged:
      OnViewModeChanged(static_cast<int32_t>(wParam));
      return 0;
    case CWndSlider::kMsgReleased:
      OnSeek(static_cast<int32_t>(wParam));
      return 0;
    case ce::WM_DEVICECHANGE: {
      const auto* header = reinterpret_cast<const ce::DEV_BROADCAST_HDR*>(lParam);
      if (app_ != nullptr && header != nullptr && header->dbch_devicetype == kDbtVolume) {
        if (wParam == kDbtRemoveComplete) app_->OnStorageRemoved(this);
        if (wParam == kDbtArrival) app_->OnStorageInserted(this);
      }
      return 0;
    }
    default:
      break;
  }
  return CDialogSkin::WindowProc(msg, wParam, lParam);
}

int32_t CDialogVideoPlayer::OnNotify(int32_t code, CNotifier* sender, intptr_t value) {
  switch (code) {
    case kNotifyMediaOpened:
      OnMediaOpened();
      ShowSpeedText();
      return 1;
    case kNotifyGraphState:
      UpdateTransportButtons();
      ShowSpeedText();
      return 1;
    case kNotifyMediaComplete:
      OnMediaComplete();
      return 1;
    case kNotifyGraphError:
      // A card pulled out while its clip plays ends the clip without a word.
      OnPlaybackFailed(!storageRemovedPending_);
      return CListener::OnNotify(code, sender, value);
    case kNotifyTrickEnd:
      // The engine is still inside its own notification, so stopping fast motion is put off to a
      // timer that calls EndOfFastMotion from the message loop.
      SetTimer(kTrickEndTimer, 10);
      return 1;
    case kNotifyUndecodable:
      OnPlaybackFailed(true);
      return 1;
    case kNotifyStatusText:
      // Shown just while this window is in front, so a status text does not pop up over another
      // screen.
      if (ce::GetForegroundWindow() == m_hWnd && app_ != nullptr) {
        app_->MessageBox(m_hWnd, TheStatusMessage().GetText().c_str());
      }
      return 1;
    default:
      return CListener::OnNotify(code, sender, value);
  }
}

// The clip is brought to normal speed, stopped and closed while the views still exist, because the
// engine was given the view's window. The views go next, and the status listener is removed before
// the window itself is destroyed.
ce::BOOL CDialogVideoPlayer::DestroyWindow() {
  NormalSpeed();
  if (port_ != nullptr) {
    port_->Stop();
    port_->Close();
  }
  if (view_ != nullptr && view_->m_hWnd) view_->DestroyWindow();
  if (audio_ != nullptr && audio_->m_hWnd) {
    audio_->SetEngine(nullptr);
    audio_->DestroyWindow();
  }
  TheStatusMessage().RemoveListener(this);
  return CDialogSkin::DestroyWindow();
}

}  // namespace kinolet
