#include "media/kinolet/variant/qm7_video_player.h"

#include <algorithm>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/windows.h"
#include "media/kinolet/screens/resume_state.h"
#include "media/kinolet/screens/time_text.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/services/status_message.h"

namespace kinolet {
namespace {

constexpr char16_t kInternalRoot[] = u"\\MyFlashDisk";
constexpr char16_t kCardRoot[] = u"\\SDMMC";
constexpr char16_t kShellDir[] = u"\\ShellDisk\\Shell";

// The card is in when the root folder holds an entry named exactly "SDMMC".
bool CardInRoot() {
  ce::WIN32_FIND_DATA data{};
  const ce::HANDLE find = ce::FindFirstFile(reinterpret_cast<ce::LPCWSTR>(u"\\*.*"), &data);
  if (find == ce::INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    found = std::u16string(reinterpret_cast<const char16_t*>(data.cFileName)) == u"SDMMC";
  } while (!found && ce::FindNextFile(find, &data));
  ce::FindClose(find);
  return found;
}

bool FileExists(const std::u16string& path) {
  const ce::DWORD attributes = ce::GetFileAttributes(reinterpret_cast<ce::LPCWSTR>(path.c_str()));
  return attributes != ce::INVALID_FILE_ATTRIBUTES && (attributes & ce::FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

CQM7DialogVideoPlayer::CQM7DialogVideoPlayer(mfc::CWnd* parent) : CDialogVideoPlayer(parent) {
  cardPresent_ = CardInRoot();
  TheRegMng().SetTextValue(kParamCardName, kInternalRoot);
}

CQM7DialogVideoPlayer::~CQM7DialogVideoPlayer() { watcher_.Stop(); }

bool CQM7DialogVideoPlayer::AttachControls() {
  CDialogVideoPlayer::AttachControls();
  const char16_t* texts[] = {u"Internal", u"SDCARD", u"Normal"};
  const ce::RECT rc{0, 0, 50, 30};
  for (int i = 0; i < 3; ++i) {
    if (!sourceButtons_[i].m_hWnd) {
      sourceButtons_[i].Create(texts[i], ce::WS_CHILD | ce::WS_VISIBLE, rc, this,
                               kIdInternal + static_cast<ce::UINT>(i));
    }
  }
  if (!watcher_.Running()) watcher_.Start(m_hWnd);
  return true;
}

bool CQM7DialogVideoPlayer::CreateSkinControls() {
  CDialogVideoPlayer::CreateSkinControls();
  const std::u16string dir = CAppPath::GetSkinDir() + u"\\";
  const char16_t* nodes[] = {u"ButtonInternal", u"ButtonSDCARD", u"ButtonNormalScreen"};
  for (int i = 0; i < 3; ++i) {
    if (!sourceButtons_[i].m_hWnd) continue;
    if (Skin().FindNode(nodes[i]) != nullptr)
      SetupButton(nodes[i], sourceButtons_[i], dir, false);
    else
      sourceButtons_[i].ShowWindow(ce::SW_HIDE);
  }
  okSound_ = std::u16string(kShellDir) + u"\\Click_08.wav";
  ngSound_ = std::u16string(kShellDir) + u"\\Click_NG.wav";
  EnableControl(kIdFF, true);
  EnableControl(kIdBF, true);
  if (buttonClose_.m_hWnd) SetClickSounds(buttonClose_, nullptr);
  const std::pair<ce::UINT, const char16_t*> sounding[] = {
      {kIdFF, nullptr},       {kIdBF, nullptr},        {kIdPlay, nullptr},
      {kIdPause, nullptr},    {kIdOpen, u"File"},      {kIdAudioLoud, nullptr},
      {kIdAudioLow, nullptr}, {kIdRepeatOne, nullptr}, {kIdRepeatList, u"Repeat"}};
  for (const auto& [id, caption] : sounding) {
    if (CSkinImageButton* b = Button(id)) SetClickSounds(*b, caption);
  }
  const char16_t* sourceCaptions[] = {u"Internal", u"SD", nullptr};
  for (int i = 0; i < 3; ++i) {
    if (sourceButtons_[i].m_hWnd) SetClickSounds(sourceButtons_[i], sourceCaptions[i]);
  }
  if (slider_.m_hWnd) slider_.SetDisabledSound(ngSound_);
  if (auto* view = static_cast<CQM7WndVideoView*>(VideoView())) view->SetTapSound(ngSound_);
  if (sourceButtons_[1].m_hWnd) sourceButtons_[1].ShowWindow(ce::SW_HIDE);
  if (sourceButtons_[0].m_hWnd && Skin().FindNode(nodes[0]) != nullptr) sourceButtons_[0].ShowWindow(ce::SW_SHOW);
  if (sourceButtons_[2].m_hWnd) sourceButtons_[2].ShowWindow(ce::SW_HIDE);
  if (sourceButtons_[0].m_hWnd) sourceButtons_[0].SetEnabled(cardPresent_);
  EnableControl(kIdFF, false);
  EnableControl(kIdBF, false);
  LoadResumeState();
  return true;
}

void CQM7DialogVideoPlayer::SetClickSounds(CSkinImageButton& button, const char16_t* caption) {
  button.SetClickSound(okSound_);
  button.SetDisabledSound(ngSound_);
  // A disabled button still takes the tap, to answer with the NG sound.
  button.SetSoftDisable(true);
  if (caption != nullptr && button.ToolTipText().empty()) button.SetToolTipText(caption);
}

void CQM7DialogVideoPlayer::SwitchToCard() {
  if (!cardPresent_) return;
  if (sourceButtons_[1].m_hWnd && Skin().FindNode(u"ButtonSDCARD") != nullptr)
    sourceButtons_[1].ShowWindow(ce::SW_SHOW);
  if (sourceButtons_[0].m_hWnd) sourceButtons_[0].ShowWindow(ce::SW_HIDE);
  sourceIsCard_ = true;
  TheRegMng().SetTextValue(kParamCardName, kCardRoot);
}

void CQM7DialogVideoPlayer::SwitchToInternal() {
  if (sourceButtons_[0].m_hWnd && Skin().FindNode(u"ButtonInternal") != nullptr) {
    sourceButtons_[0].ShowWindow(ce::SW_SHOW);
  }
  if (sourceButtons_[1].m_hWnd) sourceButtons_[1].ShowWindow(ce::SW_HIDE);
  sourceIsCard_ = false;
  TheRegMng().SetTextValue(kParamCardName, kInternalRoot);
}

int32_t CQM7DialogVideoPlayer::OnStorageInserted() {
  cardPresent_ = true;
  if (sourceButtons_[0].m_hWnd) sourceButtons_[0].SetEnabled(true);
  SwitchToCard();
  if (Engine() != nullptr && Engine()->GetState() <= 2) LoadResumeState();
  return 1;
}

int32_t CQM7DialogVideoPlayer::OnStorageRemoved() {
  if (IsOnStorageCard(CurrentPath())) {
    SaveResumeState();
    CDialogVideoPlayer::OnStorageRemoved();
  }
  cardPresent_ = false;
  if (sourceButtons_[1].m_hWnd) sourceButtons_[1].ShowWindow(ce::SW_HIDE);
  if (sourceButtons_[0].m_hWnd) {
    if (Skin().FindNode(u"ButtonInternal") != nullptr) sourceButtons_[0].ShowWindow(ce::SW_SHOW);
    sourceButtons_[0].SetEnabled(false);
  }
  sourceIsCard_ = false;
  return 1;
}

bool CQM7DialogVideoPlayer::SaveResumeState() {
  // The time display does not run in full screen: the place is taken now.
  if (port_ != nullptr) {
    const int32_t state = port_->GetState();
    if ((state == IPlayerEnginePort::kRunning || state == IPlayerEnginePort::kPaused) && Speed() == 1) {
      lastPosition_ = port_->GetCurrentPosition();
    }
  }
  ce::Sleep(kSaveDelayMs);
  if (CurrentPath().empty()) return false;
  return ResumeState::Save(ResumeState::DefaultPath(), ResumeRecord{CurrentPath(), lastPosition_});
}

bool CQM7DialogVideoPlayer::LoadResumeState() {
  const std::optional<ResumeRecord> record = ResumeState::Load(ResumeState::DefaultPath());
  if (!record || !FileExists(record->path) || Queue() == nullptr) return false;
  resumePosition_ = record->position;
  Queue()->AddFileAsCurrent(record->path.c_str());
  if (IsOnStorageCard(record->path)) SwitchToCard();
  resumePending_ = true;
  // The resume opens the file paused in place of the start's play.
  autoStart_ = false;
  KillTimer(kOpenTimer);
  SetTimer(kResumeTimer, 10);
  return true;
}

void CQM7DialogVideoPlayer::ApplyVolume() {
  const int32_t v = std::clamp(TheRegMng().GetIntValue(kParamVolume, 10000), 0, 10000);
  if (Engine() != nullptr) Engine()->SetVolume(v - 10000);
}

void CQM7DialogVideoPlayer::OpenAndPlay() {
  KillTimer(kOpenTimer);
  if (port_ == nullptr || Queue() == nullptr || Queue()->GetCurrent() == nullptr) return;
  ce::SetForegroundWindow(m_hWnd);
  const bool toPlay = !OpensPaused(*Queue());
  const std::u16string path = Queue()->GetCurrent()->GetPath();
  if (!port_->Open(path.c_str())) {
    port_->Close();
    PostOpenFailed(path);
    return;
  }
  ApplyVolume();
  if (toPlay) {
    if (fullScreenRequest_ && VideoView() != nullptr) {
      SetVideoDisplayMode(2);
      fullScreenRequest_ = false;
    }
    port_->Run();
  } else {
    port_->Pause();
    SetVideoDisplayMode(0);
  }
}

void CQM7DialogVideoPlayer::ResumeOpen() {
  KillTimer(kResumeTimer);
  resumePending_ = false;
  if (port_ == nullptr || Queue() == nullptr || Queue()->GetCurrent() == nullptr) return;
  ce::SetForegroundWindow(m_hWnd);
  const std::u16string path = Queue()->GetCurrent()->GetPath();
  if (!port_->Open(path.c_str())) {
    port_->Close();
    PostOpenFailed(path);
    return;
  }
  ApplyVolume();
  SetVideoDisplayMode(0);
  // Placed before the pause, so the paused graph shows the picture of that place.
  if (resumePosition_ > 0) port_->SetPositions(resumePosition_);
  port_->Pause();
  UpdateTime();
}

void CQM7DialogVideoPlayer::UpdateTime() {
  if (port_ == nullptr) return;
  const int64_t position = Speed() == 1 ? port_->GetCurrentPosition() : port_->GetReaderPosition();
  if (position != lastPosition_) {
    const int32_t state = port_->GetState();
    if (state == IPlayerEnginePort::kRunning || state == IPlayerEnginePort::kPaused) lastPosition_ = position;
  }
  const int64_t ms = position / 10000;
  if (slider_.m_hWnd && !slider_.IsPressed()) slider_.SetPos(static_cast<int32_t>(ms));
  SetText(kIdTime, FormatClockText(ms));
}

void CQM7DialogVideoPlayer::ShowSpeedText() {
  CDialogVideoPlayer::ShowSpeedText();
  if (Speed() != 1) SetTimer(kSpeedTextTimer, kSpeedTextMs);
}

void CQM7DialogVideoPlayer::CloseFile() {
  CDialogVideoPlayer::CloseFile();
  RequestClose();
}

void CQM7DialogVideoPlayer::OnViewModeChanged(int32_t mode) {
  // The base shows the buttons over the video at the larger rectangle.
  CDialogVideoPlayer::OnViewModeChanged(mode);
  if (CWndVideoView* view = VideoView(); view != nullptr && view->m_hWnd) {
    constexpr ce::UINT kKeep = ce::SWP_NOMOVE | ce::SWP_NOSIZE | ce::SWP_NOACTIVATE;
    if (view->GetDisplayMode() == 2) {
      view->SetWindowPos(ce::HWND_TOPMOST, 0, 0, 0, 0, kKeep);
    } else if (ce::GetParent(view->m_hWnd) != m_hWnd) {
      // Back under this screen; a child keeps its place among the controls.
      ce::SetParent(view->m_hWnd, m_hWnd);
      view->SetWindowPos(ce::HWND{}, 0, 0, 0, 0, kKeep | ce::SWP_NOZORDER);
    }
  }
  const bool larger = mode == 1;
  if (buttonClose_.m_hWnd) buttonClose_.ShowWindow(larger ? ce::SW_HIDE : ce::SW_SHOW);
  if (staticTitle_.m_hWnd) staticTitle_.ShowWindow(larger ? ce::SW_HIDE : ce::SW_SHOW);
  ShowControl(kIdOpen, !larger);
  if (larger) {
    ShowControl(kIdRepeatOne, false);
    ShowControl(kIdRepeatList, false);
    for (int i = 0; i < 2; ++i) {
      if (sourceButtons_[i].m_hWnd) sourceButtons_[i].ShowWindow(ce::SW_HIDE);
    }
  } else {
    UpdateRepeatButtons();
    if (sourceIsCard_)
      SwitchToCard();
    else
      SwitchToInternal();
  }
  if (sourceButtons_[2].m_hWnd && Skin().FindNode(u"ButtonNormalScreen") != nullptr) {
    sourceButtons_[2].ShowWindow(larger ? ce::SW_SHOW : ce::SW_HIDE);
    // Over the video at its larger rectangle, as the base's buttons there.
    if (larger) {
      sourceButtons_[2].SetWindowPos(ce::HWND_TOP, 0, 0, 0, 0, ce::SWP_NOMOVE | ce::SWP_NOSIZE | ce::SWP_NOACTIVATE);
    }
  }
}

void CQM7DialogVideoPlayer::SetCompactLayout(bool on, bool keepSize) {
  CDialogVideoPlayer::SetCompactLayout(on, keepSize);
  if (Skin().FindNode(u"ButtonSmall3") == nullptr) return;
  // The source button belongs to the normal layout.
  const char16_t* nodes[] = {u"ButtonInternal", u"ButtonSDCARD"};
  for (int i = 0; i < 2; ++i) {
    if (!sourceButtons_[i].m_hWnd) continue;
    const bool shown = !on && (i == 1) == sourceIsCard_ && Skin().FindNode(nodes[i]) != nullptr;
    sourceButtons_[i].ShowWindow(shown ? ce::SW_SHOW : ce::SW_HIDE);
  }
}

void CQM7DialogVideoPlayer::OnCallMessage(bool started) {
  const bool playing = Engine() != nullptr && Engine()->GetState() == kGraphRunning;
  if (started ? callPause_.OnCallStarted(playing) : callPause_.OnCallEnded()) OnPlayPause();
}

void CQM7DialogVideoPlayer::OnTimer(ce::UINT_PTR id) {
  switch (id) {
    case kResumeTimer:
      ResumeOpen();
      return;
    case kSpeedTextTimer:
      KillTimer(kSpeedTextTimer);
      ShowControl(kIdFFSpeed, false);
      ShowControl(kIdBFSpeed, false);
      return;
    case kTrickEndTimer:
      CDialogVideoPlayer::OnTimer(id);
      if (Queue() != nullptr && Queue()->GetRepeatMode() == 4 && !CurrentPath().empty()) OnPlayPause();
      return;
    default:
      CDialogVideoPlayer::OnTimer(id);
  }
}

ce::BOOL CQM7DialogVideoPlayer::OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (ce::LOWORD(wParam)) {
    case kIdInternal:
      SwitchToCard();
      return ce::TRUE;
    case kIdCard:
      SwitchToInternal();
      return ce::TRUE;
    case kIdNormal:
      SetVideoDisplayMode(0);
      return ce::TRUE;
    default:
      return CDialogVideoPlayer::OnCommand(wParam, lParam);
  }
}

ce::BOOL CQM7DialogVideoPlayer::PreTranslateMessage(ce::MSG* msg) {
  if (msg->message == ce::WM_LBUTTONDOWN || msg->message == ce::WM_LBUTTONUP) {
    if (auto* view = static_cast<CQM7WndVideoView*>(VideoView())) {
      if (msg->message == ce::WM_LBUTTONDOWN)
        view->StopAutoFullTimer();
      else
        view->RestartAutoFull();
    }
  }
  if (msg->message == kMsgUsbCable && msg->hwnd == m_hWnd && msg->wParam == 1) {
    RequestClose();
    return ce::TRUE;
  }
  return CDialogVideoPlayer::PreTranslateMessage(msg);
}

ce::LRESULT CQM7DialogVideoPlayer::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  if (msg == CCallWatcher::kMsgCallEvent) {
    OnCallMessage(wParam == 1);
    return 0;
  }
  if (msg == kMsgEndOk) {
    EndDialog(ce::IDOK);
    return 0;
  }
  return CDialogVideoPlayer::WindowProc(msg, wParam, lParam);
}

int32_t CQM7DialogVideoPlayer::UpdateLanguage() {
  ReloadLanguageTexts(CAppPath::GetSkinDir());
  // The audio page keeps its labels on this build.
  ShowTitleText();
  return 0;
}

int32_t CQM7DialogVideoPlayer::OnNotify(int32_t code, CNotifier* sender, intptr_t value) {
  if (code == kNotifyStatusText) {
    if (ce::GetForegroundWindow() == m_hWnd || ce::GetActiveWindow() == m_hWnd) {
      const std::u16string text = TheStatusMessage().GetText();
      if (!lum_.ShowMessage(text.c_str())) ce::MessageBox(m_hWnd, text.c_str(), kPlayerWindowTitle, 0);
    }
    return 1;
  }
  return CDialogVideoPlayer::OnNotify(code, sender, value);
}

ce::BOOL CQM7DialogVideoPlayer::DestroyWindow() {
  watcher_.Stop();
  SaveResumeState();
  for (CSkinImageButton& b : sourceButtons_) {
    if (b.m_hWnd) b.DestroyWindow();
  }
  return CDialogVideoPlayer::DestroyWindow();
}

}  // namespace kinolet
