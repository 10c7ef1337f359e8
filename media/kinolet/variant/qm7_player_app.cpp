#include "media/kinolet/variant/qm7_player_app.h"

#include <array>

#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/coredll.h"
#include "ce/sim/device.h"
#include "ce/windows.h"
#include "media/kinolet/screens/app_settings.h"
#include "media/kinolet/screens/explorer_sources.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/skin/message_box.h"
#include "media/kinolet/variant/animated_wait_cursor.h"
#include "media/kinolet/variant/device_plugins.h"
#include "media/kinolet/variant/lum_ui_library.h"
#include "media/kinolet/variant/qm7_media_explore.h"
#include "media/kinolet/variant/qm7_video_player.h"
#include "media/kinolet/screens/screen_openers.h"
#include "platform/plugins/ks_flt_eq/ks_flt_eq.h"
#include "platform/plugins/ks_flt_fr/ks_flt_fr.h"
#include "platform/plugins/ks_flt_vr/ks_flt_vr.h"
#include "mfc/cwinapp.h"

namespace kinolet {
namespace {

constexpr ce::DialogItemTemplate kPlayerItems[] = {
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonClose, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonHelp, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonSetting, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonKsMedia, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticTitle, u"STATIC", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticPower, u"STATIC", u""},
};
constexpr ce::DialogTemplate kPlayerTemplate = {
    ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 480, 272, u"", {}, 0, kPlayerItems};
// The explorer and the photo viewer: the same title bar; their other controls come from the skin.
constexpr ce::DialogTemplate kExplorerTemplate = {ce::WS_POPUP, 0, 0, 0, 480, 272, u"", {}, 0, kPlayerItems};
constexpr ce::DialogTemplate kPhotoTemplate = {ce::WS_POPUP, 0, 0, 0, 480, 272, u"", {}, 0, kPlayerItems};
const auto kSide = SideScreenDialogs();
const std::array<ce::DialogResource, 8> kDialogs = {
    ce::DialogResource{CDialogVideoPlayer::kTemplateId, &kPlayerTemplate},
    {CPlayerApp::kExplorerTemplate, &kExplorerTemplate},
    {CDialogPhotoViewer::kTemplateId, &kPhotoTemplate},
    CDialogMessageBox::Resource(),
    kSide[0],
    kSide[1],
    kSide[2],
    kSide[3]};
constexpr ce::IconResource kIcons[] = {{mfc::IDR_MAINFRAME, u"\\Windows\\Kinolet\\128.png"}};
const ce::ResourceTable kResources = {{}, kDialogs, {}, kIcons};

constexpr int32_t kParamLanguage = 0;
constexpr int32_t kPhotoMediaType = 3;

}  // namespace

ce::BOOL CQM7PlayerApp::InitInstance() {
  if (!InitApplication()) return ce::FALSE;
  HideTaskBar(true);
  player_ = std::make_unique<CQM7DialogVideoPlayer>();
  AttachSideScreens(*player_);
  player_->SetApp(this);
  player_->SetHost(this);
  player_->SetNowPlayingList(queue_.get());
  player_->SetEngine(engine_.get());
  m_pMainWnd = player_.get();
  player_->DoModal();
  m_pMainWnd = nullptr;
  return ce::FALSE;
}

int CQM7PlayerApp::ExitInstance() {
  DestroyScreen(photo_.get());
  retired_.clear();
  if (explorer_ != nullptr && explorer_->m_hWnd) explorer_->DestroyWindow();
  explorer_.reset();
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
  return 0;
}

int32_t CQM7PlayerApp::ReturnToExplorer(CDialogSkin* screen) {
  // The photo viewer's open button: the viewer goes, and with it its slide show, before the
  // refresh below frees the photos it lists.
  if (screen != nullptr && screen == photo_.get()) CPlayerApp::CloseScreen(screen);
  return ShowExplorer(kOpenCategories, kOpenScan, false);
}

int32_t CQM7PlayerApp::BrowseForPlayList(CDialogSkin*) { return ShowExplorer(kQueueCategories, kQueueScan, true); }

int32_t CQM7PlayerApp::ShowExplorer(int32_t categories, int32_t scan, bool queue) {
  const bool made = explorer_ != nullptr;
  if (!made) {
    auto explorer = std::make_unique<CQM7DialogMediaExplore>();
    explorer->SetApp(this);
    explorer->SetHost(this);
    explorer->SetNowPlayingList(queue_.get());
    explorer->SetEngine(engine_.get());
    explorer_ = std::move(explorer);
  }
  // Each way in sets the explorer's mode afresh: adding to the queue lists no photos.
  explorer_->EnableCategories(categories);
  explorer_->SetScanSelector(scan);
  explorer_->SetQueueMode(queue);
  if ((categories & CategoryBit(explorer_->GetCategory())) == 0) {
    explorer_->SetCategory(kCategoryMyVideo, made);  // selected and refreshed
  } else if (made) {
    explorer_->RefreshCategory();
  }
  if (!explorer_->m_hWnd && !explorer_->Create(kExplorerTemplate, nullptr)) return 0;
  ShowAndRaise(*explorer_);
  explorer_->Invalidate(ce::TRUE);
  explorer_->UpdateWindow();
  return 1;
}

bool CQM7PlayerApp::OpenItem(CMediaItem* item, bool flag) {
  if (item == nullptr) return false;
  // A photo is shown in the photo viewer over the explorer, not played.
  if (item->GetMediaType() == kPhotoMediaType) return CPlayerApp::OpenItem(item, flag);
  if (queue_ == nullptr || player_ == nullptr) return false;
  queue_->RemoveAllItems();
  auto* copy = new CMediaItem(queue_.get());
  item->CopyTo(copy);
  if (!queue_->InsertItem(copy, -1)) {
    delete copy;
    return false;
  }
  queue_->SetCurrent(copy);
  if (engine_ != nullptr) engine_->Close(0, 0);
  if (player_->m_hWnd) ShowAndRaise(*player_);
  if (explorer_ != nullptr && explorer_->m_hWnd) explorer_->ShowWindow(ce::SW_HIDE);
  if (player_->m_hWnd) player_->SetTimer(CDialogVideoPlayer::kOpenTimer, kOpenMs);
  return true;
}

int32_t CQM7PlayerApp::CloseScreen(CDialogSkin* screen) {
  if (screen == nullptr) return 1;
  if (screen == explorer_.get()) {
    if (explorer_->m_hWnd) explorer_->ShowWindow(ce::SW_HIDE);
    if (player_ != nullptr && player_->m_hWnd) {
      ShowAndRaise(*player_);
      player_->ResumeVideo();
    }
  } else if (screen == player_.get() && player_->m_hWnd) {
    player_->DestroyWindow();
  } else if (screen == photo_.get()) {
    return CPlayerApp::CloseScreen(screen);
  }
  return 1;
}

int32_t CQM7PlayerApp::MessageBox(ce::HWND, const char16_t* text) {
  CLumUiLibrary lum;
  lum.ShowMessage(text);
  return 1;
}

int32_t CQM7PlayerApp::OnAppTimer(ce::UINT_PTR id) {
  if (player_ == nullptr) return 1;
  if (id == kCardRemovedTimer) {
    if (photo_ != nullptr) photo_->OnStorageRemoved();
    if (explorer_ != nullptr) {
      CAnimatedWaitCursor wait;
      explorer_->OnStorageRemoved();
    }
    const std::u16string current =
        queue_ != nullptr && queue_->GetCurrent() != nullptr ? queue_->GetCurrent()->GetPath() : std::u16string();
    RemoveCardItems(*player_);
    player_->OnStorageRemoved();
    if (!player_->IsOnStorageCard(current)) {
      if (explorer_ != nullptr) CloseScreen(explorer_.get());
      CloseScreen(player_.get());
    }
  } else if (id == kCardInsertedTimer) {
    player_->OnStorageInserted();
    if (explorer_ != nullptr) {
      CAnimatedWaitCursor wait;
      explorer_->OnStorageInserted();
    }
  }
  return 1;
}

int32_t CQM7PlayerApp::UpdateLanguage(CDialogSkin* screen, ce::WPARAM wParam) {
  uint8_t data[4] = {};
  if (TheRegMng().GetRegValueByKey(u"HKCU\\ControlPanel\\Language", u"Text", data, sizeof data) > 0) {
    const int32_t index =
        static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24);
    TheRegMng().SetTextValue(kParamLanguage, PlayerLanguageName(index));
  }
  return CPlayerApp::UpdateLanguage(screen, wParam);
}

int KinoletMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
  CQM7PlayerApp app;
  return mfc::AfxWinMain(app, instance, previous, commandLine, show);
}

int KinoletGenericMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show) {
  CPlayerApp app;
  return mfc::AfxWinMain(app, instance, previous, commandLine, show);
}

bool KinoletGeneric_Install(ce::sim::Device& device, std::u16string_view devicePath) {
  ce::sim::RegisterResources(device, u"Kinolet.exe", kResources);
  if (!ce::sim::InstallCoreDll(device)) return false;
  return ce::sim::InstallProgram(device, devicePath, {"Kinolet.exe", &KinoletGenericMain});
}

bool Kinolet_Install(ce::sim::Device& device, std::u16string_view devicePath) {
  ce::sim::RegisterResources(device, u"Kinolet.exe", kResources);
  if (!ce::sim::InstallCoreDll(device)) return false;
  return ce::sim::InstallProgram(device, devicePath, {"Kinolet.exe", &KinoletMain});
}

bool Kinolet_InstallWithFilters(ce::sim::Device& device) {
  const std::u16string filters = u"\\ShellDisk\\VideoPlayer\\Filters\\";
  // The filters, the thumbnail library with its readers and decoders, the preview and photo plug-ins.
  return ks::InstallKsFltFr(device, filters + u"ksFltFR.dll") && ks::InstallKsFltVr(device, filters + u"ksFltVR.dll") &&
         ks::InstallKsFltEq(device, filters + u"ksFltEQ.dll") && Kinolet_InstallPlugins(device) &&
         Kinolet_Install(device);
}

}  // namespace kinolet
