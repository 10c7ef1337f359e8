/*
 * Runs the program from start-up to exit and moves control between its screens. InitInstance
 * prepares the shared state, loads the settings and then blocks in the explorer's modal loop;
 * clean-up follows in ExitInstance. The queue and the engine are made once, in InitApplication,
 * and handed to the screens as plain pointers, so they must exist before a screen is made and
 * outlive it. waiting_ remembers the screen that sent the user to the explorer, and decides
 * whether closing the explorer goes back there or ends the program. Closed player and photo
 * screens move to retired_ and are freed later from PreTranslateMessage.
 */
#include "media/kinolet/screens/player_app.h"

#include <algorithm>

#include "ce/dialogs.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/media.h"
#include "ce/windows.h"
#include "media/kinolet/library/media_types.h"
#include "media/kinolet/screens/about_dialog.h"
#include "media/kinolet/screens/app_settings.h"
#include "media/kinolet/screens/media_explore.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/file_util.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/reg_file_import.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/skin/message_box.h"
#include "media/kinolet/screens/screen_openers.h"

namespace kinolet {
namespace {

// Strips c and spaces from both ends in whatever order they are mixed, and leaves the inside
// alone: with c a quote, `" \My Clips\a.avi "` becomes `\My Clips\a.avi`.
std::u16string Trimmed(std::u16string s, char16_t c) {
  while (!s.empty() && (s.front() == c || s.front() == u' ')) s.erase(s.begin());
  while (!s.empty() && (s.back() == c || s.back() == u' ')) s.pop_back();
  return s;
}

// A screen object can exist before its window is created and after it is destroyed, so both are
// tested.
bool HasWindow(const mfc::CWnd* w) { return w != nullptr && w->m_hWnd; }

// The media type that OpenItem sends to the photo viewer and that PlayItems keeps out of the
// queue.
constexpr int32_t kPhotoType = 3;

}  // namespace

CPlayerApp::CPlayerApp() = default;
// The settings are written back here and not in ExitInstance. settings_ is null when InitInstance
// ended before LoadSettings.
CPlayerApp::~CPlayerApp() {
  if (settings_ != nullptr) settings_->Save();
  // The screens listen to the engine and the queue: they go first.
  retired_.clear();
  photo_.reset();
  player_.reset();
  explorer_.reset();
  queue_.reset();
  engine_.reset();
}

bool CPlayerApp::InitApplication() {
  instance_.Claim();
  // S_FALSE, COM already started on this thread, also counts as success and needs its own
  // CoUninitialize; after a failure there must be none, so ExitInstance goes by comStarted_.
  comStarted_ = ce::SUCCEEDED(ce::CoInitializeEx(nullptr, ce::COINIT_MULTITHREADED));
  if (instance_.IsFirst()) {
    CRegFileImport(CAppPath::GetAppDir()).Import((CAppPath::GetAppDir() + u"\\corvelPlayer.reg").c_str(), 1);
    ReloadLanguageTexts(CAppPath::GetSkinDir());
    power_ = std::make_unique<CPowerManager>();
    if (TheRegMng().GetIntValue(kParamPowerOff, 0) > 0) power_->StartNotifications();
    power_->EnableBacklightTimeout(false);
    TheMediaTypeFilter().Load();  // parameter 1 "FileFormat": which files the explorer lists
    TheRegMng().SetIntValue(kParamBrightness, 0);
    queue_ = std::make_unique<CNowPlayingList>();
    engine_ = std::make_unique<CPlayerEngine>();
    // The last played file goes back into the queue only if it still exists. A file on the command
    // line replaces it further down.
    if (const char16_t* last = TheRegMng().GetTextValue(kParamPlayingFile)) {
      if (*last != 0 && CFileUtil::FileExists(last)) queue_->AddFileAndSelect(last);
    }
  }
  const std::u16string fileName = Trimmed(m_lpCmdLine != nullptr ? m_lpCmdLine : u"", u'"');
  // A later instance has made neither queue nor engine, so it has to leave before the lines below
  // use queue_.
  if (!instance_.IsFirst()) return instance_.HandOver(fileName);
  if (fileName.empty()) return true;
  if (CFileUtil::FileExists(fileName.c_str())) {
    queue_->RemoveAllItems();
    if (queue_->AddFileAndSelect(fileName.c_str())) queue_->StorePlayPosition(0);
  } else if (IsWritableFolder(fileName)) {
    // The explorer does not exist yet, so the folder is kept for SetUpExplorer. A name that is
    // neither a file nor a writable folder is ignored and the start goes on.
    startFolder_ = fileName;
  }
  return true;
}

void CPlayerApp::LoadSettings() {
  const std::u16string skin = CAppPath::GetSkinDir();
  keyMap_.Load((skin + u"\\RemoteControl.txt").c_str());
  if (settings_ == nullptr) settings_ = std::make_unique<CSettingsFile>();
  settings_->Load((skin + u"\\AppSettingsFile.txt").c_str());
  // The default 0 switches off the close message test in PreTranslateMessage.
  closeMessageId_ = static_cast<ce::UINT>(settings_->GetInt(u"CloseMessageID", 0));
  std::u16string value;
  if (settings_->GetString(u"IgnoreKeysMessage", value)) ignoredKeys_ = ParseIgnoreKeys(value);
  // The settings file may rename three of the registered messages for the whole run.
  if (settings_->GetString(u"COMMAND_NOTI_OPENED", value)) messageNames_.notiOpen = value;
  if (settings_->GetString(u"COMMAND_NOTI_CLOSED", value)) messageNames_.notiClose = value;
  if (settings_->GetString(u"COMMAND_TO_CLOSE", value)) messageNames_.close = value;
  // Must stay last: it registers the names as they stand after the replacements above.
  RegisterPlayerMessages(messages_, messageNames_);
}

// Returns FALSE even after a normal run: the explorer's modal loop has already done the work, and
// FALSE makes the framework go to ExitInstance without starting a second message loop.
ce::BOOL CPlayerApp::InitInstance() {
  if (!InitApplication()) return ce::FALSE;
  HideTaskBar(true);
  LoadSettings();
  if (SetUpExplorer()) RunMainScreen();
  return ce::FALSE;
}

bool CPlayerApp::SetUpExplorer() {
  GetExplorerScreen();
  if (explorer_ == nullptr) return false;
  const int32_t category = StartCategoryOf(m_lpCmdLine != nullptr ? m_lpCmdLine : u"");
  // Category 0 means that the command line named none, and the explorer keeps its own.
  if (category != 0) {
    categoryStart_ = true;
    explorer_->SetStartCategory(category);
  }
  if (!startFolder_.empty()) explorer_->SetStartFolder(startFolder_);
  return true;
}

void CPlayerApp::RunMainScreen() {
  // Set before the loop starts, because StartAppTimer, RunAbout and RunSettings use the main
  // window while it runs.
  m_pMainWnd = explorer_.get();
  explorer_->DoModal();
  m_pMainWnd = nullptr;
}

// Sees only messages taken from the queue; one sent directly to a window procedure does not pass
// here.
ce::BOOL CPlayerApp::PreTranslateMessage(ce::MSG* msg) {
  // Screens closed from their own handlers go once the main loop has them back.
  if (mfc::CDialog::ModalDepth() <= 1 && boxDepth_ == 0) retired_.clear();
  if (!ignoredKeys_.empty() && (msg->message == ce::WM_KEYDOWN || msg->message == ce::WM_KEYUP) &&
      std::find(ignoredKeys_.begin(), ignoredKeys_.end(), static_cast<uint32_t>(msg->wParam)) != ignoredKeys_.end()) {
    return ce::TRUE;
  }
  if (closeMessageId_ != 0 && msg->message == closeMessageId_) {
    if (HasWindow(explorer_.get())) ce::PostMessage(explorer_->m_hWnd, ce::WM_CLOSE, 0, 0);
    return ce::TRUE;
  }
  // messages_ starts zero-filled and 0 is WM_NULL; without the zero test, a WM_NULL to the
  // explorer would close it before the names are registered.
  if (HasWindow(explorer_.get()) && messages_[kMsgClose] != 0 && msg->hwnd == explorer_->m_hWnd) {
    if (msg->message == messages_[kMsgClose]) {
      ce::PostMessage(explorer_->m_hWnd, ce::WM_CLOSE, 0, 0);
      return ce::TRUE;
    }
    if (msg->message == messages_[kMsgShowWindow]) {
      ShowAndRaise(*explorer_);
      BroadcastMessage(messages_[kMsgNotiShow]);
      return ce::TRUE;
    }
    if (msg->message == messages_[kMsgHideWindow]) {
      BroadcastMessage(messages_[kMsgNotiHide]);
      // CloseScreen can show the explorer again, so both screens are closed before the explorer is
      // hidden.
      if (HasWindow(player_.get()) && player_->IsWindowVisible()) CloseScreen(player_.get());
      if (HasWindow(photo_.get()) && photo_->IsWindowVisible()) CloseScreen(photo_.get());
      explorer_->ShowWindow(ce::SW_HIDE);
      return ce::TRUE;
    }
  }
  return mfc::CWinApp::PreTranslateMessage(msg);
}

// Also runs for a start that InitInstance refused, hence the null tests. Playback stops first,
// while the screens still exist; the screens go next, then the queue and engine they point to, and
// COM is shut down after those.
int CPlayerApp::ExitInstance() {
  if (engine_ != nullptr) {
    engine_->Stop(0, 0);
    engine_->ReleaseGraph();
  }
  DestroyScreen(photo_.get());
  DestroyScreen(player_.get());
  DestroyScreen(explorer_.get());
  retired_.clear();
  queue_.reset();
  engine_.reset();
  memoryDivision_.Restore();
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

// Frees the object at once, unlike CloseScreen, so it must not be called from one of that screen's
// own handlers. waiting_ is cleared first so that it cannot point to a freed screen.
int32_t CPlayerApp::DestroyScreen(CDialogSkin* screen) {
  if (screen == nullptr) return 0;
  if (screen->m_hWnd) screen->DestroyWindow();
  if (waiting_ == screen) waiting_ = nullptr;
  if (screen == photo_.get())
    photo_.reset();
  else if (screen == player_.get())
    player_.reset();
  else if (screen == explorer_.get())
    explorer_.reset();
  return 1;
}

void CPlayerApp::ShowAndRaise(mfc::CWnd& screen) {
  screen.ShowWindow(ce::SW_SHOW);
  ce::SetForegroundWindow(screen.m_hWnd);
}

void CPlayerApp::GetPlayerScreen() {
  if (player_ != nullptr) return;
  player_ = std::make_unique<CDialogVideoPlayer>();
  player_->SetKeyMap(&keyMap_);
  AttachSideScreens(*player_);
}

// The callbacks capture this, so a player must not outlive the application, which holds it in
// player_ or retired_. The list screen gets the player's own queue.
void CPlayerApp::AttachSideScreens(CDialogVideoPlayer& player) {
  player.SetSideScreens(
      {[this](CDialogVideoPlayer& p) { return static_cast<int32_t>(ShowAboutScreen(&p, this)); },
       [this](CDialogVideoPlayer& p, int32_t page) { return static_cast<int32_t>(ShowSettingsScreen(&p, page, this)); },
       [this](CDialogVideoPlayer& p) { return static_cast<int32_t>(ShowPlayingListScreen(&p, p.Queue(), this)); }});
}

void CPlayerApp::GetExplorerScreen() {
  if (explorer_ != nullptr) return;
  explorer_ = std::make_unique<CDialogMediaExplore>();
  explorer_->SetApp(this);
  explorer_->SetHost(this);
  explorer_->SetNowPlayingList(queue_.get());
  explorer_->SetEngine(engine_.get());
}

int32_t CPlayerApp::GetExplorerCategory() const { return explorer_ != nullptr ? explorer_->GetCategory() : 1; }

// Object and window are checked apart. After CloseScreen retired the player both are made anew;
// when only its window was destroyed, the object keeps its links and just gets a new window.
bool CPlayerApp::EnsurePlayer() {
  if (player_ == nullptr) {
    GetPlayerScreen();
    if (player_ == nullptr) return false;
    player_->SetApp(this);
    player_->SetHost(this);
    player_->SetNowPlayingList(queue_.get());
    player_->SetEngine(engine_.get());
  }
  if (!player_->m_hWnd) return player_->Create(CDialogVideoPlayer::kTemplateId, nullptr) != ce::FALSE;
  return true;
}

// Photos go straight to the viewer with their list; anything else goes through the play queue to
// the player.
bool CPlayerApp::OpenItem(CMediaItem* item, bool flag) {
  if (item == nullptr) return false;
  if (item->GetMediaType() == kPhotoType) {
    if (photo_ == nullptr) {
      photo_ = std::make_unique<CDialogPhotoViewer>();
      photo_->SetPhotoHost(this);
      photo_->SetHost(this);
    }
    photo_->SetPhotoList(item->GetParent(), item, flag);
    if (!photo_->m_hWnd && !photo_->Create(CDialogPhotoViewer::kTemplateId, explorer_.get())) return false;
    ShowAndRaise(*photo_);
    photo_->OpenCurrentSoon();
    waiting_ = nullptr;
    return true;
  }
  if (queue_ == nullptr) return false;
  // An item already in the queue leaves the queue as it is. Otherwise the queue is refilled from
  // the item's list, and because it then holds other objects, the search below compares paths and
  // not pointers.
  if (item->GetParent() != queue_.get()) queue_->Fill(item->GetParent(), 0, flag);
  // The tapped item's copy in the queue; none when the queue left it out (an unchecked item).
  CMediaItem* match = nullptr;
  for (int32_t i = 0; i < queue_->GetItemCount() && match == nullptr; ++i) {
    CMediaItem* queued = queue_->GetItem(i);
    if (queued != nullptr && queued->GetPath() == item->GetPath()) match = queued;
  }
  if (match != nullptr) queue_->SetCurrent(match);
  if (!EnsurePlayer()) return false;
  player_->ShowWindow(ce::SW_HIDE);
  // The user has made a new choice, so closing the explorer no longer leads back to the earlier
  // screen.
  waiting_ = nullptr;
  // The player stays hidden here and its open timer is set for 100 ms, so this call returns to the
  // explorer's handler first. PlayItems shows the player at once and uses 10 ms.
  player_->SetTimer(CDialogVideoPlayer::kOpenTimer, kOpenMs);
  return true;
}

// Adds to the queue without emptying it, where OpenItem refills it. With single only the item is
// added, otherwise its whole list.
bool CPlayerApp::PlayItems(CMediaItem* item, bool single) {
  if (item == nullptr || item->GetMediaType() == kPhotoType || queue_ == nullptr) return false;
  auto append = [&](const CMediaItem& from) {
    auto* copy = new CMediaItem(queue_.get());
    from.CopyTo(copy);
    // The queue owns the copy once it is inserted; a refused copy still belongs to this function
    // and is deleted.
    if (!queue_->InsertItem(copy, -1)) {
      delete copy;
      return static_cast<CMediaItem*>(nullptr);
    }
    return copy;
  };
  if (single) {
    if (CMediaItem* copy = append(*item)) queue_->SetCurrent(copy);
  } else if (const CMediaList* list = item->GetParent()) {
    for (int32_t i = 0; i < list->GetItemCount(); ++i) {
      const CMediaItem* each = list->GetItem(i);
      // For a list of a.avi, b.jpg (type 3), c.avi (unchecked) and d.avi, with d.avi tapped, a.avi
      // and d.avi are added and the copy of d.avi becomes current.
      if (each == nullptr || each->GetMediaType() == kPhotoType || !each->IsChecked()) continue;
      CMediaItem* copy = append(*each);
      if (copy != nullptr && each->GetPath() == item->GetPath()) queue_->SetCurrent(copy);
    }
  }
  if (!EnsurePlayer()) return false;
  ShowAndRaise(*player_);
  waiting_ = nullptr;
  player_->SetTimer(CDialogVideoPlayer::kOpenTimer, kPlayMs);
  return true;
}

int32_t CPlayerApp::ReturnToExplorer(CDialogSkin* screen) {
  // Remembered so that closing the explorer brings this screen back instead of ending the program.
  waiting_ = screen;
  if (explorer_ == nullptr) {
    if (screen != nullptr) screen->ShowWindow(ce::SW_HIDE);
    return 1;
  }
  explorer_->EnableCategories(kOpenCategories);
  explorer_->SetScanSelector(kOpenScan);
  explorer_->SetQueueMode(false);
  // The explorer comes up before the caller is hidden, so one of the two is visible throughout.
  ShowAndRaise(*explorer_);
  if (screen != nullptr) screen->ShowWindow(ce::SW_HIDE);
  // Thumbnails are not restarted while the player still plays audio behind the explorer.
  if (player_ == nullptr || !player_->IsAudioPlaying()) explorer_->RestartThumbnails();
  return 1;
}

// Works like ReturnToExplorer, with the explorer in queue mode and without restarting thumbnails.
int32_t CPlayerApp::BrowseForPlayList(CDialogSkin* screen) {
  waiting_ = screen;
  if (explorer_ != nullptr) {
    explorer_->EnableCategories(kQueueCategories);
    explorer_->SetScanSelector(kQueueScan);
    explorer_->SetQueueMode(true);
    ShowAndRaise(*explorer_);
  }
  if (screen != nullptr) screen->ShowWindow(ce::SW_HIDE);
  return 1;
}

// Leaves waiting_ alone, so hiding a screen this way does not make it the one the explorer returns
// to.
int32_t CPlayerApp::HideScreen(CDialogSkin* screen) {
  if (screen != nullptr) screen->ShowWindow(ce::SW_HIDE);
  if (explorer_ != nullptr && explorer_->m_hWnd) {
    ShowAndRaise(*explorer_);
    explorer_->RestartThumbnails();
  }
  return 1;
}

int32_t CPlayerApp::CloseScreen(CDialogSkin* screen) {
  if (screen == nullptr) return 1;
  if (screen == explorer_.get()) {
    // No screen waits, so this ends the program: the engine is closed while the player still has
    // its window, then the explorer's window goes. The explorer object stays until ExitInstance,
    // because RunMainScreen is still inside its DoModal.
    if (waiting_ == nullptr) {
      if (HasWindow(player_.get())) {
        if (engine_ != nullptr) engine_->Close(0, 0);
        player_->DestroyWindow();
      }
      if (explorer_->m_hWnd) explorer_->DestroyWindow();
      return 1;
    }
    CDialogSkin* back = waiting_;
    ShowAndRaise(*back);
    explorer_->ShowWindow(ce::SW_HIDE);
    if (back == player_.get()) {
      player_->ResumeVideo();
      explorer_->FillNowPlayingList();
      player_->UpdateTransportButtons();
    }
    waiting_ = nullptr;
    return 1;
  }
  if (screen == player_.get()) {
    // Read before the player is moved away. When the player was ended by the close message, the
    // explorer is not brought forward.
    const bool byClose = player_->ClosedByCloseMessage();
    const bool explorer = HasWindow(explorer_.get());
    if (!byClose && explorer) explorer_->ShowWindow(ce::SW_SHOW);
    if (waiting_ == screen) waiting_ = nullptr;
    if (player_->m_hWnd) player_->DestroyWindow();
    // The call may come from the player's own handler, so the object is kept alive in retired_.
    // player_ is null from here on, and the next EnsurePlayer makes a new player.
    retired_.push_back(std::move(player_));
    if (!byClose && explorer) {
      ce::SetForegroundWindow(explorer_->m_hWnd);
      explorer_->RestartThumbnails();
    }
    return 1;
  }
  if (screen == photo_.get()) {
    const bool explorer = HasWindow(explorer_.get());
    if (explorer) explorer_->ShowWindow(ce::SW_SHOW);
    if (waiting_ == screen) waiting_ = nullptr;
    if (photo_->m_hWnd) photo_->DestroyWindow();
    retired_.push_back(std::move(photo_));
    if (explorer) {
      ce::SetForegroundWindow(explorer_->m_hWnd);
      explorer_->RestartThumbnails();
    }
  }
  return 1;
}

void CPlayerApp::TimerProc(ce::HWND window, ce::UINT, ce::UINT_PTR id, ce::DWORD) {
  // A window timer repeats until it is killed; killing it first makes this a single shot.
  ce::KillTimer(window, id);
  if (auto* app = dynamic_cast<CPlayerApp*>(mfc::AfxGetApp())) app->OnAppTimer(id);
}

// Moves the work out of the handler that reported the card. Setting the same id again within the
// 20 ms restarts the timer, so several notices in a row end in one OnAppTimer call. Without a main
// window nothing is started.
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
  // Waits at most 11 times 100 ms, about 1.1 seconds, and blocks the thread meanwhile. The timer
  // is started even if the folder never appears; an empty path skips the wait.
  for (int i = 0; i < 11 && !name.empty(); ++i) {
    const std::u16string root = u"\\" + name;
    if (ce::GetFileAttributes(reinterpret_cast<ce::LPCWSTR>(root.c_str())) != ce::INVALID_FILE_ATTRIBUTES) break;
    ce::Sleep(100);
  }
  StartAppTimer(kCardInsertedTimer);
  return 1;
}

// The index moves on only past items that stay, since a removal brings the next one to the same
// place: with card, card, other, i remains 0 for two removals and then passes the third.
bool CPlayerApp::RemoveCardItems(CDialogSkin& screen) {
  bool currentGone = false;
  if (queue_ == nullptr) return false;
  for (int32_t i = 0; i < queue_->GetItemCount();) {
    CMediaItem* item = queue_->GetItem(i);
    if (item != nullptr && screen.IsOnStorageCard(item->GetPath())) {
      // Compared before the removal, after which the item pointer must not be used.
      if (item == queue_->GetCurrent()) currentGone = true;
      queue_->RemoveItem(item);
    } else {
      ++i;
    }
  }
  return currentGone;
}

int32_t CPlayerApp::OnAppTimer(ce::UINT_PTR id) {
  if (id == kCardRemovedTimer) {
    if (explorer_ != nullptr) explorer_->SetBusy(true);
    // The player hears of the removal while the queue still holds the card's items; they are taken
    // out just after.
    if (player_ != nullptr) player_->OnStorageRemoved();
    // Either screen can judge whether a path lies on the card; the player stands in when there is
    // no explorer.
    CDialogSkin* judge = explorer_ != nullptr ? static_cast<CDialogSkin*>(explorer_.get()) : player_.get();
    if (judge != nullptr) RemoveCardItems(*judge);
    if (photo_ != nullptr) photo_->OnStorageRemoved();
    if (explorer_ != nullptr) {
      explorer_->OnStorageRemoved();
      explorer_->SetBusy(false);
    }
  } else if (id == kCardInsertedTimer) {
    if (explorer_ != nullptr)
      explorer_->OnStorageInserted();
    else if (player_ != nullptr)
      player_->OnStorageInserted();
  }
  return 1;
}

// The result is a snapshot of plain pointers, to be used at once and not kept.
std::vector<CDialogSkin*> CPlayerApp::LiveScreens() const {
  std::vector<CDialogSkin*> live;
  if (HasWindow(explorer_.get())) live.push_back(explorer_.get());
  if (HasWindow(player_.get())) live.push_back(player_.get());
  if (HasWindow(photo_.get())) live.push_back(photo_.get());
  return live;
}

int32_t CPlayerApp::UpdateLanguage(CDialogSkin* screen, ce::WPARAM) {
  const std::vector<CDialogSkin*> live = LiveScreens();
  for (CDialogSkin* s : live) s->UpdateLanguage();
  // A screen still making its controls asks for its own texts.
  if (screen != nullptr && std::find(live.begin(), live.end(), screen) == live.end()) screen->UpdateLanguage();
  return 1;
}

int32_t CPlayerApp::OnPowerOn(CDialogSkin*, ce::WPARAM) {
  for (CDialogSkin* s : LiveScreens()) s->OnPowerOn();
  return 1;
}

int32_t CPlayerApp::OnPowerOff(CDialogSkin*, ce::WPARAM) {
  for (CDialogSkin* s : LiveScreens()) s->OnPowerOff();
  return 1;
}

int32_t CPlayerApp::MessageBox(ce::HWND owner, const char16_t* text) {
  // With this setting on, the program's own box is shown and closes by itself; otherwise the
  // system box waits for the user.
  if (settings_ != nullptr && settings_->GetInt(u"MessageBoxAutoHide", 0) != 0) {
    mfc::CWnd* parent = mfc::CWnd::FromHandlePermanent(owner);
    CDialogMessageBox box(parent);
    box.SetAutoClose(true);
    box.SetMessage(text != nullptr ? text : u"");
    return static_cast<int32_t>(box.DoModal());
  }
  // The count keeps PreTranslateMessage from freeing retired screens while the system box runs its
  // own loop.
  ++boxDepth_;
  const int32_t answer =
      ce::MessageBox(owner, reinterpret_cast<ce::LPCWSTR>(text), reinterpret_cast<ce::LPCWSTR>(kPlayerWindowTitle), 0);
  --boxDepth_;
  return answer;
}

// The main window is the parent here, and it is set only while RunMainScreen runs.
void CPlayerApp::RunAbout() { ShowAboutScreen(m_pMainWnd, this); }

void CPlayerApp::RunSettings(int32_t page) { ShowSettingsScreen(m_pMainWnd, page, this); }

int32_t CPlayerApp::HideTaskBar(bool hide) {
  taskBar_.Hide(hide);
  return 1;
}

}  // namespace kinolet
