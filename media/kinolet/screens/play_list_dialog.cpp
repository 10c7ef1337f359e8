/*
 * Shows the play queue as pages of item windows and lets the user pick, move and delete entries.
 * CreateSkinControls starts a timer, and BuildGrid then makes the windows and the
 * CPlayingListGrid, which keeps the page and the highlight. Taps, buttons and the slider change
 * the grid object first; FillView then copies its state to the windows, and UpdateButtons to the
 * buttons and slider. Until the grid exists these handlers do nothing. The thumbnail maker works
 * on the same queue, so it is stopped around moves and deletions.
 */
#include "media/kinolet/screens/play_list_dialog.h"

#include <algorithm>

#include "ce/dialogs.h"
#include "ce/gdi.h"
#include "ce/windows.h"
#include "media/kinolet/screens/shell_link.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/settings_file.h"
#include "media/kinolet/skin/skin_image.h"

namespace kinolet {

namespace {

struct ButtonNode {
  const char16_t* node;
  ce::UINT id;
};
// The position in this table is also the index in buttons_; kUp, kDown, kDelete, kMoveUp and
// kMoveDown below must follow any change of order.
constexpr ButtonNode kButtons[8] = {
    {u"ButtonUp", CDialogPlayingList::kButtonUp},         {u"ButtonDown", CDialogPlayingList::kButtonDown},
    {u"ButtonAdd", CDialogPlayingList::kButtonAdd},       {u"ButtonDelete", CDialogPlayingList::kButtonDelete},
    {u"ButtonMoveUp", CDialogPlayingList::kButtonMoveUp}, {u"ButtonMoveDown", CDialogPlayingList::kButtonMoveDown},
    {u"ButtonOpen", CDialogPlayingList::kButtonOpen},     {u"ButtonPlay", CDialogPlayingList::kButtonPlay}};
constexpr size_t kUp = 0;
constexpr size_t kDown = 1;
constexpr size_t kDelete = 3;
constexpr size_t kMoveUp = 4;
constexpr size_t kMoveDown = 5;
// A skin's grid is bounded: rows and columns come from its numbers.
constexpr int32_t kMaxWindows = 64;

// Only the close button, the title and the power text come from the template. The other buttons
// and the slider are made in CreateSkinControls when the skin has a node for them.
constexpr ce::DialogItemTemplate kItems[] = {
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonClose, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticTitle, u"STATIC", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticPower, u"STATIC", u""},
};
constexpr ce::DialogTemplate kTemplate = {ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 480, 272, u"", {}, 0, kItems};

}  // namespace

ce::DialogResource CDialogPlayingList::Resource() { return ce::DialogResource{kTemplateId, &kTemplate}; }

// The owner is kept besides being passed to the base, because Pick sets the play timer on its
// window.
CDialogPlayingList::CDialogPlayingList(mfc::CWnd* owner) : CDialogSkin(kTemplateId, owner), owner_(owner) {
  screenId_ = kScreenId;
}

// The item windows go before the font they were given, and the thumbnail maker is stopped before
// the members are released.
CDialogPlayingList::~CDialogPlayingList() {
  ClearWindows();
  if (thumbnails_) thumbnails_->Stop();
  if (textFont_) ce::DeleteObject(textFont_);
}

CWndMediaItem* CDialogPlayingList::ItemWindow(int32_t i) const {
  return i >= 0 && i < WindowCount() ? windows_[static_cast<size_t>(i)].get() : nullptr;
}

bool CDialogPlayingList::IsButtonEnabled(ce::UINT id) const {
  // The slider is asked through its window, the buttons through their own flag. An unknown id or a
  // control that was not created counts as disabled.
  if (id == kSliderList) return slider_.m_hWnd && ce::IsWindowEnabled(slider_.m_hWnd);
  for (size_t i = 0; i < 8; ++i) {
    if (kButtons[i].id == id) return buttons_[i].m_hWnd && buttons_[i].IsEnabledFlag();
  }
  return false;
}

int32_t CDialogPlayingList::SliderPosition() const { return slider_.m_hWnd ? slider_.GetPos() : -1; }

ce::BOOL CDialogPlayingList::OnInitDialog() {
  CDialogSkin::OnInitDialog();
  SetAppIcon();
  AttachControls();
  LoadSkin(u"SkinPingList.txt", false);
  SetWindowText(kPlayerWindowTitle);
  // The skin has to be loaded by now, as the dialog's position comes from its background node.
  // Size and z-order stay as they are.
  if (const SkinNode* bg = Skin().FindNode(u"ImageBG")) {
    SetWindowPos(ce::HWND{}, bg->x, bg->y, 0, 0, ce::SWP_NOSIZE | ce::SWP_NOZORDER);
  }
  thumbnails_ = std::make_unique<CThumbnailMaker>();
  return ce::TRUE;
}

// May run again: existing controls are kept and only set up anew. Controls start at 1 x 1 pixel
// and get their real place from the skin.
bool CDialogPlayingList::CreateSkinControls() {
  CDialogSkin::CreateSkinControls();
  const std::u16string dir = CAppPath::GetSkinDir() + u"\\";
  const ce::RECT tiny{0, 0, 1, 1};
  for (size_t i = 0; i < 8; ++i) {
    if (Skin().FindNode(kButtons[i].node) == nullptr) continue;
    if (!buttons_[i].m_hWnd) buttons_[i].Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, tiny, this, kButtons[i].id);
    SetupButton(kButtons[i].node, buttons_[i], dir, false);
  }
  if (const SkinNode* node = Skin().FindNode(u"SliderList")) {
    // Vertical unless the node is wider than high.
    const ce::DWORD axis = node->width > node->height ? 0 : ce::TBS_VERT;
    if (!slider_.m_hWnd) slider_.Create(ce::WS_CHILD | ce::WS_VISIBLE | axis, tiny, this, kSliderList);
    PlaceControl(u"SliderList", slider_, true);
    if (!node->imageFile.empty()) slider_.SetChannelImage((dir + node->imageFile).c_str(), true, node->keyColor);
    if (!node->thumbFile.empty()) slider_.SetThumbImage((dir + node->thumbFile).c_str(), true, node->keyColor);
  }
  if (buttonClose_.m_hWnd) ce::SetFocus(buttonClose_.m_hWnd);
  UpdateLanguage();
  // The grid is not built here but when the timer fires, so the dialog can appear before the
  // slower work on windows and images.
  SetTimer(kBuildTimer, kBuildDelayMs);
  return true;
}

int32_t CDialogPlayingList::UpdateLanguage() {
  ReloadLanguageTexts(CAppPath::GetSkinDir());
  if (staticTitle_.m_hWnd) staticTitle_.SetText(TheLanguageText().GetText(kTitleText));
  return 1;
}

void CDialogPlayingList::ClearWindows() {
  for (auto& w : windows_) {
    // The window is destroyed while its object is still whole; clearing the vector then frees the
    // objects. An empty vector is fine, so repeated calls do no harm.
    if (w->m_hWnd) w->DestroyWindow();
  }
  windows_.clear();
}

// Builds everything anew from the skin and the queue. An early return leaves no windows and no
// grid_, a state the other methods check for.
void CDialogPlayingList::BuildGrid() {
  ClearWindows();
  grid_.reset();
  const SkinNode* view = Skin().FindNode(u"MediaView");
  const SkinNode* item = Skin().FindNode(u"MediaItem");
  const SkinNode* icon = Skin().FindNode(u"MediaIcon");
  const SkinNode* text = Skin().FindNode(u"MediaText");
  if (view == nullptr || item == nullptr || icon == nullptr || text == nullptr || queue_ == nullptr) return;
  // In the MediaItem node x and y are the numbers of columns and rows, not a position.
  const int32_t columns = item->x;
  const int32_t rows = item->y;
  // Dividing avoids an overflow of columns * rows: with 5 rows, 64 / 5 is 12, so 12 columns pass
  // and 13 are refused. The test for rows below 1 must come first, or the division could be by
  // zero.
  if (columns < 1 || rows < 1 || columns > kMaxWindows / rows) return;
  // The old font can go because the windows that used it were cleared above.
  if (textFont_) ce::DeleteObject(textFont_);
  textFont_ = ce::HFONT{};
  CreateSkinFont(textFont_, text->fontName.c_str(), text->fontSize, text->fontWeight, text->italic != 0, 1, 1);
  if (!icons_) icons_ = std::make_unique<CSkinImage>();
  icons_->Load((CAppPath::GetSkinDir() + u"\\" + icon->imageFile).c_str(), icon->width, 0);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      // Cells share the view evenly in whole pixels: a view 480 wide with 3 columns has them 160
      // apart.
      const int32_t x = view->x + c * (view->width / columns);
      const int32_t y = view->y + r * (view->height / rows);
      auto window = std::make_unique<CWndMediaItem>(this);
      // A window that cannot be created is left out, so the grid below gets the number of windows
      // that exist and not rows * columns.
      if (!window->Create(x, y, item->width, item->height)) continue;
      // The windows share this one image by plain pointer, so icons_ must outlive them.
      window->SetIconImage(icons_.get());
      window->SetIconRect(icon->x, icon->y, icon->width, icon->height);
      window->SetTextRect(text->x, text->y, text->width, text->height, static_cast<uint32_t>(text->textPos));
      window->SetTextFont(textFont_, text->textColor);
      // The piece of the dialog's background is cut at the window's own place, so that the item
      // matches what surrounds it.
      window->SetBackground(
          CWndMediaItem::CutBitmap(GetBackgroundBitmap(), ce::RECT{x, y, x + item->width, y + item->height}));
      windows_.push_back(std::move(window));
    }
  }
  grid_ = std::make_unique<CPlayingListGrid>(*queue_, WindowCount());
  grid_->Open();
  FillView(grid_->Highlight());
  // Comes after FillView, which may have enabled the button: at opening, nothing can be deleted
  // until the user has acted.
  if (buttons_[kDelete].m_hWnd) buttons_[kDelete].SetEnabled(false);
  if (thumbnails_ && thumbnails_->IsAvailable()) {
    // The source must be set before Start, and ResumeThumbnails later relies on it. The icon's
    // size is used for the thumbnails.
    thumbnails_->SetSource(queue_, icon->width, icon->height);
    thumbnails_->Start(m_hWnd);
  }
}

void CDialogPlayingList::FillView(int32_t focus) {
  if (!grid_) return;
  // The grid settles page and highlight first; the loop below only reads the result. The highlight
  // is read back because it need not equal the focus asked for.
  grid_->Fill(focus);
  // The range is set before UpdateButtons moves the slider, so the position is applied to the
  // current number of items. queue_ is not null here, since BuildGrid makes no grid without it.
  if (slider_.m_hWnd) slider_.SetRange(0, queue_->GetItemCount());
  for (int32_t i = 0; i < WindowCount(); ++i) {
    CWndMediaItem* w = windows_[static_cast<size_t>(i)].get();
    CMediaItem* shown = grid_->ItemAt(i);
    w->SetItem(shown);
    // Windows beyond the last item of a part-filled page are hidden.
    w->ShowWindow(shown != nullptr ? ce::SW_SHOW : ce::SW_HIDE);
    w->SetHighlight(i == grid_->Highlight());
  }
  UpdateButtons();
}

void CDialogPlayingList::UpdateButtons() {
  if (!grid_) return;
  const PlayingListButtons b = grid_->Buttons();
  if (slider_.m_hWnd) slider_.EnableWindow(b.slider ? ce::TRUE : ce::FALSE);
  auto enable = [this](size_t i, bool on) {
    if (buttons_[i].m_hWnd) buttons_[i].SetEnabled(on);
  };
  enable(kUp, b.up);
  enable(kDown, b.down);
  enable(kMoveUp, b.moveUp);
  enable(kMoveDown, b.moveDown);
  // Without a highlighted item the delete button keeps the state it had.
  if (grid_->ItemAt(grid_->Highlight()) != nullptr) enable(kDelete, b.remove);
  if (slider_.m_hWnd) slider_.SetPos(b.sliderPosition);
}

// Compares addresses without following them, so a message from a window that is gone gives -1.
int32_t CDialogPlayingList::WindowIndex(ce::WPARAM window) const {
  for (int32_t i = 0; i < WindowCount(); ++i) {
    if (reinterpret_cast<ce::WPARAM>(windows_[static_cast<size_t>(i)].get()) == window) return i;
  }
  return -1;
}

void CDialogPlayingList::OnItemTap(ce::WPARAM window) {
  if (!grid_) return;
  const int32_t i = WindowIndex(window);
  if (i < 0) return;
  grid_->Tap(i);
  // All windows are set, which also takes the highlight from the one that had it. Items and slider
  // are not filled again.
  for (int32_t k = 0; k < WindowCount(); ++k) windows_[static_cast<size_t>(k)]->SetHighlight(k == grid_->Highlight());
  if (grid_->Highlight() >= 0 && buttons_[kDelete].m_hWnd) buttons_[kDelete].SetEnabled(grid_->Buttons().remove);
}

void CDialogPlayingList::OnItemDoubleTap(ce::WPARAM window) {
  if (!grid_) return;
  const int32_t i = WindowIndex(window);
  // A double tap on a window without an item does not close the dialog.
  if (i < 0 || grid_->ItemAt(i) == nullptr) return;
  Pick(i);
}

// Playing is started by the owner: its window gets a timer, which it handles after this dialog has
// been told to end. The result is the same as for the close button, so the caller learns of the
// pick only through that timer. The dialog ends even when the grid refuses the pick.
void CDialogPlayingList::Pick(int32_t window) {
  if (grid_ && grid_->Pick(window) && owner_ != nullptr && owner_->m_hWnd) {
    ce::SetTimer(owner_->m_hWnd, kOwnerPlayTimer, kOwnerPlayDelayMs, nullptr);
  }
  EndDialog(static_cast<int>(kButtonClose));
}

void CDialogPlayingList::DeleteHighlighted() {
  if (!grid_) return;
  const int32_t h = grid_->Highlight();
  CMediaItem* item = grid_->ItemAt(h);
  // The queue's current item is never deleted from here.
  if (item == nullptr || item == queue_->GetCurrent()) return;
  windows_[static_cast<size_t>(h)]->SetItem(nullptr);  // cleared before the item goes
  // The maker reads the same queue and must not run while an entry is removed. FillView then takes
  // the new highlight and items from the grid before the maker starts again.
  HoldThumbnails();
  grid_->DeleteHighlighted();
  FillView(grid_->Highlight());
  ResumeThumbnails();
}

void CDialogPlayingList::HoldThumbnails() {
  if (thumbnails_) thumbnails_->Stop();
}

void CDialogPlayingList::ResumeThumbnails() {
  // The test of grid_ keeps the maker from starting before BuildGrid has had the chance to set its
  // source.
  if (thumbnails_ && thumbnails_->IsAvailable() && grid_) thumbnails_->Start(m_hWnd);
}

ce::BOOL CDialogPlayingList::OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) {
  const ce::UINT id = ce::LOWORD(wParam);
  switch (id) {
    case kButtonClose:
    case kButtonOpen:
    case kButtonAdd:
      // The button's id becomes the dialog's result, which tells the caller whether close, open or
      // add ended it.
      EndDialog(static_cast<int>(id));
      return ce::TRUE;
    case kButtonPlay:
      if (grid_ && grid_->ItemAt(grid_->Highlight()) != nullptr) {
        // Same path as a double tap on the highlighted item; with nothing highlighted the button
        // just closes the dialog.
        Pick(grid_->Highlight());
      } else {
        EndDialog(static_cast<int>(kButtonClose));
      }
      return ce::TRUE;
    case kButtonDelete:
      DeleteHighlighted();
      return ce::TRUE;
    case kButtonMoveUp:
    case kButtonMoveDown:
      if (!grid_) return ce::TRUE;
      HoldThumbnails();
      // The view is filled again only when the item really moved, but the thumbnails resume either
      // way.
      if (id == kButtonMoveUp ? grid_->MoveHighlightedUp() : grid_->MoveHighlightedDown()) FillView(grid_->Highlight());
      ResumeThumbnails();
      return ce::TRUE;
    case kButtonUp:
    case kButtonDown:
      if (grid_) {
        if (id == kButtonUp) {
          grid_->PreviousPage();
        } else {
          grid_->NextPage();
        }
        // After a page change the first window is asked to take the focus.
        FillView(0);
      }
      return ce::TRUE;
    default:
      return CDialogSkin::OnCommand(wParam, lParam);
  }
}

void CDialogPlayingList::OnTimer(ce::UINT_PTR id) {
  if (id == kBuildTimer) {
    // Killed first, otherwise the repeating timer would rebuild the grid again and again.
    KillTimer(id);
    BuildGrid();
    return;
  }
  CDialogSkin::OnTimer(id);
}

ce::LRESULT CDialogPlayingList::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (msg) {
    case CWndMediaItem::kMsgTap:
      OnItemTap(wParam);
      return 0;
    case CWndMediaItem::kMsgDoubleTap:
      OnItemDoubleTap(wParam);
      return 0;
    case CThumbnailMaker::kMsgThumbnailsDone:
      // The items themselves are unchanged, so a repaint without erasing is enough to show the
      // finished thumbnails.
      for (auto& w : windows_) w->Invalidate(ce::FALSE);
      return 0;
    case ce::WM_VSCROLL:
    case ce::WM_HSCROLL:
      // lParam carries the handle of the control that scrolled; messages from any other control go
      // on to the base class.
      if (grid_ && slider_.m_hWnd && static_cast<uint32_t>(lParam) == slider_.m_hWnd.value) {
        // The grid takes the slider's position first, and FillView then sets the slider to the
        // position the grid reports.
        grid_->SetSlider(slider_.GetPos());
        FillView(0);
        return 0;
      }
      break;
    default:
      break;
  }
  return CDialogSkin::WindowProc(msg, wParam, lParam);
}

// Item windows go before the icon image they point to, and the maker is stopped while the window
// it was started with still exists. The font stays until the destructor.
ce::BOOL CDialogPlayingList::DestroyWindow() {
  ClearWindows();
  grid_.reset();
  icons_.reset();
  if (thumbnails_) {
    thumbnails_->Stop();
    thumbnails_.reset();
  }
  return CDialogSkin::DestroyWindow();
}

}  // namespace kinolet
