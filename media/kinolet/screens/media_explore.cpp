/*
 * Runs the explorer screen: a grid of cells built from the skin shows one folder or list a page at
 * a time, and taps, keys and buttons open, queue, preview or edit what it shows. Set-up leaves the
 * grid and the first listing to two short timers. After that ShowList picks the list, offset_
 * names the first entry on the page, and FillView binds entries to cells, highlights one and
 * starts the thumbnails. Previews and thumbnails work on the same lists, so deleting, moving or
 * rebuilding entries stops them first.
 */
#include "media/kinolet/screens/media_explore.h"

#include <algorithm>
#include <memory>

#include "ce/device_change.h"
#include "ce/dialogs.h"
#include "ce/windows.h"
#include "media/kinolet/engine/engine_codes.h"
#include "media/kinolet/engine/player_engine.h"
#include "media/kinolet/io/id3_reader.h"
#include "media/kinolet/library/media_item.h"
#include "media/kinolet/library/now_playing_list.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/file_util.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/services/settings_file.h"
#include "media/kinolet/skin/skin_file.h"
#include "media/kinolet/screens/screen_openers.h"

namespace kinolet {
namespace {

constexpr int32_t kSortByName = 1;
constexpr ce::DWORD kDbtArrival = 0x8000;
constexpr ce::DWORD kDbtRemoveComplete = 0x8004;
constexpr ce::DWORD kDbtVolume = 3;
constexpr ce::WPARAM kMediaMessageCode = 300;
constexpr int32_t kGroupTexts[3] = {2006, 2005, 2007};
constexpr int32_t kMaxGridWindows = 256;
constexpr int32_t kTextListsNotSaved = 2103;  // the play lists could not be saved

struct ButtonNode {
  const char16_t* node;
  ce::UINT id;
};
// The two preview rows look crossed but are not: "ButtonPreview" is visible while previews are on,
// and its id says what a press does then, which is to turn them off.
constexpr ButtonNode kButtonNodes[] = {
    {u"ButtonBack", CDialogMediaExplore::kButtonBack},
    {u"ButtonUp", CDialogMediaExplore::kButtonUp},
    {u"ButtonDown", CDialogMediaExplore::kButtonDown},
    {u"ButtonProp", CDialogMediaExplore::kButtonProp},
    {u"ButtonPreview", CDialogMediaExplore::kButtonPreviewOff},
    {u"ButtonNoPreview", CDialogMediaExplore::kButtonPreviewOn},
    {u"ButtonPlay", CDialogMediaExplore::kButtonPlay},
    {u"ButtonSelectOne", CDialogMediaExplore::kButtonSelectOne},
    {u"ButtonSelectMore", CDialogMediaExplore::kButtonSelectMore},
    {u"ButtonListNew", CDialogMediaExplore::kButtonListNew},
    {u"ButtonListAdd", CDialogMediaExplore::kButtonListAdd},
    {u"ButtonListDelete", CDialogMediaExplore::kButtonListDelete},
    {u"ButtonListMoveUp", CDialogMediaExplore::kButtonListMoveUp},
    {u"ButtonListMoveDown", CDialogMediaExplore::kButtonListMoveDown},
    {u"ButtonListUpdate", CDialogMediaExplore::kButtonListUpdate},
    {u"ButtonFolder", CDialogMediaExplore::kButtonFolder},
    {u"ButtonMyList", CDialogMediaExplore::kButtonMyList},
    {u"ButtonMyVideo", CDialogMediaExplore::kButtonMyVideo},
    {u"ButtonMyMusic", CDialogMediaExplore::kButtonMyMusic},
    {u"ButtonMyPhoto", CDialogMediaExplore::kButtonMyPhoto},
};

// These are visible in the MyList category alone, except that the Add button also stays in add
// mode.
constexpr ce::UINT kEditButtons[] = {
    CDialogMediaExplore::kButtonListNew,      CDialogMediaExplore::kButtonListAdd,
    CDialogMediaExplore::kButtonListDelete,   CDialogMediaExplore::kButtonListMoveUp,
    CDialogMediaExplore::kButtonListMoveDown, CDialogMediaExplore::kButtonListUpdate,
};

ce::UINT CategoryButton(int32_t category) {
  switch (category) {
    case kCategoryFolder:
      return CDialogMediaExplore::kButtonFolder;
    case kCategoryMyVideo:
      return CDialogMediaExplore::kButtonMyVideo;
    case kCategoryMyMusic:
      return CDialogMediaExplore::kButtonMyMusic;
    case kCategoryMyPhoto:
      return CDialogMediaExplore::kButtonMyPhoto;
    case kCategoryMyList:
      return CDialogMediaExplore::kButtonMyList;
    default:
      return 0;
  }
}

const char16_t* CategoryNode(int32_t category) {
  switch (category) {
    case kCategoryFolder:
      return u"ButtonFolder";
    case kCategoryMyVideo:
      return u"ButtonMyVideo";
    case kCategoryMyMusic:
      return u"ButtonMyMusic";
    case kCategoryMyPhoto:
      return u"ButtonMyPhoto";
    case kCategoryMyList:
      return u"ButtonMyList";
    default:
      return u"";
  }
}

bool HoldsFilesOrIsRoot(const std::u16string& path) { return path == u"\\" || CFileUtil::FolderHasFiles(path); }

std::u16string TextParameter(int32_t number) {
  CRegMng registry;  // the text lives in the object
  const char16_t* text = registry.GetTextValue(number);
  return text != nullptr ? std::u16string(text) : std::u16string();
}

bool IsFile(const UserListEntry& e) { return e.item != nullptr; }

}  // namespace

CDialogMediaExplore::CDialogMediaExplore(mfc::CWnd* parent) : CDialogSkin(kTemplateId, parent) { screenId_ = 0; }

CDialogMediaExplore::~CDialogMediaExplore() {
  // The order matters. The workers stop before the lists they read go away, and the cells go
  // before the lists they point at. StoreUserLists has to run while myList_ still exists, because
  // it saves nothing once that pointer is null.
  StopPreviewAndThumbnails();
  windows_.clear();
  thumbnails_.reset();
  preview_.reset();
  scanner_.reset();
  shown_ = nullptr;
  current_ = {};
  StoreUserLists();
  myList_.reset();
  allMusic_.reset();
  allVideo_.reset();
  allPhoto_.reset();
  root_.Clear();
  CRegMng().SetIntValue(kParamPreview, previewOn_ ? 1 : 0);
  CRegMng().SetIntValue(kParamSingleSelect, singleSelect_ ? 1 : 0);
  if (playerMessages_[kMsgNotiClose] != 0) BroadcastMessage(playerMessages_[kMsgNotiClose]);
  if (textFont_) ce::DeleteObject(textFont_);
}

std::u16string CDialogMediaExplore::AppDir() const { return CAppPath::GetAppDir(); }

void CDialogMediaExplore::SetStartFolder(const std::u16string& folder) {
  // Both fields are needed: startPath_ is what gets scanned, while a non-empty startFolder_ makes
  // RefreshCategory skip the stored roots and lets automatic play start from the listing.
  startFolder_ = folder;
  startPath_ = folder;
}

void CDialogMediaExplore::SetStartCategory(int32_t category) {
  // RefreshCategory later turns category_ into the folder category, so the chosen category lives
  // on in selector_, which limits the folder scan to its kind of media, and in startCategory_,
  // which picks the folder parameter.
  categoryStart_ = true;
  startCategory_ = category;
  category_ = category;
  selector_ = CategorySelector(category);
}

CMediaFolder* CDialogMediaExplore::CurrentList(int32_t category) const {
  if (category < kCategoryFolder || category > kCategoryMyList) return nullptr;
  // The slots own nothing. They point at root_, the three media lists, myList_ or a folder inside
  // one of them, so code that frees one of those must reset its slot as well.
  return current_[static_cast<size_t>(category - 1)];
}

void CDialogMediaExplore::SetCurrentList(int32_t category, CMediaFolder* list) {
  if (category < kCategoryFolder || category > kCategoryMyList) return;
  current_[static_cast<size_t>(category - 1)] = list;
}

CSkinImageButton* CDialogMediaExplore::Button(ce::UINT id) {
  // buttons_ and buttonIds_ run in parallel and must grow together. A button the skin does not
  // have, or whose window is gone, gives null, and the Show and Enable helpers then do nothing, so
  // callers need not ask first.
  for (size_t i = 0; i < buttonIds_.size(); ++i) {
    if (buttonIds_[i] == id && buttons_[i]->m_hWnd) return buttons_[i].get();
  }
  return nullptr;
}

void CDialogMediaExplore::ShowButton(ce::UINT id, bool show) {
  if (CSkinImageButton* b = Button(id)) b->ShowWindow(show ? ce::SW_SHOW : ce::SW_HIDE);
}

void CDialogMediaExplore::EnableButton(ce::UINT id, bool enable) {
  if (CSkinImageButton* b = Button(id)) b->SetEnabled(enable);
}

void CDialogMediaExplore::SetStatus(const std::u16string& text) {
  statusText_ = text;
  if (status_.m_hWnd) status_.SetText(text);
}

// ---- Set-up ---------------------------------------------------------------------------------

ce::BOOL CDialogMediaExplore::OnInitDialog() {
  CDialogSkin::OnInitDialog();
  SetAppIcon();
  previewOn_ = CRegMng().GetIntValue(kParamPreview, 1) != 0;
  singleSelect_ = CRegMng().GetIntValue(kParamSingleSelect, 1) != 0;
  musicGroups_ = CRegMng().GetIntValue(kParamMusicGroups, 1) != 0;
  listEveryFolder_ = CRegMng().GetIntValue(kParamListEveryFolder, 0) != 0;
  if (!scanner_) scanner_ = std::make_unique<CMediaScanner>();
  if (!thumbnails_) thumbnails_ = std::make_unique<CThumbnailMaker>();
  if (!preview_) preview_ = std::make_unique<CMediaPreview>();
  AttachControls();
  LoadSkin(u"SkinME.txt", false);
  CKeyMapFile keyMap;
  if (keyMap.Load((CAppPath::GetSkinDir() + u"\\RemoteControl.txt").c_str())) {
    if (const KeyMapNode* node = keyMap.FindNode(u"MediaExplore")) {
      // Only the low byte is kept because HandleKey and WindowProc compare only the low byte:
      // 0x126 in the file matches key 0x26. Without the file or its node the keys keep their
      // earlier values.
      keys_ = Keys{node->prevLine & 0xFF, node->nextLine & 0xFF, node->prev & 0xFF, node->next & 0xFF,
                   node->enter & 0xFF,    node->mode & 0xFF,     node->close & 0xFF};
    }
  }
  // The skin must be loaded by now, since its nodes decide whether there is a MyList at all. The
  // lists are read once; a list already in memory is kept.
  if (HasNode(u"ButtonMyList") && !myList_) {
    myList_ = std::make_unique<CUserPlayList>(u"MyList");
    myList_->LoadFromFolder(AppDir().c_str());
    SetCurrentList(kCategoryMyList, myList_.get());
  }
  ShowEditButtons(false);
  if (categoryStart_) {
    // A category start shows its folder tree under the folder category whatever is chosen, so the
    // four buttons would lead nowhere else.
    for (int32_t c = kCategoryFolder; c <= kCategoryMyPhoto; ++c) ShowButton(CategoryButton(c), false);
  } else {
    const int32_t first =
        InitialCategory(!startFolder_.empty(), [this](int32_t c) { return HasNode(CategoryNode(c)); });
    // 0 means the skin has none of the four buttons; the category then stays as it was.
    if (first != 0) category_ = first;
  }
  CheckCategoryButtons();
  SetWindowText(kPlayerWindowTitle);
  PlayerMessageNames names;
  // The application's settings file; a file of its own only without one, since an instance
  // registers itself for the process's fonts and clears that when it goes.
  const CSettingsFile* settings = CSettingsFile::Current();
  std::unique_ptr<CSettingsFile> own;
  if (settings == nullptr) {
    own = std::make_unique<CSettingsFile>();
    if (own->Load((CAppPath::GetSkinDir() + u"\\AppSettingsFile.txt").c_str())) settings = own.get();
  }
  if (settings != nullptr) {
    std::u16string value;
    // Each name is replaced only when its setting is found, so a partial settings file leaves the
    // other names at their defaults.
    if (settings->GetString(u"COMMAND_NOTI_OPENED", value)) names.notiOpen = value;
    if (settings->GetString(u"COMMAND_NOTI_CLOSED", value)) names.notiClose = value;
    if (settings->GetString(u"COMMAND_TO_CLOSE", value)) names.close = value;
  }
  RegisterPlayerMessages(playerMessages_, names);
  if (playerMessages_[kMsgNotiOpen] != 0) BroadcastMessage(playerMessages_[kMsgNotiOpen]);
  // Automatic play is meant for a queue of exactly one item. The flag is set before the timers
  // run, because both of their handlers look at it.
  autoPlay_ = queue_ != nullptr && queue_->GetItemCount() == 1;
  // Scanning the storage waits for the timer, so this function returns before that work starts.
  SetTimer(kRefreshTimer, 10);
  return ce::TRUE;
}

bool CDialogMediaExplore::CreateSkinControls() {
  CDialogSkin::CreateSkinControls();
  const std::u16string dir = CAppPath::GetSkinDir() + u"\\";
  const ce::RECT tiny{0, 0, 1, 1};
  for (const ButtonNode& b : kButtonNodes) {
    if (!HasNode(b.node)) continue;
    // A button whose window already exists is set up again and not made twice, so this function
    // can run again on the same dialog. The same holds for the slider and the status line.
    CSkinImageButton* button = Button(b.id);
    if (button == nullptr) {
      auto made = std::make_unique<CSkinImageButton>();
      if (!made->Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, tiny, this, b.id)) continue;
      button = made.get();
      buttons_.push_back(std::move(made));
      buttonIds_.push_back(b.id);
    }
    SetupButton(b.node, *button, dir, false);
  }
  if (HasNode(u"SliderFile")) {
    if (!slider_.m_hWnd) slider_.Create(ce::WS_CHILD | ce::WS_VISIBLE | ce::TBS_VERT, tiny, this, kSliderFile);
    SetupSlider(u"SliderFile", slider_, dir);
  }
  if (HasNode(u"StaticStatus")) {
    if (!status_.m_hWnd) status_.Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, tiny, this, kStaticStatus);
    SetupTextStatic(u"StaticStatus", status_, dir, true);
  }
  EnableCategories(enabledCategories_);  // a mask given before the window was made
  // Without a Back button the way out of a folder has to be in the grid itself: window 0 then
  // becomes the up entry.
  upEntryMode_ = !HasNode(u"ButtonBack");
  // With no button to switch modes, a stored choice of marking several files could not be undone
  // on screen, so single selection is forced.
  if (!HasNode(u"ButtonSelectOne")) singleSelect_ = true;
  ShowButton(kButtonPreviewOff, previewOn_);
  ShowButton(kButtonPreviewOn, !previewOn_);
  ShowButton(kButtonSelectOne, singleSelect_);
  ShowButton(kButtonSelectMore, !singleSelect_);
  // The grid is built when this timer fires, not here.
  SetTimer(kGridTimer, 10);
  return true;
}

void CDialogMediaExplore::BuildGrid() {
  // Must come before the cells go: previewWindow_ points at one of them and StopPreview sends that
  // cell a message.
  StopPreview();
  for (auto& w : windows_) {
    if (w->m_hWnd) w->DestroyWindow();
  }
  windows_.clear();
  const SkinNode* view = Skin().FindNode(u"MediaView");
  const SkinNode* item = Skin().FindNode(u"MediaItem");
  const SkinNode* icon = Skin().FindNode(u"MediaIcon");
  const SkinNode* text = Skin().FindNode(u"MediaText");
  if (view == nullptr || item == nullptr || icon == nullptr || text == nullptr) return;
  // Dividing instead of multiplying keeps large counts from overflowing. With y = 20 the limit is
  // 256 / 20 = 12 columns, so 13 is refused. The test of y comes first because y is the divisor.
  if (item->x < 1 || item->y < 1 || item->x > kMaxGridWindows / item->y) return;  // the skin's counts, bounded
  columns_ = item->x;
  rows_ = item->y;
  iconWidth_ = icon->width;
  iconHeight_ = icon->height;
  icons_.Load((CAppPath::GetSkinDir() + u"\\" + icon->imageFile).c_str(), icon->width, 0);
  // The cells that drew with the old font are already gone at this point, so it can be deleted.
  if (textFont_) ce::DeleteObject(textFont_);
  textFont_ = ce::HFONT{};
  CreateSkinFont(textFont_, text->fontName.c_str(), text->fontSize, text->fontWeight, text->italic != 0, 1, 1);
  const SkinNode* preview = Skin().FindNode(u"MediaPreview");
  const SkinNode* textPreview = Skin().FindNode(u"MediaTextPreview");
  const SkinNode* edit = Skin().FindNode(u"MediaEdit");
  for (int32_t r = 0; r < rows_; ++r) {
    for (int32_t c = 0; c < columns_; ++c) {
      auto w = std::make_unique<CWndMediaItem>(this);
      // The step is a whole number: a view 800 wide with 3 columns steps by 266, so cells start at
      // 0, 266 and 532 from its left edge. A cell's own size comes from the item node, not from
      // this step.
      const int32_t x = view->x + c * (view->width / columns_);
      const int32_t y = view->y + r * (view->height / rows_);
      if (!w->Create(x, y, item->width, item->height)) continue;
      w->SetIconImage(&icons_);
      w->SetIconRect(icon->x, icon->y, icon->width, icon->height);
      if (preview != nullptr) w->SetPreviewRect(preview->x, preview->y, preview->width, preview->height);
      w->SetTextRect(text->x, text->y, text->width, text->height, static_cast<uint32_t>(text->textPos));
      if (textPreview != nullptr) {
        w->SetTextPreviewRect(textPreview->x, textPreview->y, textPreview->width, textPreview->height);
      }
      if (edit != nullptr) w->SetEditRect(edit->x, edit->y, edit->width, edit->height);
      w->SetTextFont(textFont_, text->textColor);
      // The cell gets the piece of the dialog's background that lies under it, cut at the same x
      // and y it was created with.
      w->SetBackground(
          CWndMediaItem::CutBitmap(GetBackgroundBitmap(), ce::RECT{x, y, x + item->width, y + item->height}));
      windows_.push_back(std::move(w));
    }
  }
  // With no shown list, ShowList has no old page to save. The list opens at the scroll position it
  // stored before.
  shown_ = nullptr;
  ShowList(CurrentList(category_));
  if (!windows_.empty()) ce::SetFocus(windows_.front()->m_hWnd);
  // The slider comes second, so it ends up with the focus when the skin has one.
  if (slider_.m_hWnd) ce::SetFocus(slider_.m_hWnd);
}

// ---- The view ---------------------------------------------------------------------------------

CExplorerPager CDialogMediaExplore::Pager() const {
  // A pager is made anew for each use because the up entry depends on the list on show. In a 4 x 3
  // grid a top list has 12 entries per page, while a folder with a parent has 11. A pager kept
  // across a change of list would count wrongly.
  const bool up = upEntryMode_ && shown_ != nullptr && shown_->GetParent() != nullptr;
  return CExplorerPager(std::max(columns_, 1), std::max(rows_, 1), up);
}

int32_t CDialogMediaExplore::PerPage() const { return std::max(Pager().PerPage(), 1); }

int32_t CDialogMediaExplore::EntryCount() const {
  if (shown_ == nullptr) return 0;
  if (category_ == kCategoryMyList) return UserListEntryCount(*shown_);
  return shown_->GetEntryCount();
}

UserListEntry CDialogMediaExplore::EntryAt(int32_t entry) const {
  if (shown_ == nullptr || entry < 0) return {};
  if (category_ == kCategoryMyList) return UserListEntryAt(*shown_, entry);
  // Folders come first, then files, in one numbering: with 3 folders, entries 0 to 2 are folders
  // and entry 3 is the first file. GetItemAt takes this joint number, not a file index.
  if (entry < shown_->GetChildCount()) return {shown_->GetSortedFolder(entry), nullptr};
  return {nullptr, shown_->GetItemAt(entry)};
}

UserListEntry CDialogMediaExplore::WindowEntry(int32_t window) const {
  const int32_t entry = Pager().EntryAt(offset_, window);
  return entry < 0 ? UserListEntry{} : EntryAt(entry);
}

int32_t CDialogMediaExplore::HighlightedWindow() const {
  for (size_t i = 0; i < windows_.size(); ++i) {
    if (windows_[i]->IsHighlighted()) return static_cast<int32_t>(i);
  }
  return -1;
}

void CDialogMediaExplore::ClearWindows() {
  // Lets the cells drop their pointers into the lists. Code that is about to free or rebuild
  // entries calls this first.
  for (auto& w : windows_) {
    w->SetHighlight(false);
    w->SetUpEntry(false);
    w->SetList(nullptr);
    w->SetCaption(u"");
  }
}

void CDialogMediaExplore::ShowList(CMediaFolder* list) {
  // The page is stored in the list being left, so coming back to it, for example with GoUp, opens
  // the same page.
  if (shown_ != nullptr) shown_->SetScrollPosition(offset_);
  shown_ = list;
  offset_ = list != nullptr ? std::max(list->GetScrollPosition(), 0) : 0;
  if (list == nullptr) return;
  if (status_.m_hWnd) {
    SetStatus(u"");
  } else if (staticTitle_.m_hWnd) {
    if (list->GetParent() != nullptr) {
      staticTitle_.SetText(list->GetName());
    } else if (list->GetPath().size() > 1) {
      // Drops the leading backslash: "\Disk" is shown as "Disk". The path "\" alone has nothing
      // left to show, so the title stays.
      staticTitle_.SetText(list->GetPath().substr(1));
    }
  }
  if (singleSelect_) {
    // Old marks would otherwise still count in Play and UpdateButtons, where single selection
    // expects none.
    for (int32_t i = 0; i < list->GetItemCount(); ++i) {
      if (CMediaItem* item = list->GetItem(i)) item->SetChecked(false);
    }
  }
  const int32_t entries = EntryCount();
  // The stored page may lie past the end when the list has become shorter since.
  if (offset_ >= entries) offset_ = 0;
  if (slider_.m_hWnd) {
    const CExplorerPager pager = Pager();
    slider_.SetRange(0, std::max(pager.SliderMax(entries), 0));
    slider_.SetPos(pager.SliderPosition(offset_));
    slider_.EnableWindow(entries > 0 ? ce::TRUE : ce::FALSE);
  }
  FillView(0);
}

void CDialogMediaExplore::FillView(int32_t focus) {
  if (shown_ == nullptr || windows_.empty()) return;
  // focus counts from the first window that can hold an entry, not from window 0. That is why
  // callers subtract FirstEntryWindow from a window number; leaving that out would move the
  // highlight one cell too far whenever there is an up entry.
  const CExplorerPager pager = Pager();
  const int32_t count = WindowCount();
  for (int32_t i = 0; i < count; ++i) {
    CWndMediaItem& w = *windows_[static_cast<size_t>(i)];
    if (pager.FirstEntryWindow() == 1 && i == 0) {
      w.SetUpEntry(true);
      w.ShowWindow(ce::SW_SHOW);
      continue;
    }
    w.SetUpEntry(false);
    const UserListEntry e = WindowEntry(i);
    if (e.list != nullptr) {
      w.SetList(e.list);
    } else if (e.item != nullptr) {
      w.SetItem(e.item);
    } else {
      w.SetList(nullptr);
      w.ShowWindow(ce::SW_HIDE);
      continue;
    }
    w.ShowWindow(ce::SW_SHOW);
  }
  viewFilled_ = true;
  // Every cell is cleared before one is set, so that HighlightedWindow, which returns the first
  // one it finds, has a single answer.
  for (auto& w : windows_) w->SetHighlight(false);
  const int32_t target = std::min(pager.FocusWindow(focus), count - 1);
  if (target >= 0) {
    CWndMediaItem& w = *windows_[static_cast<size_t>(target)];
    // When several files can be marked, the cell that gets the highlight is marked too. This
    // precedes UpdateButtons, which reads the marks to enable the buttons.
    if (!singleSelect_ && w.GetItem() != nullptr) w.GetItem()->SetChecked(true);
    w.SetHighlight(true);
  }
  UpdateButtons();
  if (thumbnails_) {
    thumbnails_->SetSource(shown_, iconWidth_, iconHeight_);
    // A maker limited to a number of items starts at the first file on the page.
    const int32_t limit = thumbnails_->RangeCount();
    const int32_t first = FirstFileShown();
    if (limit > 0 && first >= 0 && first != thumbnails_->RangeFirst()) {
      thumbnails_->Stop();  // a running worker keeps the range it started with
      thumbnails_->SetRange(first, limit);
    }
    thumbnails_->Start(m_hWnd);
  }
}

int32_t CDialogMediaExplore::FirstFileShown() const {
  if (shown_ == nullptr || category_ == kCategoryMyList) return -1;
  const CExplorerPager pager = Pager();
  for (int32_t i = pager.FirstEntryWindow(); i < WindowCount(); ++i) {
    const int32_t entry = pager.EntryAt(offset_, i);
    // The result is an index among the files, with the folders taken off. With 3 folders, entry 12
    // is file 9. A page of folders alone gives -1, as does a user list, and the caller then leaves
    // the range alone.
    if (entry >= shown_->GetChildCount() && entry < shown_->GetEntryCount()) return entry - shown_->GetChildCount();
  }
  return -1;
}

void CDialogMediaExplore::UpdateButtons() {
  const CExplorerPager pager = Pager();
  const int32_t entries = EntryCount();
  EnableButton(kButtonBack, shown_ != nullptr && shown_->GetParent() != nullptr);
  EnableButton(kButtonUp, offset_ > 0);
  // True when another page follows. At offset 12 with 12 per page, 24 entries disable the button
  // and 25 enable it.
  EnableButton(kButtonDown, offset_ + pager.PerPage() < entries);
  bool pageFile = false;
  bool markedFile = false;
  // Looks at this page alone: marks on other pages do not enable the properties button, though
  // Play does gather them when no cell is highlighted.
  for (int32_t i = 0; i < WindowCount(); ++i) {
    const UserListEntry e = WindowEntry(i);
    if (!IsFile(e)) continue;
    pageFile = true;
    markedFile = markedFile || e.item->IsChecked();
  }
  EnableButton(kButtonPlay, pageFile);
  const int32_t h = HighlightedWindow();
  const bool highlightedFile = h >= 0 && windows_[static_cast<size_t>(h)]->GetItem() != nullptr;
  EnableButton(kButtonProp, highlightedFile || markedFile);
  if (category_ == kCategoryMyList && shown_ != nullptr) {
    const CUserListEditor editor(pager);  // the editor keeps a reference: the pager is a named local
    const UserListButtons b = editor.Buttons(*shown_, GridPlace{offset_, h});
    EnableButton(kButtonListDelete, b.remove);
    EnableButton(kButtonListMoveUp, b.moveUp);
    EnableButton(kButtonListMoveDown, b.moveDown);
  }
  if (slider_.m_hWnd) slider_.SetPos(pager.SliderPosition(offset_));
}

// ---- Categories and sources ------------------------------------------------------------------

void CDialogMediaExplore::SetCategory(int32_t category, bool refresh) {
  if (category < kCategoryFolder || category > kCategoryMyList) return;
  // Without refresh, or before the window exists, the category is just remembered and the next
  // RefreshCategory shows it.
  category_ = category;
  if (refresh && m_hWnd) SelectCategory(category);
}

void CDialogMediaExplore::EnableCategories(int32_t mask) {
  enabledCategories_ = mask;
  for (int32_t c = kCategoryFolder; c <= kCategoryMyList; ++c) {
    // Mask 0x17 has bits 1, 2, 4 and 16, which enables categories 1, 2, 3 and 5 and disables 4,
    // the photos.
    EnableButton(CategoryButton(c), (mask & CategoryBit(c)) != 0);
  }
}

void CDialogMediaExplore::SelectCategory(int32_t category) {
  // The workers stop first because RefreshCategory may scan and sort the lists they read. The edit
  // buttons come last and look at category_ again, since a category start puts it back to the
  // folder category on the way.
  StopPreviewAndThumbnails();
  category_ = category;
  CheckCategoryButtons();
  RefreshCategory();
  ShowEditButtons(category_ == kCategoryMyList);
}

void CDialogMediaExplore::CheckCategoryButtons() {
  for (int32_t c = kCategoryFolder; c <= kCategoryMyList; ++c) {
    if (CSkinImageButton* b = Button(CategoryButton(c))) b->SetChecked(c == category_);
  }
}

void CDialogMediaExplore::ShowEditButtons(bool show) {
  // In add mode the Add button stands in the play button's place and stays, whatever the category.
  for (ce::UINT id : kEditButtons) {
    if (id != kButtonListAdd || !addMode_) ShowButton(id, show);
  }
  // The status line and the edit buttons take turns: one is hidden while the other is on show.
  if (status_.m_hWnd) status_.ShowWindow(show ? ce::SW_HIDE : ce::SW_SHOW);
}

void CDialogMediaExplore::RestartThumbnails() {
  if (shown_ == nullptr || !thumbnails_) return;
  thumbnails_->SetSource(shown_, iconWidth_, iconHeight_);
  thumbnails_->Start(m_hWnd);
}

CMediaFolder* CDialogMediaExplore::CategoryList(int32_t category) {
  if (category != kCategoryMyVideo && category != kCategoryMyMusic && category != kCategoryMyPhoto) return nullptr;
  // The list is made on first use and then kept until the storage changes or the screen goes.
  std::unique_ptr<CMediaFolder>& made =
      category == kCategoryMyVideo ? allVideo_ : (category == kCategoryMyMusic ? allMusic_ : allPhoto_);
  if (!made) {
    made = std::make_unique<CMediaFolder>(
        category == kCategoryMyVideo ? u"All Video" : (category == kCategoryMyMusic ? u"All Music" : u"All Photo"));
    if (category == kCategoryMyMusic && musicGroups_) {
      // The order of the texts matters: BuildMusicGroups fills children 0, 1 and 2 by position,
      // with tag texts 2, 3 and 4. The folders stay empty until one of them is tapped, so opening
      // the music category reads no tags.
      for (int32_t text : kGroupTexts)
        made->InsertChild(new CMediaFolder(TheLanguageText().GetText(text), made.get()), -1);
    }
  }
  return made.get();
}

void CDialogMediaExplore::RefreshCategory() {
  // The cells let go of their entries first, since the scans below can change the lists.
  ClearWindows();
  // The source is worked out while the root is empty. A start folder given by the caller has
  // already filled startPath_. Otherwise a category start tries its own folder parameter, and with
  // no text there it falls back to the storage roots like a normal start.
  if (root_.GetEntryCount() == 0 && startFolder_.empty()) {
    std::u16string text;
    if (categoryStart_) text = TextParameter(StartFolderParameter(startCategory_));
    if (!text.empty()) {
      startPath_ = text;
    } else {
      // Comes back empty when the text listed roots with bars; an empty startPath_ below means
      // that the root's children are the places to look in.
      startPath_ = MakeStorageRoots(root_, TextParameter(200), HoldsFilesOrIsRoot);
    }
  }
  if (categoryStart_) category_ = kCategoryFolder;
  switch (category_) {
    case kCategoryFolder:
      if (startPath_.empty()) {
        SetCurrentList(kCategoryFolder, &root_);
      } else if (CurrentList(kCategoryFolder) == nullptr && HoldsFilesOrIsRoot(startPath_)) {
        root_.SetPath(startPath_);
        root_.ScanFolders(selector_, listEveryFolder_);
        SetCurrentList(kCategoryFolder, &root_);
      }
      ShowList(CurrentList(kCategoryFolder));
      break;
    case kCategoryMyVideo:
    case kCategoryMyMusic:
    case kCategoryMyPhoto: {
      CMediaFolder* list = CategoryList(category_);
      // A list that already holds files is not scanned again. One that came out empty is tried
      // again at the next visit.
      if (list->GetParent() == nullptr && list->GetItemCount() == 0) {
        const int32_t selector = CategorySelector(category_);
        if (!startPath_.empty()) {
          if (HoldsFilesOrIsRoot(startPath_)) list->ScanFiles(startPath_, selector);
        } else {
          // With several roots, each one that holds files is scanned into the same list, and the
          // sort after the loop orders them all together.
          for (int32_t i = 0; i < root_.GetChildCount(); ++i) {
            const auto* child = static_cast<const CMediaFolder*>(root_.GetChild(i));
            if (child != nullptr && HoldsFilesOrIsRoot(child->GetPath())) list->ScanFiles(child->GetPath(), selector);
          }
        }
        list->Sort(kSortByName, true);
      }
      // A slot that is set already may point at a tag group opened earlier; it is kept, so
      // returning to the category does not jump back to the top list.
      if (CurrentList(category_) == nullptr) SetCurrentList(category_, list);
      ShowList(CurrentList(category_));
      break;
    }
    case kCategoryMyList:
      ShowList(CurrentList(kCategoryMyList));
      break;
    default:
      break;
  }
  // With a start folder, Play looks for something to start in the listing. Without one, the single
  // queued item is opened directly.
  if (!startFolder_.empty() && autoPlay_) {
    Play();
  } else if (autoPlay_) {
    StopPreview();
    PauseThumbnails();
    // Cleared before the item is opened, so a later refresh does not open it a second time.
    autoPlay_ = false;
    if (queue_ != nullptr && queue_->GetItemCount() == 1 && app_ != nullptr) app_->OpenItem(queue_->GetItem(0), true);
  }
}

void CDialogMediaExplore::BuildMusicGroupsOf(CMediaList* list) {
  // Reading the tags of every file is slow work, so it is done once per list; a rebuilt list
  // starts ungrouped and is read again.
  if (list == nullptr || list->IsGrouped()) return;
  CId3Reader reader;
  BuildMusicGroups(*list, Id3TagReader(reader));
}

bool CDialogMediaExplore::FillNowPlayingList() {
  if (queue_ == nullptr || shown_ == nullptr) return false;
  return queue_->Fill(shown_, 0, true);
}

int32_t CDialogMediaExplore::OnStorageRemoved() {
  if (shown_ == CurrentList(kCategoryFolder) && root_.GetEntryCount() == 0) return 1;
  // While the lists are being rebuilt, taps, double taps and Play return at once, since the cells
  // have nothing valid to act on.
  busy_ = true;
  OnStorageInserted();
  busy_ = false;
  return 1;
}

int32_t CDialogMediaExplore::OnStorageInserted() {
  // The lists are rebuilt from the storage as it is now; the user's lists are kept.
  StopPreviewAndThumbnails();
  if (thumbnails_) thumbnails_->Forget();  // the folder list is remade in place
  // Every borrowed pointer is dropped before its owner is cleared: first the cells, then shown_,
  // then the slots. With shown_ null, ShowList will not store a scroll position in a list that no
  // longer exists. The MyList slot is left out because myList_ survives.
  ClearWindows();
  shown_ = nullptr;
  SetCurrentList(kCategoryFolder, nullptr);
  root_.Clear();
  SetCurrentList(kCategoryMyVideo, nullptr);
  SetCurrentList(kCategoryMyMusic, nullptr);
  SetCurrentList(kCategoryMyPhoto, nullptr);
  allMusic_.reset();
  allVideo_.reset();
  allPhoto_.reset();
  if (m_hWnd) RefreshCategory();
  return 1;
}

int32_t CDialogMediaExplore::UpdateLanguage() {
  ReloadLanguageTexts(CAppPath::GetSkinDir());
  if (staticTitle_.m_hWnd) staticTitle_.SetText(TheLanguageText().GetText(2000));
  return 1;
}

// ---- Preview and thumbnails --------------------------------------------------------------------

void CDialogMediaExplore::StopPreview() {
  if (preview_) preview_->Stop();
  // The member is cleared before the message goes out. SendMessage returns after the cell has
  // handled it, and a nested StopPreview in that time then finds no cell left to tell.
  CWndMediaItem* window = previewWindow_;
  previewWindow_ = nullptr;
  if (window != nullptr && window->m_hWnd) ce::SendMessage(window->m_hWnd, CWndMediaItem::kMsgPreviewStopped, 0, 0);
}

void CDialogMediaExplore::PauseThumbnails() {
  if (thumbnails_) thumbnails_->Pause();
}

void CDialogMediaExplore::StopPreviewAndThumbnails() {
  StopPreview();
  if (thumbnails_) thumbnails_->Stop();
}

bool CDialogMediaExplore::StartPreview(CWndMediaItem* window) {
  if (window == nullptr || !preview_ || !preview_->IsAvailable()) return false;
  CMediaItem* item = window->GetItem();
  // A photo's thumbnail is its picture: there is nothing to play (a still "preview" would end at once).
  if (item == nullptr || item->GetMediaType() == kMediaPhoto) return false;
  // Sound is not previewed while the player is running, as both would be heard together. Video has
  // no such test.
  if (item->GetMediaType() == kMediaAudio && engine_ != nullptr && engine_->GetState() == kGraphRunning) return false;
  // Another cell must leave its preview state before this one enters it. For the same cell the
  // preview is simply started again.
  if (previewWindow_ != nullptr && previewWindow_ != window) StopPreview();
  if (!preview_->Start(item->GetPath().c_str(), window->PreviewWindow())) return false;
  // The plug-in plays inside the cell's preview area; the cell shows its preview state.
  previewWindow_ = window;
  ce::SendMessage(window->m_hWnd, CWndMediaItem::kMsgPreviewStarted, 0, 0);
  return true;
}

void CDialogMediaExplore::OnThumbnailsDone() {
  // The page is redrawn to show the new pictures. Then comes the preview that OnItemFocused held
  // back while the thumbnails were being made, provided a cell is highlighted and this window is
  // in front.
  viewFilled_ = false;
  for (auto& w : windows_) w->Invalidate(ce::FALSE);
  const int32_t h = HighlightedWindow();
  if (h < 0 || !previewOn_ || ce::GetForegroundWindow() != m_hWnd) return;
  StartPreview(windows_[static_cast<size_t>(h)].get());
}

void CDialogMediaExplore::OnPreviewEnded() {
  // While clips are chosen for a play list, or a list is edited, the highlight is the person's
  // choice for the next button: it stays on the clip whose preview ended.
  if (addMode_ || category_ == kCategoryMyList) return;
  // The highlight moves on while the file it reaches cannot be previewed, once round the list
  // at most: a list where nothing plays ends the walk.
  autoAdvance_ = true;
  // The walk takes as many steps as there are files: 3 folders and 5 files give at most 5. A list
  // without files still gets one step.
  const int32_t files = shown_ != nullptr ? std::max(EntryCount() - shown_->GetChildCount(), 1) : 1;
  for (int32_t step = 0; step < files; ++step) {
    advanceRefused_ = false;
    // Highlighting a cell leads to OnItemFocused, which sets advanceRefused_ when autoAdvance_ is
    // on and the preview would not start. The loop relies on that having happened by the time this
    // call returns.
    MoveHighlightOn();
    if (!advanceRefused_) break;
  }
  autoAdvance_ = false;
}

void CDialogMediaExplore::MoveHighlightOn() {
  const int32_t entries = EntryCount();
  const CExplorerPager pager = Pager();
  // With no highlight, or with the highlight on the up entry, the walk counts from the first entry
  // window.
  GridPlace place{offset_, std::max(HighlightedWindow(), pager.FirstEntryWindow())};
  if (!pager.Next(place, entries)) {
    // From the last entry to the page that holds the first file.
    const int32_t firstFile = shown_ != nullptr ? shown_->GetChildCount() : 0;
    // The division rounds down to the start of a page. With 15 folders and 12 per page the first
    // file is entry 15, so the offset is 12 and the window 3, plus one if there is an up entry.
    place.offset = firstFile / pager.PerPage() * pager.PerPage();
    place.window = pager.FirstEntryWindow() + firstFile - place.offset;
  }
  if (place.offset != offset_) {
    offset_ = place.offset;
    FillView(place.window - pager.FirstEntryWindow());
  } else if (place.window >= 0 && place.window < WindowCount()) {
    // On the same page the highlight moves without a refill, so the thumbnails are not started
    // again.
    for (auto& w : windows_) w->SetHighlight(false);
    windows_[static_cast<size_t>(place.window)]->SetHighlight(true);
    UpdateButtons();
  }
}

// ---- Taps ----------------------------------------------------------------------------------

void CDialogMediaExplore::OnItemTapped(CWndMediaItem* window) {
  if (busy_ || window == nullptr) return;
  StopPreview();
  if (window->IsUpEntry()) {
    GoUp();
    return;
  }
  // The other cells are cleared before the tapped one is set, so there are never two highlights at
  // the same time.
  auto highlight = [this, window] {
    for (auto& w : windows_) {
      if (w.get() != window) w->SetHighlight(false);
    }
    window->SetHighlight(true);
  };
  if (CMediaList* list = window->GetList()) {
    // In MyList a tap selects a list, for deleting or moving it; a double tap opens it.
    if (category_ == kCategoryMyList) {
      highlight();
      UpdateButtons();
      return;
    }
    auto* folder = dynamic_cast<CMediaFolder*>(list);
    if (folder == nullptr) return;
    StopPreviewAndThumbnails();  // before the groups sort the list the worker may read
    // The three group folders are filled on the first tap on any of them. This has to happen
    // before the folder is shown, or it would open empty.
    if (allMusic_ && folder->GetParent() == allMusic_.get()) BuildMusicGroupsOf(allMusic_.get());
    // Folders are read when they are opened. Tag groups are not meant to be scanned, and the path
    // test leaves out a folder that has no path.
    if (folder->GetEntryCount() == 0 && !folder->GetPath().empty()) folder->ScanFolders(selector_, listEveryFolder_);
    SetCurrentList(category_, folder);
    ShowList(folder);
    return;
  }
  CMediaItem* item = window->GetItem();
  if (item == nullptr) return;
  if (singleSelect_) {
    item->SetChecked(false);
    highlight();
  } else {
    // With several files, a tap switches the mark. Taking a mark off leaves the highlight where it
    // was.
    item->SetChecked(!item->IsChecked());
    if (item->IsChecked()) highlight();
  }
  // In single selection a tap may open the file at once. With previews on, a sound or video file
  // is left to the preview that follows the highlight, and a double tap or Play opens it. A photo
  // has no preview and opens either way, but not while files are being chosen for the queue or for
  // a play list.
  if (category_ != kCategoryMyList && singleSelect_ && app_ != nullptr) {
    if (item->GetMediaType() == kMediaPhoto) {
      if (!queueMode_ && !addMode_) app_->OpenItem(item, singleSelect_);
    } else if (!previewOn_) {
      if (queueMode_) {
        app_->PlayItems(item, singleSelect_);
      } else if (!addMode_) {
        PauseThumbnails();
        app_->OpenItem(item, singleSelect_);
      }
    }
  }
  UpdateButtons();
}

void CDialogMediaExplore::OnItemDoubleTapped(CWndMediaItem* window) {
  if (busy_ || window == nullptr) return;
  if (CMediaList* list = window->GetList()) {
    if (category_ == kCategoryMyList) {
      if (auto* folder = dynamic_cast<CMediaFolder*>(list)) {
        SetCurrentList(kCategoryMyList, folder);
        ShowList(folder);
      }
    }
    return;
  }
  CMediaItem* item = window->GetItem();
  if (item == nullptr) return;
  if (!singleSelect_) {
    // Sets the mark and does not switch it, so the file ends up marked whatever an earlier tap did
    // to it.
    item->SetChecked(true);
  } else if (addMode_) {
    if (CMediaFolder* target = CurrentList(kCategoryMyList)) {
      // The editor holds a reference to its pager. The temporary one lives until the end of this
      // statement, which is long enough because the editor is a temporary too.
      CUserListEditor(Pager()).AddCopies(*target, {item});
      StoreUserLists();
    }
  } else if (item->GetMediaType() != kMediaPhoto || !queueMode_) {
    if (item->GetMediaType() != kMediaPhoto) {
      StopPreview();
      PauseThumbnails();
    }
    OpenOrPlay(item);
  }
  UpdateButtons();
}

void CDialogMediaExplore::OnItemFocused(CWndMediaItem* window) {
  if (window == nullptr) return;
  if (status_.m_hWnd) {
    if (const auto* folder = dynamic_cast<const CMediaFolder*>(window->GetList())) {
      SetStatus(folder->GetPath());
    } else if (const CMediaItem* item = window->GetItem()) {
      SetStatus(ItemStatusText(item));
    }
  }
  // Not while the thumbnails of the view are being made: their end starts the preview then.
  if (previewOn_ && thumbnails_ && (!thumbnails_->IsRunning() || thumbnails_->IsDone())) {
    if (!StartPreview(window) && autoAdvance_) advanceRefused_ = true;  // the walk moves on
  }
}

std::u16string CDialogMediaExplore::ItemStatusText(const CMediaItem* item) const {
  return item != nullptr ? ExplorerStatusText(item->GetPath()) : std::u16string();
}

void CDialogMediaExplore::OpenOrPlay(CMediaItem* item) {
  if (item == nullptr || app_ == nullptr) return;
  if (queueMode_) {
    // Photos never enter the queue, and a photo chosen in queue mode is ignored.
    if (item->GetMediaType() != kMediaPhoto) app_->PlayItems(item, true);
  } else {
    app_->OpenItem(item, singleSelect_);
  }
}

bool CDialogMediaExplore::AutoPlayMoveOn() {
  if (category_ == kCategoryMyVideo || category_ == kCategoryMyMusic) {
    // SetCategory with refresh reaches RefreshCategory, which calls Play again while a start
    // folder and autoPlay_ are set. From video the search therefore goes to music and then to
    // photo, where the flag is cleared and the chain ends. The folder category and MyList end it
    // at once.
    SetCategory(category_ + 1, true);
    return true;
  }
  autoPlay_ = false;
  return false;
}

void CDialogMediaExplore::Play() {
  if (busy_) return;
  StopPreview();
  PauseThumbnails();
  const int32_t h = HighlightedWindow();
  // A highlighted cell decides alone: its file is played, or nothing is when it shows a folder.
  // The marks are used when no cell is highlighted.
  if (h >= 0) {
    if (CMediaItem* item = windows_[static_cast<size_t>(h)]->GetItem()) {
      OpenOrPlay(item);
      autoPlay_ = false;
    } else if (autoPlay_) {
      AutoPlayMoveOn();
    }
    return;
  }
  if (shown_ != nullptr) {
    // The marked files of all pages are collected before the first one is opened, so the walk over
    // the entries does not depend on what opening does to the view.
    std::vector<CMediaItem*> marked;
    for (int32_t e = 0; e < EntryCount(); ++e) {
      const UserListEntry entry = EntryAt(e);
      if (entry.item != nullptr && entry.item->IsChecked()) marked.push_back(entry.item);
    }
    for (CMediaItem* item : marked) {
      OpenOrPlay(item);
      autoPlay_ = false;
    }
  }
  if (autoPlay_) AutoPlayMoveOn();
}

void CDialogMediaExplore::GoUp() {
  if (shown_ == nullptr) return;
  StopPreviewAndThumbnails();
  auto* parent = dynamic_cast<CMediaFolder*>(shown_->GetParent());
  // A top list has no parent, so the key or button does nothing there beyond stopping the preview
  // and the thumbnails.
  if (parent == nullptr) return;
  SetCurrentList(category_, parent);
  ShowList(parent);
}

// ---- Paging and keys ---------------------------------------------------------------------------

void CDialogMediaExplore::PreviousPage() {
  StopPreview();
  offset_ = Pager().PreviousPage(offset_);
  FillView(0);
}

void CDialogMediaExplore::NextPage() {
  StopPreview();
  offset_ = Pager().NextPage(offset_, EntryCount());
  FillView(0);
}

void CDialogMediaExplore::OnSliderMoved(int32_t position) {
  StopPreview();
  const int32_t entries = EntryCount();
  // With 30 entries and 12 per page, position 5 would mean offset 60; it is held to 24, the start
  // of the last page. An empty list gives 0.
  offset_ = std::clamp(Pager().OffsetOfSlider(position), 0, std::max(Pager().LastPageStart(entries), 0));
  FillView(0);
}

void CDialogMediaExplore::MoveFocus(FocusMove move) {
  const CExplorerPager pager = Pager();
  GridPlace place{offset_, std::max(HighlightedWindow(), pager.FirstEntryWindow())};
  // A key that cannot move leaves the running preview alone; the preview stops once a move is
  // certain.
  if (!(pager.*move)(place, EntryCount())) return;
  StopPreview();
  if (place.offset != offset_) {
    offset_ = place.offset;
    // A new page needs a refill, with the window number turned into a focus that counts from the
    // first entry window. Within the page, the code below just moves the highlight.
    FillView(place.window - pager.FirstEntryWindow());
    return;
  }
  for (int32_t i = 0; i < WindowCount(); ++i) {
    if (i != place.window) windows_[static_cast<size_t>(i)]->SetHighlight(false);
  }
  if (place.window >= 0 && place.window < WindowCount())
    windows_[static_cast<size_t>(place.window)]->SetHighlight(true);
  UpdateButtons();
}

void CDialogMediaExplore::FocusPrev() { MoveFocus(&CExplorerPager::Prev); }
void CDialogMediaExplore::FocusNext() { MoveFocus(&CExplorerPager::Next); }
void CDialogMediaExplore::FocusPrevLine() { MoveFocus(&CExplorerPager::PrevLine); }
void CDialogMediaExplore::FocusNextLine() { MoveFocus(&CExplorerPager::NextLine); }

void CDialogMediaExplore::HandleKey(ce::UINT key) {
  const int32_t code = static_cast<int32_t>(key & 0xFF);
  // The first match wins, so if the key map gives two actions the same code, the one tested
  // earlier is taken.
  if (code == keys_.prev) {
    FocusPrev();
  } else if (code == keys_.next) {
    FocusNext();
  } else if (code == keys_.prevLine) {
    FocusPrevLine();
  } else if (code == keys_.nextLine) {
    FocusNextLine();
  } else if (code == keys_.enter) {
    const int32_t h = HighlightedWindow();
    if (h < 0) return;
    CWndMediaItem* w = windows_[static_cast<size_t>(h)].get();
    // Enter on a folder or on the up entry acts like a tap. On a file it goes to Play, which opens
    // the file even with previews on, where a tap would not.
    if (w->GetList() != nullptr || w->IsUpEntry()) {
      OnItemTapped(w);
    } else {
      Play();
    }
  } else if (code == keys_.mode) {
    // From MyList the cycle goes back to the folder category.
    SetCategory(NextCategoryInCycle(category_), true);
  } else if (code == keys_.close) {
    OnCloseRequest();
  }
}

// ---- Play-list editing -----------------------------------------------------------------------

void CDialogMediaExplore::ChooseMyList() {
  // Must be cleared before SelectCategory, because ShowEditButtons leaves the Add button alone in
  // add mode. The lines below then bring the play button back and return the Add button from the
  // play button's place to its own.
  addMode_ = false;
  if (category_ == kCategoryMyList) return;
  SelectCategory(kCategoryMyList);
  ShowButton(kButtonPlay, true);
  if (CSkinImageButton* add = Button(kButtonListAdd)) {
    PlaceControl(u"ButtonListAdd", *add, false);
    add->ShowWindow(ce::SW_SHOW);
  }
}

void CDialogMediaExplore::NewUserList() {
  CMediaFolder* current = CurrentList(kCategoryMyList);
  // A new list can be made only while the list that the MyList slot points at is on screen,
  // because the cell that shows it is needed for typing the name.
  if (current == nullptr || category_ != kCategoryMyList || shown_ != current) return;
  StopPreview();
  GridPlace place{offset_, 0};
  CMediaList* made = CUserListEditor(Pager()).NewList(*current, place);
  if (made == nullptr) return;
  offset_ = place.offset;
  FillView(place.window - Pager().FirstEntryWindow());
  // Saved under its first name before the edit begins; a finished rename saves again through
  // kMsgRenamed.
  StoreUserLists();
  if (place.window >= 0 && place.window < WindowCount()) windows_[static_cast<size_t>(place.window)]->BeginEdit(true);
}

void CDialogMediaExplore::AddToUserList() {
  if (!addMode_) {
    // The first press only enters add mode: it leaves MyList for the first category the skin has
    // and puts the Add button where Play was. Presses after that copy files. The flag is set
    // before SelectCategory so that ShowEditButtons does not hide the Add button.
    addMode_ = true;
    int32_t first = 0;
    for (int32_t c = kCategoryFolder; c <= kCategoryMyPhoto && first == 0; ++c) {
      if (HasNode(CategoryNode(c))) first = c;
    }
    if (first != 0) SelectCategory(first);
    ShowButton(kButtonPlay, false);
    if (CSkinImageButton* add = Button(kButtonListAdd)) {
      PlaceControl(u"ButtonPlay", *add, false);
      add->ShowWindow(ce::SW_SHOW);
    }
    return;
  }
  // The target is the list last opened in MyList, which its slot still remembers while another
  // category is on show.
  CMediaFolder* target = CurrentList(kCategoryMyList);
  if (target == nullptr) return;
  std::vector<const CMediaItem*> files;
  if (singleSelect_) {
    const int32_t h = HighlightedWindow();
    if (h >= 0 && windows_[static_cast<size_t>(h)]->GetItem() != nullptr) {
      files.push_back(windows_[static_cast<size_t>(h)]->GetItem());
    }
  } else {
    for (int32_t e = 0; e < EntryCount(); ++e) {
      const UserListEntry entry = EntryAt(e);
      if (entry.item != nullptr && entry.item->IsChecked()) files.push_back(entry.item);
    }
  }
  CUserListEditor(Pager()).AddCopies(*target, files);
  if (!files.empty()) StoreUserLists();
}

void CDialogMediaExplore::DeleteFromUserList() {
  if (category_ != kCategoryMyList || shown_ == nullptr) return;
  StopPreviewAndThumbnails();  // the thumbnail worker reads the list's items
  // The highlight has to be read before ClearWindows, which removes it from every cell.
  // ClearWindows in turn has to come before the delete, so that no cell points at the entry that
  // goes away.
  GridPlace place{offset_, HighlightedWindow()};
  ClearWindows();
  const bool removed = CUserListEditor(Pager()).Delete(*shown_, place);
  offset_ = place.offset;
  FillView(place.window - Pager().FirstEntryWindow());
  if (removed) StoreUserLists();
}

void CDialogMediaExplore::MoveInUserList(bool up) {
  if (category_ != kCategoryMyList || shown_ == nullptr) return;
  GridPlace place{offset_, HighlightedWindow()};
  const CExplorerPager pager = Pager();
  const CUserListEditor editor(pager);
  StopPreviewAndThumbnails();
  if (!(up ? editor.MoveUp(*shown_, place) : editor.MoveDown(*shown_, place))) {
    // Nothing moved, but the thumbnails were stopped above; filling the view again restarts them.
    FillView(place.window - Pager().FirstEntryWindow());
    return;
  }
  offset_ = place.offset;
  FillView(place.window - Pager().FirstEntryWindow());
  StoreUserLists();
}

// The save is part of the condition and m_hWnd is tested after it. The lists are therefore saved
// even without a window, as in the destructor, and only the message about a failure needs one.
void CDialogMediaExplore::StoreUserLists() {
  // Posted: the save may come from inside a cell the reload takes away. While the kept lists
  // come back (a cell's edit ends with them) nothing is saved over the file.
  if (myList_ && !showingKept_ && !myList_->SaveToFolder(AppDir().c_str()) && m_hWnd) {
    PostMessage(kMsgListsNotSaved, 0, 0);
  }
}

void CDialogMediaExplore::SaveUserLists() {
  StopPreviewAndThumbnails();  // missing items leave the lists
  if (myList_ && !myList_->SaveValidToFolder(AppDir().c_str()) && m_hWnd) PostMessage(kMsgListsNotSaved, 0, 0);
  // The page is bound again from the top because entries can have left the list.
  if (category_ == kCategoryMyList && shown_ != nullptr) FillView(0);
}

void CDialogMediaExplore::ShowKeptUserLists() {
  // The message box at the end can let further messages through. The flag turns away a second call
  // in that time and also keeps StoreUserLists from saving.
  if (!myList_ || showingKept_) return;
  showingKept_ = true;
  // What the screen shows is what is kept: the lists as the file holds them.
  StopPreviewAndThumbnails();
  ClearWindows();
  // shown_ may point into the old lists, which are freed when myList_ is replaced below. It is
  // cleared here so that ShowList does not write a scroll position into them.
  if (category_ == kCategoryMyList) shown_ = nullptr;
  auto kept = std::make_unique<CUserPlayList>(u"MyList");
  kept->LoadFromFolder(AppDir().c_str());
  myList_ = std::move(kept);
  SetCurrentList(kCategoryMyList, myList_.get());
  if (category_ == kCategoryMyList) RefreshCategory();
  if (app_ != nullptr) app_->MessageBox(m_hWnd, TheLanguageText().GetText(kTextListsNotSaved));
  showingKept_ = false;
}

CWndMediaItem* CDialogMediaExplore::OwnWindow(ce::WPARAM wParam) const {
  // The number in the message is compared with the cells and not followed as a pointer, so a late
  // message from a cell no longer in windows_ does not touch its memory.
  for (const auto& w : windows_) {
    if (reinterpret_cast<ce::WPARAM>(w.get()) == wParam) return w.get();
  }
  return nullptr;
}

void CDialogMediaExplore::ShowProperties() {
  const int32_t h = HighlightedWindow();
  if (h < 0) return;
  const CMediaItem* item = windows_[static_cast<size_t>(h)]->GetItem();
  if (item == nullptr) return;
  ShowPropertiesScreen(this, item->GetPath(), GetHost());
}

// ---- Closing ---------------------------------------------------------------------------------

void CDialogMediaExplore::OnCloseRequest() { CloseExplorer(); }

void CDialogMediaExplore::CloseExplorer() {
  StopPreviewAndThumbnails();
  // Saved while the screen and its lists still exist, since closing may end them.
  StoreUserLists();
  if (app_ != nullptr) {
    app_->CloseScreen(this);
  } else if (m_hWnd) {
    DestroyWindow();
  }
}

ce::BOOL CDialogMediaExplore::DestroyWindow() {
  StopPreviewAndThumbnails();
  // The pointer goes first because the cell it names is destroyed just below. The cells are closed
  // before their parent window.
  previewWindow_ = nullptr;
  for (auto& w : windows_) {
    if (w->m_hWnd) w->DestroyWindow();
  }
  windows_.clear();
  return CDialogSkin::DestroyWindow();
}

void CDialogMediaExplore::OnDeviceChange(ce::WPARAM event, ce::LPARAM data) {
  const auto* header = reinterpret_cast<const ce::DEV_BROADCAST_HDR*>(data);
  // Only volume events count, and an event may come without a data block. The host is told, and
  // not this screen's own storage functions directly.
  if (app_ == nullptr || header == nullptr || header->dbch_devicetype != kDbtVolume) return;
  if (event == kDbtRemoveComplete) app_->OnStorageRemoved(this);
  if (event == kDbtArrival) app_->OnStorageInserted(this);
}

// ---- Messages --------------------------------------------------------------------------------

void CDialogMediaExplore::OnTimer(ce::UINT_PTR id) {
  if (id == kGridTimer) {
    // Both timers are meant to fire once, so each is stopped before its work. They may fire in
    // either order: a list shown before there are cells waits in its slot until BuildGrid shows
    // it, and a grid built first stays empty until RefreshCategory runs.
    KillTimer(kGridTimer);
    BuildGrid();
    if (!startFolder_.empty() && autoPlay_) Play();
    return;
  }
  if (id == kRefreshTimer) {
    KillTimer(kRefreshTimer);
    RefreshCategory();
    return;
  }
  CDialogSkin::OnTimer(id);
}

ce::BOOL CDialogMediaExplore::OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) {
  const ce::UINT id = ce::LOWORD(wParam);
  auto category = [this](int32_t c) {
    // Pressing the button of the category already on show does nothing, so the open folder and
    // page stay.
    if (category_ != c) SetCategory(c, true);
  };
  switch (id) {
    case kButtonClose:
      OnCloseRequest();
      return ce::TRUE;
    case kButtonHelp:
      ShowAboutScreen(this, GetHost());
      return ce::TRUE;
    case kButtonSetting:
      if (app_ != nullptr) {
        app_->RunSettings(category_ == kCategoryMyMusic ? 2 : (category_ == kCategoryMyPhoto ? 3 : 1));
      }
      return ce::TRUE;
    case kButtonKsMedia:
      if (playerMessages_[kMsgMedia] != 0) {
        ce::SendMessage(ce::HWND_BROADCAST, playerMessages_[kMsgMedia], kMediaMessageCode, 0);
      }
      return ce::TRUE;
    case kButtonBack:
      GoUp();
      return ce::TRUE;
    case kButtonUp:
      PreviousPage();
      return ce::TRUE;
    case kButtonDown:
      NextPage();
      return ce::TRUE;
    case kButtonProp:
      ShowProperties();
      return ce::TRUE;
    case kButtonPreviewOff:
    case kButtonPreviewOn:
      if (!HasNode(u"ButtonPreview")) return ce::TRUE;
      // Both ids switch the same flag, as only one of the two buttons is visible at a time.
      // Without the node the setting cannot be changed here.
      previewOn_ = !previewOn_;
      if (!previewOn_) StopPreview();
      ShowButton(kButtonPreviewOff, previewOn_);
      ShowButton(kButtonPreviewOn, !previewOn_);
      return ce::TRUE;
    case kButtonSelectOne:
    case kButtonSelectMore:
      // CreateSkinControls forces single selection when this node is absent, and this test keeps
      // it that way.
      if (!HasNode(u"ButtonSelectOne")) return ce::TRUE;
      singleSelect_ = !singleSelect_;
      // Going to single selection clears the marks of the shown list. Going the other way marks
      // the highlighted file, so the current choice is carried over.
      if (singleSelect_ && shown_ != nullptr) {
        for (int32_t i = 0; i < shown_->GetItemCount(); ++i) {
          if (CMediaItem* item = shown_->GetItem(i)) item->SetChecked(false);
        }
      } else if (const int32_t h = HighlightedWindow(); h >= 0) {
        if (CMediaItem* item = windows_[static_cast<size_t>(h)]->GetItem()) item->SetChecked(true);
      }
      ShowButton(kButtonSelectOne, singleSelect_);
      ShowButton(kButtonSelectMore, !singleSelect_);
      UpdateButtons();
      return ce::TRUE;
    case kButtonPlay:
      Play();
      return ce::TRUE;
    case kButtonFolder:
      category(kCategoryFolder);
      return ce::TRUE;
    case kButtonMyVideo:
      category(kCategoryMyVideo);
      return ce::TRUE;
    case kButtonMyMusic:
      category(kCategoryMyMusic);
      return ce::TRUE;
    case kButtonMyPhoto:
      category(kCategoryMyPhoto);
      return ce::TRUE;
    case kButtonMyList:
      ChooseMyList();
      return ce::TRUE;
    case kButtonListNew:
      NewUserList();
      return ce::TRUE;
    case kButtonListAdd:
      AddToUserList();
      return ce::TRUE;
    case kButtonListDelete:
      DeleteFromUserList();
      return ce::TRUE;
    case kButtonListMoveUp:
      MoveInUserList(true);
      return ce::TRUE;
    case kButtonListMoveDown:
      MoveInUserList(false);
      return ce::TRUE;
    case kButtonListUpdate:
      SaveUserLists();
      return ce::TRUE;
    default:
      break;
  }
  return CDialogSkin::OnCommand(wParam, lParam);
}

ce::LRESULT CDialogMediaExplore::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (msg) {
    case ce::WM_CLOSE:
      OnCloseRequest();
      return 0;
    case ce::WM_VSCROLL:
      // From "SliderFile" while its thumb is dragged and when it is let go.
      if (slider_.m_hWnd && static_cast<uint32_t>(lParam) == slider_.m_hWnd.value) OnSliderMoved(slider_.GetPos());
      return 0;
    case ce::WM_DEVICECHANGE:
      OnDeviceChange(wParam, lParam);
      return 0;
    case CWndMediaItem::kMsgTap:
      if (CWndMediaItem* w = OwnWindow(wParam)) OnItemTapped(w);
      return 0;
    case CWndMediaItem::kMsgDoubleTap:
      if (CWndMediaItem* w = OwnWindow(wParam)) OnItemDoubleTapped(w);
      return 0;
    case CWndMediaItem::kMsgRenamed:
      if (OwnWindow(wParam) != nullptr) StoreUserLists();
      return 0;
    case kMsgListsNotSaved:
      ShowKeptUserLists();
      return 0;
    case CWndMediaItem::kMsgHighlighted:
      if (CWndMediaItem* w = OwnWindow(wParam)) OnItemFocused(w);
      return 0;
    case CWndMediaItem::kMsgPreviewEnded:
      // The preview ended by itself, so there is nothing to stop. Clearing the pointer keeps the
      // next StartPreview from telling this cell to stop again.
      previewWindow_ = nullptr;
      OnPreviewEnded();
      return 0;
    case CThumbnailMaker::kMsgThumbnailsDone:
      OnThumbnailsDone();
      return 0;
    case ce::WM_KEYDOWN: {
      const int32_t code = static_cast<int32_t>(wParam & 0xFF);
      // Only keys from the key map are consumed; any other key goes on to the base dialog.
      if (code == keys_.prev || code == keys_.next || code == keys_.prevLine || code == keys_.nextLine ||
          code == keys_.enter || code == keys_.mode || code == keys_.close) {
        HandleKey(static_cast<ce::UINT>(wParam));
        return 0;
      }
      break;
    }
    case ce::WM_KEYUP:
      return 0;
    default:
      break;
  }
  return CDialogSkin::WindowProc(msg, wParam, lParam);
}

}  // namespace kinolet
