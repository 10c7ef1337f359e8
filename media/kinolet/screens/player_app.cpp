#include "media/kinolet/screens/player_app.h"

#include "ce/dialogs.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/media.h"
#include "ce/windows.h"
#include "media/kinolet/screens/shell_link.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/file_util.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/reg_file_import.h"
#include "media/kinolet/services/reg_mng.h"

namespace kinolet {
namespace {

std::u16string Trimmed(std::u16string s, char16_t c) {
  while (!s.empty() && (s.front() == c || s.front() == u' ')) s.erase(s.begin());
  while (!s.empty() && (s.back() == c || s.back() == u' ')) s.pop_back();
  return s;
}

}  // namespace

CPlayerApp::CPlayerApp() = default;
CPlayerApp::~CPlayerApp() {
  // The screen listens to the engine and the queue: it goes first.
  player_.reset();
  queue_.reset();
  engine_.reset();
}

bool CPlayerApp::InitApplication() {
  instance_.Claim();
  comStarted_ = ce::SUCCEEDED(ce::CoInitializeEx(nullptr, ce::COINIT_MULTITHREADED));
  if (instance_.IsFirst()) {
    CRegFileImport(CAppPath::GetAppDir()).Import((CAppPath::GetAppDir() + u"\\corvelPlayer.reg").c_str(), 1);
    ReloadLanguageTexts(CAppPath::GetSkinDir());
    power_ = std::make_unique<CPowerManager>();
    if (TheRegMng().GetIntValue(kParamPowerOff, 0) > 0) power_->StartNotifications();
    power_->EnableBacklightTimeout(false);
    TheRegMng().SetIntValue(kParamBrightness, 0);
    queue_ = std::make_unique<CNowPlayingList>();
    engine_ = std::make_unique<CPlayerEngine>();
    if (const char16_t* last = TheRegMng().GetTextValue(kParamPlayingFile)) {
      if (*last != 0 && CFileUtil::FileExists(last)) queue_->AddFileAndSelect(last);
    }
  }
  const std::u16string fileName = Trimmed(m_lpCmdLine != nullptr ? m_lpCmdLine : u"", u'"');
  if (!instance_.IsFirst()) return instance_.HandOver(fileName);
  if (!fileName.empty() && CFileUtil::FileExists(fileName.c_str())) {
    queue_->RemoveAllItems();
    if (queue_->AddFileAndSelect(fileName.c_str())) queue_->StorePlayPosition(0);
  }
  return true;
}

int CPlayerApp::ExitInstance() {
  if (engine_ != nullptr) {
    engine_->Stop(0, 0);
    engine_->ReleaseGraph();
  }
  if (player_ != nullptr && player_->m_hWnd) player_->DestroyWindow();
  player_.reset();
  queue_.reset();
  engine_.reset();
  if (power_ != nullptr) {
    power_->EnableBacklightTimeout(true);
    power_.reset();
  }
  HideTaskBar(false);
  if (comStarted_) ce::CoUninitialize();
  comStarted_ = false;
  CleanUpMemoryManager();
  return mfc::CWinApp::ExitInstance();
}

int32_t CPlayerApp::ReturnToExplorer(CDialogSkin* screen) {
  waiting_ = screen;
  if (screen != nullptr) screen->ShowWindow(ce::SW_HIDE);
  return 1;
}

int32_t CPlayerApp::HideScreen(CDialogSkin* screen) {
  if (screen != nullptr) screen->ShowWindow(ce::SW_HIDE);
  return 1;
}

int32_t CPlayerApp::CloseScreen(CDialogSkin* screen) {
  if (screen != nullptr && screen == player_.get()) {
    waiting_ = nullptr;
    if (player_->m_hWnd) player_->DestroyWindow();
  }
  return 1;
}

void CPlayerApp::TimerProc(ce::HWND window, ce::UINT, ce::UINT_PTR id, ce::DWORD) {
  ce::KillTimer(window, id);
  if (auto* app = dynamic_cast<CPlayerApp*>(mfc::AfxGetApp())) app->OnAppTimer(id);
}

void CPlayerApp::StartAppTimer(ce::UINT_PTR id) {
  if (m_pMainWnd != nullptr && m_pMainWnd->m_hWnd) ce::SetTimer(m_pMainWnd->m_hWnd, id, 20, &CPlayerApp::TimerProc);
}

int32_t CPlayerApp::OnStorageRemoved(CDialogSkin*) {
  StartAppTimer(kCardRemovedTimer);
  return 1;
}

int32_t CPlayerApp::OnStorageInserted(CDialogSkin* screen) {
  // The card's folder appears a little after the notice.
  const std::u16string folder = screen != nullptr ? screen->GetStorageCardPath() : std::u16string();
  const std::u16string name = folder.empty() ? folder : folder.substr(1);
  for (int i = 0; i < 11 && !name.empty(); ++i) {
    const std::u16string root = u"\\" + name;
    if (ce::GetFileAttributes(reinterpret_cast<ce::LPCWSTR>(root.c_str())) != ce::INVALID_FILE_ATTRIBUTES) break;
    ce::Sleep(100);
  }
  StartAppTimer(kCardInsertedTimer);
  return 1;
}

bool CPlayerApp::RemoveCardItems(CDialogSkin& screen) {
  bool currentGone = false;
  if (queue_ == nullptr) return false;
  for (int32_t i = 0; i < queue_->GetItemCount();) {
    CMediaItem* item = queue_->GetItem(i);
    if (item != nullptr && screen.IsOnStorageCard(item->GetPath())) {
      if (item == queue_->GetCurrent()) currentGone = true;
      queue_->RemoveItem(item);
    } else {
      ++i;
    }
  }
  return currentGone;
}

int32_t CPlayerApp::OnAppTimer(ce::UINT_PTR id) {
  if (player_ == nullptr) return 1;
  if (id == kCardRemovedTimer) {
    player_->OnStorageRemoved();
    RemoveCardItems(*player_);
  } else if (id == kCardInsertedTimer) {
    player_->OnStorageInserted();
  }
  return 1;
}

int32_t CPlayerApp::UpdateLanguage(CDialogSkin* screen, ce::WPARAM) {
  if (player_ != nullptr && player_->m_hWnd) player_->UpdateLanguage();
  else if (screen != nullptr) screen->UpdateLanguage();
  return 1;
}

int32_t CPlayerApp::MessageBox(ce::HWND owner, const char16_t* text) {
  return ce::MessageBox(owner, reinterpret_cast<ce::LPCWSTR>(text), reinterpret_cast<ce::LPCWSTR>(kPlayerWindowTitle), 0);
}

int32_t CPlayerApp::HideTaskBar(bool hide) {
  taskBar_.Hide(hide);
  return 1;
}

}  // namespace kinolet
