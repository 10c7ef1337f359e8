/*
 * Adapts the base explorer into a picker over the device's two storage roots. RefreshCategory
 * remakes the roots and fills the chosen category's list, ShowList shows it, and FillView spreads
 * its entries over the item windows and starts the thumbnails. Taps come back through
 * OnItemTapped, which opens folders here and leaves files to the base. All of this works on the
 * lists under root_ and on shown_, so the thumbnail worker has to be stopped before they change.
 */
#include "media/kinolet/variant/qm7_media_explore.h"

#include "ce/audio.h"
#include "media/kinolet/screens/explorer_sources.h"
#include "media/kinolet/screens/player_app.h"
#include "media/kinolet/variant/variant_video_list.h"

namespace kinolet {

CQM7DialogMediaExplore::CQM7DialogMediaExplore(mfc::CWnd* parent) : CDialogMediaExplore(parent) {
  category_ = kCategoryMyVideo;
}

CQM7DialogMediaExplore::~CQM7DialogMediaExplore() = default;

// The path is noted even when it is empty and nothing plays. Playback is asynchronous, so a tap
// does not wait for the sound to finish.
void CQM7DialogMediaExplore::PlaySoundFile(const std::u16string& path) {
  lastSound_ = path;
  if (!path.empty()) {
    ce::PlaySound(reinterpret_cast<ce::LPCWSTR>(path.c_str()), ce::HMODULE{}, ce::SND_ASYNC | ce::SND_FILENAME);
  }
}

void CQM7DialogMediaExplore::SetClickSounds(CSkinImageButton* button, const char16_t* extra) {
  if (button == nullptr) return;
  button->SetClickSound(okSound_);
  button->SetDisabledSound(ngSound_);
  if (extra != nullptr && *extra != 0) button->SetCaption(extra);
}

ce::BOOL CQM7DialogMediaExplore::OnInitDialog() {
  // The picker starts on "All Video" whichever category buttons the skin has: the base starts
  // on the first of them.
  const int32_t category = category_;
  const ce::BOOL result = CDialogMediaExplore::OnInitDialog();
  category_ = category;
  CheckCategoryButtons();
  return result;
}

bool CQM7DialogMediaExplore::CreateSkinControls() {
  const bool made = CDialogMediaExplore::CreateSkinControls();
  // The paths are set before the SetClickSounds calls below, which hand them to the buttons, and
  // after the base has made those buttons.
  okSound_ = std::u16string(kSoundFolder) + u"\\Click_OK.wav";
  ngSound_ = std::u16string(kSoundFolder) + u"\\Click_NG.wav";
  SetClickSounds(Button(kButtonUp), nullptr);
  SetClickSounds(Button(kButtonDown), nullptr);
  SetClickSounds(&buttonClose_, nullptr);
  // Made again when shown: the editing buttons stay MyList's and the title stays the list's.
  ShowEditButtons(category_ == kCategoryMyList);
  if (shown_ != nullptr && staticTitle_.m_hWnd) staticTitle_.SetTextID(kTitleText);
  return made;
}

void CQM7DialogMediaExplore::RefreshCategory() {
  // The thumbnail maker's worker reads the shown list: it stops before the roots are remade.
  StopPreviewAndThumbnails();
  ClearWindows();
  // Clearing the roots drops the folders under them, so shown_, which may point to one of them, is
  // reset along with it.
  root_.Clear();
  shown_ = nullptr;
  // The user's lists live on through a refresh; every other list is remade from the roots.
  if (category_ != kCategoryMyList) SetCurrentList(category_, nullptr);
  startPath_.clear();
  const CardTest onCard = [this](const std::u16string& path) { return OnCard(path); };
  MakeVariantRoots(root_, busy_, onCard);
  // The folder category shows the root list itself, so it has to be set again after each rebuild.
  SetCurrentList(kCategoryFolder, &root_);
  if (CMediaFolder* list = CategoryList(category_)) {
    FillVariantList(*list, CategorySelector(category_), root_, busy_, onCard);
    SetCurrentList(category_, list);
  }
  ShowList(CurrentList(category_));
  if (CImageSliderCtrl* slider = Slider()) ce::SetFocus(slider->m_hWnd);
}

void CQM7DialogMediaExplore::ShowList(CMediaFolder* list) {
  CDialogMediaExplore::ShowList(list);
  if (CImageSliderCtrl* slider = Slider()) slider->EnableWindow(ce::TRUE);
  if (staticTitle_.m_hWnd) staticTitle_.SetTextID(kTitleText);
}

// Gives each window its entry by index and hides the windows left over. The focus argument is not
// used: no window is highlighted after a fill.
void CQM7DialogMediaExplore::FillView(int32_t) {
  upEntryMode_ = false;
  if (windows_.empty()) return;
  windows_[0]->SetUpEntry(false);
  const int32_t count = WindowCount();
  for (int32_t i = 0; i < count; ++i) {
    CWndMediaItem& w = *windows_[static_cast<size_t>(i)];
    // With no list shown, every window gets an empty entry and ends up hidden.
    const UserListEntry e = shown_ != nullptr ? WindowEntry(i) : UserListEntry{};
    if (e.list != nullptr) {
      w.SetList(e.list);
      w.SetCaption(u"");
    } else if (e.item != nullptr) {
      w.SetItem(e.item);
      w.SetCaption(VariantKindLabel(e.item->GetMediaType()));
    } else {
      w.SetList(nullptr);
      w.SetCaption(u"");
      w.ShowWindow(ce::SW_HIDE);
      continue;
    }
    w.ShowWindow(ce::SW_SHOW);
  }
  viewFilled_ = true;
  for (auto& w : windows_) w->SetHighlight(false);
  UpdateButtons();
  // Started last, once the windows hold their entries.
  if (thumbnails_ && shown_ != nullptr) {
    thumbnails_->SetSource(shown_, iconWidth_, iconHeight_);
    thumbnails_->Start(m_hWnd);
  }
}

// An up entry is settled first, then lists, and what remains is a file for the base to handle. The
// OK sound plays before the action, so it is also heard when the tap leads nowhere.
void CQM7DialogMediaExplore::OnItemTapped(CWndMediaItem* window) {
  if (shown_ == nullptr || window == nullptr) return;
  if (window->IsUpEntry() && shown_->GetParent() == nullptr) {
    PlaySoundFile(ngSound_);
    return;
  }
  PlaySoundFile(okSound_);
  if (window->IsUpEntry()) {
    GoUp();
    return;
  }
  if (CMediaList* list = window->GetList()) {
    if (category_ == kCategoryMyList) {
      CDialogMediaExplore::OnItemTapped(window);  // highlighted, and the editing buttons follow it
      return;
    }
    auto* folder = dynamic_cast<CMediaFolder*>(list);
    if (folder == nullptr) return;
    // The tag groups of "All Music" are built by the base on entry.
    if (allMusic_ && folder->GetParent() == allMusic_.get()) {
      CDialogMediaExplore::OnItemTapped(window);
      return;
    }
    // The worker reads the shown list, so it stops before the scan and the switch to another
    // folder.
    if (thumbnails_) thumbnails_->Stop();
    // Folders are scanned on first entry, not up front. One that already has entries is not read
    // again; one that stayed empty is scanned at each visit.
    if (folder->GetEntryCount() == 0 && !folder->GetPath().empty()) folder->ScanFolders(selector_, true);
    SetCurrentList(category_, folder);
    ShowList(folder);
    return;
  }
  CDialogMediaExplore::OnItemTapped(window);
}

// Returns 1 if the explorer was closed, and 0 if it is hidden or shows a list that is not on the
// card, such as a folder under "\MyFlashDisk".
int32_t CQM7DialogMediaExplore::OnStorageRemoved() {
  if (!m_hWnd || !IsWindowVisible() || shown_ == nullptr || !IsOnStorageCard(shown_->GetPath())) return 0;
  CloseExplorer();
  return 1;
}

// Closes the player's screen, unlike the close button in OnCommand, which closes just this
// explorer.
void CQM7DialogMediaExplore::OnCloseRequest() {
  ShowWindow(ce::SW_HIDE);
  if (auto* app = dynamic_cast<CPlayerApp*>(app_)) app->CloseScreen(app->PlayerScreen());
}

ce::BOOL CQM7DialogMediaExplore::OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) {
  if (ce::LOWORD(wParam) == kButtonClose) {
    if (m_hWnd) {
      StopPreviewAndThumbnails();
      if (app_ != nullptr) app_->CloseScreen(this);
    }
    // Reported as handled even without a window, so the base does not act on the close button as
    // well.
    return ce::TRUE;
  }
  return CDialogMediaExplore::OnCommand(wParam, lParam);
}

ce::LRESULT CQM7DialogMediaExplore::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  const ce::LRESULT result = CDialogMediaExplore::WindowProc(msg, wParam, lParam);
  // A non-zero wParam means the window is being shown, not hidden. The base handles the message
  // first, then the controls are made again, with their sounds and title.
  if (msg == ce::WM_SHOWWINDOW && wParam != 0) {
    if (CImageSliderCtrl* slider = Slider()) slider->Invalidate(ce::TRUE);
    CreateSkinControls();
  }
  return result;
}

}  // namespace kinolet
