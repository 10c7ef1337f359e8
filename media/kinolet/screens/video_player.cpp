#include "media/kinolet/screens/video_player.h"

#include <cstdio>
#include <string>

#include "ce/device_change.h"
#include "ce/kernel.h"
#include "ce/windows.h"
#include "media/kinolet/engine/engine_codes.h"
#include "media/kinolet/engine/plugin_filters.h"
#include "media/kinolet/io/format_sniffer.h"
#include "media/kinolet/screens/shell_link.h"
#include "media/kinolet/screens/time_text.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/services/status_message.h"

namespace kinolet {
namespace {

constexpr int32_t kParamFullScreen = 2002;
constexpr int32_t kParamZoomMode = 2003;
constexpr int32_t kParamMusicBackground = 2100;
constexpr ce::UINT kDbtArrival = 0x8000;
constexpr ce::UINT kDbtRemoveComplete = 0x8004;
constexpr ce::DWORD kDbtVolume = 3;
constexpr uint32_t kFormatNoTrick1 = 16;
constexpr uint32_t kFormatNoTrick2 = 32;

struct ButtonNode {
  const char16_t* name;
  ce::UINT id;
};

constexpr ButtonNode kButtons[] = {
    {u"ButtonHide", CDialogVideoPlayer::kIdHide},         {u"ButtonPlay", CDialogVideoPlayer::kIdPlay},
    {u"ButtonPause", CDialogVideoPlayer::kIdPause},       {u"ButtonStop", CDialogVideoPlayer::kIdStop},
    {u"ButtonOpen", CDialogVideoPlayer::kIdOpen},         {u"ButtonList", CDialogVideoPlayer::kIdList},
    {u"ButtonRepeatOne", CDialogVideoPlayer::kIdRepeatOne}, {u"ButtonRepeatList", CDialogVideoPlayer::kIdRepeatList},
    {u"ButtonRepeatLoop", CDialogVideoPlayer::kIdRepeatLoop}, {u"ButtonRandom", CDialogVideoPlayer::kIdRandom},
    {u"ButtonOrdinal", CDialogVideoPlayer::kIdOrdinal},   {u"ButtonPrev", CDialogVideoPlayer::kIdPrev},
    {u"ButtonNext", CDialogVideoPlayer::kIdNext},         {u"ButtonFF", CDialogVideoPlayer::kIdFF},
    {u"ButtonBF", CDialogVideoPlayer::kIdBF},
};

constexpr ButtonNode kTexts[] = {
    {u"StaticFFSpeed", CDialogVideoPlayer::kIdFFSpeed},
    {u"StaticBFSpeed", CDialogVideoPlayer::kIdBFSpeed},
    {u"StaticFile", CDialogVideoPlayer::kIdFile},
    {u"StaticTime", CDialogVideoPlayer::kIdTime},
};

std::u16string Format(const char* pattern, int32_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, pattern, value);
  return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

}  // namespace

CDialogVideoPlayer::CDialogVideoPlayer(mfc::CWnd* parent) : CDialogSkin(kTemplateId, parent) {
  CRegMng& reg = TheRegMng();
  fullScreenRequest_ = reg.GetIntValue(kParamFullScreen, 1) > 0;
  backgroundMusic_ = reg.GetIntValue(kParamMusicBackground, 1) > 0;
  zoomMode_ = reg.GetIntValue(kParamZoomMode, 0);
}

CDialogVideoPlayer::~CDialogVideoPlayer() {
  TheStatusMessage().RemoveListener(this);
  if (engine_ != nullptr) engine_->RemoveListener(this);
  if (queue_ != nullptr) queue_->RemoveListener(this);
}

void CDialogVideoPlayer::ResetTrick() {
  trick_.reset();
  if (port_ == nullptr) return;
  trick_ = std::make_unique<CTrickPlay>(*port_);
  trick_->onSpeedChanged = [this] { ShowSpeedText(); };
  trick_->onClearPlayed = [this] {
    if (queue_ != nullptr) queue_->ClearPlayed();
  };
}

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
  if (queue_->GetItemCount() > 0 && queue_->GetItem(0)->GetMediaType() == kMediaAudio) videoMode_ = 0;
}

CSkinImageButton* CDialogVideoPlayer::Button(ce::UINT id) const {
  const auto it = buttons_.find(id);
  return it != buttons_.end() && it->second->m_hWnd ? it->second.get() : nullptr;
}

void CDialogVideoPlayer::ShowControl(ce::UINT id, bool show) {
  if (CSkinImageButton* b = Button(id)) b->ShowWindow(show ? ce::SW_SHOW : ce::SW_HIDE);
  const auto it = texts_.find(id);
  if (it != texts_.end() && it->second->m_hWnd) it->second->ShowWindow(show ? ce::SW_SHOW : ce::SW_HIDE);
}

void CDialogVideoPlayer::EnableControl(ce::UINT id, bool enable) {
  if (CSkinImageButton* b = Button(id)) b->SetEnabled(enable);
  if (id == kIdSlider && slider_.m_hWnd) slider_.SetEnabled(enable);
}

void CDialogVideoPlayer::SetText(ce::UINT id, const std::u16string& text) {
  if (id == kIdTime) timeText_ = text;
  const auto it = texts_.find(id);
  if (it != texts_.end() && it->second->m_hWnd) it->second->SetText(text);
}

ce::BOOL CDialogVideoPlayer::OnInitDialog() {
  CDialogSkin::OnInitDialog();
  SetSourceName(nullptr);
  AttachControls();
  LoadSkin(u"SkinVP.txt", false);
  if (engine_ != nullptr && view_ != nullptr) {
    view_->SetEngine(engine_);
    engine_->SetOwnerWindow(view_->m_hWnd);
    engine_->SetNotifyWindow(view_->m_hWnd);
    engine_->SetKeepAspect(true);
  }
  UpdateTransportButtons();
  TheStatusMessage().AddListener(this);
  SetWindowText(kPlayerWindowTitle);
  if (autoStart_) SetTimer(kOpenTimer, 10);
  return ce::TRUE;
}

bool CDialogVideoPlayer::CreateSkinControls() {
  CDialogSkin::CreateSkinControls();
  const std::u16string dir = CAppPath::GetSkinDir() + u"\\";
  const ce::RECT tiny{0, 0, 1, 1};
  for (const ButtonNode& b : kButtons) {
    if (Skin().FindNode(b.name) == nullptr) continue;
    auto& button = buttons_[b.id];
    if (button == nullptr) {
      button = std::make_unique<CSkinImageButton>();
      button->Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, tiny, this, b.id);
    }
    SetupButton(b.name, *button, dir, false);
  }
  for (const ButtonNode& t : kTexts) {
    if (Skin().FindNode(t.name) == nullptr) continue;
    auto& text = texts_[t.id];
    if (text == nullptr) {
      text = std::make_unique<CSkinTextStatic>();
      text->Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, tiny, this, t.id);
    }
    SetupTextStatic(t.name, *text, dir, true);
  }
  repeatMask_ = (Button(kIdRepeatList) ? 1 : 0) | (Button(kIdRepeatLoop) ? 2 : 0) | (Button(kIdRepeatOne) ? 4 : 0);
  UpdateRepeatButtons();
  if (queue_ != nullptr && Button(kIdRandom) != nullptr) {
    queue_->SetShuffle(!queue_->GetShuffle());
    ToggleRandom();
  }
  if (Skin().FindNode(u"SliderPos") != nullptr) {
    if (!slider_.m_hWnd) slider_.Create(this, kIdSlider, tiny);
    SetupSlider(u"SliderPos", slider_, dir);
  }
  if (const SkinNode* node = Skin().FindNode(u"VideoWindow")) {
    CreateVideoView(ce::RECT{node->x, node->y, node->x + node->width, node->y + node->height});
    if (const SkinNode* full = Skin().FindNode(u"VideoFullWindow")) {
      if (view_) view_->SetFullRect(full->x, full->y, full->width, full->height);
    }
  }
  ShowControl(kIdFFSpeed, false);
  ShowControl(kIdBFSpeed, false);
  EnableControl(kIdFF, false);
  EnableControl(kIdBF, false);
  SetText(kIdFile, u"");
  if (app_ != nullptr) app_->UpdateLanguage(this, 0);
  else UpdateLanguage();
  return true;
}

void CDialogVideoPlayer::CreateVideoView(const ce::RECT& rect) {
  if (view_ != nullptr) return;
  view_ = MakeVideoView();
  view_->Create(this, rect, ce::WS_CHILD | ce::WS_VISIBLE | ce::WS_CLIPSIBLINGS | ce::WS_CLIPCHILDREN);
  // Under the skin's controls, as in its normal place.
  view_->SetWindowPos(ce::HWND_BOTTOM, 0, 0, 0, 0, ce::SWP_NOMOVE | ce::SWP_NOSIZE);
  view_->SetEngine(engine_);
}

int32_t CDialogVideoPlayer::UpdateLanguage() {
  CLanguageText& texts = TheLanguageText();
  ReloadLanguageTexts(CAppPath::GetSkinDir());
  if (staticTitle_.m_hWnd) staticTitle_.SetText(texts.GetText(videoMode_ == 1 ? kTextVideoTitle : kTextAudioTitle));
  return 0;
}

void CDialogVideoPlayer::ApplyZoom() {
  if (engine_ != nullptr) {
    if (CVideoRenderFilter* render = engine_->GetVideoRenderFilter()) render->SetZoomMode(zoomMode_);
  }
}

void CDialogVideoPlayer::PostOpenFailed(const std::u16string& path) {
  std::u16string text = TheLanguageText().GetText(kTextOpenFailed);
  text += u"\r\n";
  text += path;
  TheStatusMessage().Post(text.c_str());
}

void CDialogVideoPlayer::OpenAndPlay() {
  KillTimer(kOpenTimer);
  if (port_ == nullptr || queue_ == nullptr || queue_->GetCurrent() == nullptr) return;
  ce::SetForegroundWindow(m_hWnd);
  const bool toPlay = !OpensPaused(*queue_);
  const std::u16string path = queue_->GetCurrent()->GetPath();
  if (!port_->Open(path.c_str())) {
    if (!IsWindowVisible()) ShowWindow(ce::SW_SHOW);
    port_->Close();
    PostOpenFailed(path);
  } else {
    ApplyZoom();
    if (toPlay) {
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
  storageRemovedPending_ = false;
  if (queue_ != nullptr && queue_->GetCurrent() != nullptr) currentPath_ = queue_->GetCurrent()->GetPath();
  videoMode_ = engine_ != nullptr && engine_->HasVideo() ? 1 : 0;
  if (view_ != nullptr) {
    view_->ShowWindow(videoMode_ == 1 ? ce::SW_SHOW : ce::SW_HIDE);
    OnViewModeChanged(view_->GetDisplayMode());
  }
  durationMs_ = port_ != nullptr ? port_->GetDuration() / 10000 : 0;
  if (slider_.m_hWnd) slider_.SetRange(0, static_cast<int32_t>(durationMs_));
  durationText_ = FormatDurationText(durationMs_);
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
  if (durationFits_ == 0) durationText_.clear();
  if (!timeTimerRunning_) timeTimerRunning_ = SetTimer(kTimeTimer, kTimeMs) != 0;
  if (queue_ != nullptr) SetText(kIdFile, queue_->GetDisplayTitle());
  if (staticTitle_.m_hWnd) {
    staticTitle_.SetText(TheLanguageText().GetText(videoMode_ == 1 ? kTextVideoTitle : kTextAudioTitle));
  }
}

void CDialogVideoPlayer::UpdateTime() {
  if (port_ == nullptr) return;
  const int64_t p = Speed() == 1 ? port_->GetCurrentPosition() : port_->GetReaderPosition();
  const int64_t ms = p / 10000;
  if (slider_.m_hWnd && !slider_.IsPressed()) slider_.SetPos(static_cast<int32_t>(ms));
  SetText(kIdTime, FormatPositionText(ms, durationMs_, durationText_));
}

void CDialogVideoPlayer::UpdateTransportButtons() {
  const int32_t state = port_ != nullptr ? port_->GetState() : 0;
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
    SetText(kIdTime, u"0:00:00");
    KillTimer(kTimeTimer);
    timeTimerRunning_ = false;
  } else {
    UpdateTime();
  }
  if (view_ != nullptr) view_->Invalidate(ce::FALSE);
  const bool running = state == IPlayerEnginePort::kRunning && Speed() == 1;
  ShowControl(kIdPause, running);
  ShowControl(kIdPlay, !running);
}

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
    const ce::UINT shown = speed < 0 ? kIdBFSpeed : kIdFFSpeed;
    SetText(shown, Format("%dX", abs));
    ShowControl(shown, true);
    ShowControl(shown == kIdFFSpeed ? kIdBFSpeed : kIdFFSpeed, false);
  } else if (render != nullptr) {
    if (osdHandle_ != 0) render->HideOsdText(osdHandle_);
    osdHandle_ = 0;
    render->ShowOsdText(osdHandle_, Format(speed < 2 ? "<< %dX" : ">> %dX", abs).c_str());
  }
}

void CDialogVideoPlayer::NormalSpeed() {
  if (trick_ == nullptr || Speed() == 1) return;
  trick_->NormalSpeed();
  UpdateTime();
  ce::Sleep(500);
}

void CDialogVideoPlayer::OnMediaComplete() {
  if (port_ == nullptr || queue_ == nullptr) return;
  CMediaItem* current = queue_->GetCurrent();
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
  if (action == CompletionAction::kAdvance) {
    KillTimer(kTimeTimer);
    timeTimerRunning_ = false;
    SetTimer(kOpenTimer, 500);
  }
}

void CDialogVideoPlayer::CloseFile() {
  if (port_ != nullptr) {
    port_->Stop();
    port_->Close();
  }
  currentPath_.clear();
  if (view_ != nullptr) view_->Invalidate(ce::TRUE);
}

void CDialogVideoPlayer::SetVideoDisplayMode(int32_t mode) {
  if (view_ != nullptr) view_->SetDisplayMode(mode);
}

void CDialogVideoPlayer::Stop() {
  if (view_ != nullptr) view_->RestartAutoFull();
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
  NormalSpeed();
  if (view_ != nullptr) view_->RestartAutoFull();
  if (queue_ == nullptr) return;
  queue_->ClearPlayed();
  queue_->Next();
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
  const bool present = Button(want) != nullptr;
  for (ce::UINT id : ids) ShowControl(id, present ? id == want : true);
}

void CDialogVideoPlayer::CycleRepeat() {
  if (queue_ == nullptr) return;
  const int32_t mode = queue_->GetRepeatMode();
  auto has = [this](int32_t m) { return (repeatMask_ & (m == 1 ? 1 : m == 2 ? 2 : 4)) != 0; };
  int32_t next = mode;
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
  const bool on = queue_->GetShuffle();
  ShowControl(kIdRandom, !on);
  ShowControl(kIdOrdinal, on);
  queue_->SetShuffle(!on);
}

void CDialogVideoPlayer::SuspendVideo(bool leaving) {
  if (engine_ == nullptr) return;
  if (videoMode_ == 1 || (leaving && !backgroundMusic_)) {
    if (CVideoRenderFilter* render = engine_->GetVideoRenderFilter()) render->StopRender(0);
    engine_->PauseGraph(0, 0);
    ce::Sleep(500);
  }
}

void CDialogVideoPlayer::ResumeVideo() {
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
  if (Speed() == 1) SuspendVideo(true);
  else NormalSpeed();
  if (app_ != nullptr) app_->ReturnToExplorer(this);
}

void CDialogVideoPlayer::RequestClose() {
  if (app_ != nullptr) app_->CloseScreen(this);
  else DestroyWindow();
}

void CDialogVideoPlayer::OnViewModeChanged(int32_t mode) {
  if (Skin().FindNode(u"VideoFullWindow") == nullptr) return;
  const bool over = mode == 1 && port_ != nullptr && port_->GetState() > 2;
  const bool running = port_ != nullptr && port_->GetState() == IPlayerEnginePort::kRunning;
  for (const auto& [name, running_only] : {std::pair{u"ButtonPlay2", false}, std::pair{u"ButtonPause2", true}}) {
    if (mfc::CWnd* c = FindControl(name)) c->ShowWindow(over && running == running_only ? ce::SW_SHOW : ce::SW_HIDE);
  }
  for (const char16_t* name : {u"ButtonOpen2", u"ButtonNormalSize"}) {
    if (mfc::CWnd* c = FindControl(name)) c->ShowWindow(over ? ce::SW_SHOW : ce::SW_HIDE);
  }
  if (buttonSetting_.m_hWnd && Skin().FindNode(u"ButtonSetting") != nullptr) {
    buttonSetting_.ShowWindow(over ? ce::SW_HIDE : ce::SW_SHOW);
  }
}

void CDialogVideoPlayer::OnSeek(int32_t positionMs) {
  if (view_ != nullptr) view_->RestartAutoFull();
  if (port_ == nullptr || !seek_.Allow(ce::GetTickCount())) return;
  const int64_t target = static_cast<int64_t>(positionMs) * 10000;
  if (Speed() == 1) port_->SetPositions(target);
  else port_->SetReaderPosition(target);
}

void CDialogVideoPlayer::EndOfFastMotion() {
  KillTimer(kTrickEndTimer);
  if (storageRemovedPending_) {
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
  switch (ce::LOWORD(wParam)) {
    case kButtonClose: RequestClose(); return ce::TRUE;
    case kIdHide: Hide(); return ce::TRUE;
    case kIdPlay:
    case kIdPause: OnPlayPause(); return ce::TRUE;
    case kIdStop: Stop(); return ce::TRUE;
    case kIdOpen: OpenExplorer(); return ce::TRUE;
    case kIdRepeatOne:
    case kIdRepeatList:
    case kIdRepeatLoop: CycleRepeat(); return ce::TRUE;
    case kIdRandom:
    case kIdOrdinal: ToggleRandom(); return ce::TRUE;
    case kIdPrev: Prev(); return ce::TRUE;
    case kIdNext: Next(); return ce::TRUE;
    case kIdFF: FastForward(); return ce::TRUE;
    case kIdBF: FastRewind(); return ce::TRUE;
    default: return CDialogSkin::OnCommand(wParam, lParam);
  }
}

ce::LRESULT CDialogVideoPlayer::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (msg) {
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
      if (port_ != nullptr) port_->Close();
      return CListener::OnNotify(code, sender, value);
    case kNotifyTrickEnd:
      SetTimer(kTrickEndTimer, 10);
      return 1;
    case kNotifyUndecodable:
      if (port_ != nullptr) port_->Close();
      TheStatusMessage().Post(TheLanguageText().GetText(kTextOpenFailed));
      return 1;
    case kNotifyStatusText:
      if (ce::GetForegroundWindow() == m_hWnd && app_ != nullptr) {
        app_->MessageBox(m_hWnd, TheStatusMessage().GetText().c_str());
      }
      return 1;
    default:
      return CListener::OnNotify(code, sender, value);
  }
}

ce::BOOL CDialogVideoPlayer::DestroyWindow() {
  NormalSpeed();
  if (port_ != nullptr) {
    port_->Stop();
    port_->Close();
  }
  if (view_ != nullptr && view_->m_hWnd) view_->DestroyWindow();
  TheStatusMessage().RemoveListener(this);
  return CDialogSkin::DestroyWindow();
}

}  // namespace kinolet
