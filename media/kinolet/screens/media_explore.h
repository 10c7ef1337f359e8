// CDialogMediaExplore: the player's file browser and start screen ("SkinME.txt", template 104).
// A grid of item windows shows the storage's folders and files, all videos, all music (also
// grouped by tags), all photos, or the user's play lists with their editing; taps hand files to
// the application, thumbnails are made in the background and the focused file can be previewed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/kinolet/io/media_preview.h"
#include "media/kinolet/io/thumbnail_maker.h"
#include "media/kinolet/library/media_folder.h"
#include "media/kinolet/library/media_scanner.h"
#include "media/kinolet/library/user_play_list.h"
#include "media/kinolet/screens/explorer_pager.h"
#include "media/kinolet/screens/explorer_sources.h"
#include "media/kinolet/screens/media_item_window.h"
#include "media/kinolet/screens/screen_controller.h"
#include "media/kinolet/screens/shell_link.h"
#include "media/kinolet/screens/user_list_editing.h"
#include "media/kinolet/services/notifier.h"
#include "media/kinolet/skin/dialog_skin.h"

namespace kinolet {

class CNowPlayingList;
class CPlayerEngine;

class CDialogMediaExplore : public CDialogSkin {
 public:
  static constexpr ce::UINT kTemplateId = 104;
  // Commands of the skin's buttons.
  static constexpr ce::UINT kButtonPreviewOff = 1022;
  static constexpr ce::UINT kButtonPreviewOn = 1023;
  static constexpr ce::UINT kButtonProp = 1024;
  static constexpr ce::UINT kButtonUp = 1025;
  static constexpr ce::UINT kButtonDown = 1026;
  static constexpr ce::UINT kButtonBack = 1027;
  static constexpr ce::UINT kButtonSelectOne = 1064;
  static constexpr ce::UINT kSliderFile = 1069;
  static constexpr ce::UINT kButtonSelectMore = 1072;
  static constexpr ce::UINT kButtonListAdd = 1078;
  static constexpr ce::UINT kButtonListDelete = 1079;
  static constexpr ce::UINT kButtonListMoveUp = 1080;
  static constexpr ce::UINT kButtonListMoveDown = 1081;
  static constexpr ce::UINT kButtonListUpdate = 1082;
  static constexpr ce::UINT kButtonListNew = 1083;
  static constexpr ce::UINT kButtonFolder = 1011;
  static constexpr ce::UINT kButtonMyList = 1012;
  static constexpr ce::UINT kButtonMyVideo = 1013;
  static constexpr ce::UINT kButtonMyMusic = 1014;
  static constexpr ce::UINT kButtonMyPhoto = 1015;
  static constexpr ce::UINT kStaticStatus = 1109;
  static constexpr ce::UINT kButtonPlay = 6021;
  static constexpr ce::UINT_PTR kGridTimer = 100;
  static constexpr ce::UINT_PTR kRefreshTimer = 101;
  // Numbered parameters.
  static constexpr int32_t kParamPreview = 2050;
  static constexpr int32_t kParamSingleSelect = 2051;
  static constexpr int32_t kParamMusicGroups = 2052;
  static constexpr int32_t kParamListEveryFolder = 2053;

  explicit CDialogMediaExplore(mfc::CWnd* parent = nullptr);
  ~CDialogMediaExplore() override;

  // What the application hands over before the window is made.
  void SetApp(IScreenController* app) { app_ = app; }
  void SetNowPlayingList(CNowPlayingList* queue) { queue_ = queue; }
  void SetEngine(CPlayerEngine* engine) { engine_ = engine; }
  // The folder the program was started on (copied; MyVideo first, no storage roots).
  void SetStartFolder(const std::u16string& folder);
  // Category start ("1", "2", "3" on the command line): category 2, 3 or 4, the media category
  // buttons hidden and the folder of parameter 203, 204 or 205.
  virtual void SetStartCategory(int32_t category);

  // The application's operations.
  virtual void SetScanSelector(int32_t selector) { selector_ = selector; }
  virtual int32_t GetScanSelector() const { return selector_; }
  virtual void SetCategory(int32_t category, bool refresh);
  virtual int32_t GetCategory() const { return category_; }
  // Enables the category buttons by bits (0x1 Folder, 0x2 MyVideo, 0x4 MyMusic, 0x8 MyPhoto,
  // 0x10 MyList).
  virtual void EnableCategories(int32_t mask);
  // The view again: thumbnails restarted for the shown list.
  virtual void RestartThumbnails();
  virtual void RefreshCategory();
  // The Now Playing queue refilled with every entry of the shown list.
  virtual bool FillNowPlayingList();
  // Add-to-queue mode: taps play into the queue; photos are never handed over.
  virtual void SetQueueMode(bool on) { queueMode_ = on; }
  bool IsQueueMode() const { return queueMode_; }
  void SetBusy(bool on) { busy_ = on; }
  bool IsBusy() const { return busy_; }
  virtual void StopPreviewAndThumbnails();
  int32_t OnStorageRemoved() override;
  int32_t OnStorageInserted() override;
  int32_t UpdateLanguage() override;

  // What the screen shows (for the application's device build and the tests).
  CMediaFolder* ShownList() const { return shown_; }
  CMediaFolder* CurrentList(int32_t category) const;
  CMediaFolder* RootList() { return &root_; }
  CUserPlayList* UserListRoot() const { return myList_.get(); }
  int32_t Offset() const { return offset_; }
  int32_t WindowCount() const { return static_cast<int32_t>(windows_.size()); }
  CWndMediaItem* ItemWindow(int32_t i) const { return windows_[static_cast<size_t>(i)].get(); }
  // The highlighted window, -1 for none.
  int32_t HighlightedWindow() const;
  bool IsUpEntryMode() const { return upEntryMode_; }
  bool IsAddMode() const { return addMode_; }
  bool IsSingleSelect() const { return singleSelect_; }
  bool IsPreviewOn() const { return previewOn_; }
  int32_t EnabledCategories() const { return enabledCategories_; }
  const std::u16string& StartPath() const { return startPath_; }
  const std::u16string& StatusText() const { return statusText_; }
  CThumbnailMaker* ThumbnailMaker() const { return thumbnails_.get(); }
  CImageSliderCtrl* Slider() { return slider_.m_hWnd ? &slider_ : nullptr; }
  CSkinImageButton* Button(ce::UINT id);

  ce::BOOL OnInitDialog() override;
  bool CreateSkinControls() override;
  ce::BOOL DestroyWindow() override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;

 protected:
  ce::BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override;
  void OnTimer(ce::UINT_PTR id) override;

  // The screen's steps, in the order of its table of operations.
  virtual void BuildGrid();
  virtual void FillView(int32_t focus);
  virtual void ShowList(CMediaFolder* list);
  virtual void UpdateButtons();
  virtual void SelectCategory(int32_t category);
  // The category buttons checked for the current category.
  void CheckCategoryButtons();
  virtual void ShowEditButtons(bool show);
  virtual void BuildMusicGroupsOf(CMediaList* list);
  virtual void FocusPrev();
  virtual void FocusNext();
  virtual void FocusPrevLine();
  virtual void FocusNextLine();
  virtual std::u16string ItemStatusText(const CMediaItem* item) const;
  virtual void PreviousPage();
  virtual void NextPage();
  virtual void OnSliderMoved(int32_t position);
  virtual void OnCloseRequest();
  virtual void CloseExplorer();
  virtual void OnItemTapped(CWndMediaItem* window);
  virtual void OnItemDoubleTapped(CWndMediaItem* window);
  virtual void OnItemFocused(CWndMediaItem* window);
  virtual void OnThumbnailsDone();
  virtual void OnPreviewEnded();
  virtual void OnDeviceChange(ce::WPARAM event, ce::LPARAM data);

  // Commands.
  virtual void GoUp();
  virtual void Play();
  virtual void OpenOrPlay(CMediaItem* item);
  virtual void NewUserList();
  virtual void AddToUserList();
  virtual void DeleteFromUserList();
  virtual void MoveInUserList(bool up);
  virtual void SaveUserLists();
  // Writes the play lists as they stand: after each change a person makes and when the
  // explorer closes. A save that fails (no room) is told to the person and the lists go back
  // to the ones kept (kMsgListsNotSaved).
  void StoreUserLists();
  static constexpr ce::UINT kMsgListsNotSaved = 1170;
  void ShowKeptUserLists();
  virtual void ChooseMyList();
  virtual void ShowProperties();
  // The item window a message names, when it is one of this screen's; null otherwise.
  CWndMediaItem* OwnWindow(ce::WPARAM wParam) const;

  // Entries of the shown list: its sorted folders then its files (a user list's present ones).
  int32_t EntryCount() const;
  UserListEntry EntryAt(int32_t entry) const;
  UserListEntry WindowEntry(int32_t window) const;
  int32_t PerPage() const;
  // The list index of the first file the page shows; -1 when it shows none.
  int32_t FirstFileShown() const;
  CExplorerPager Pager() const;
  void SetCurrentList(int32_t category, CMediaFolder* list);
  // "All Video", "All Music" (with its tag groups when wanted) or "All Photo", made on first use;
  // nullptr for the other categories.
  CMediaFolder* CategoryList(int32_t category);
  void ClearWindows();
  // False when the file cannot be previewed (no plug-in, audio while the engine plays, refused).
  bool StartPreview(CWndMediaItem* window);
  // The preview's end: the highlight one entry on (the last entry goes to the first file).
  void MoveHighlightOn();
  void StopPreview();
  void PauseThumbnails();
  bool AutoPlayMoveOn();
  void ShowButton(ce::UINT id, bool show);
  void EnableButton(ce::UINT id, bool enable);
  void SetStatus(const std::u16string& text);
  void HandleKey(ce::UINT key);
  using FocusMove = bool (CExplorerPager::*)(GridPlace&, int32_t) const;
  void MoveFocus(FocusMove move);
  bool HasNode(const char16_t* name) const { return Skin().FindNode(name) != nullptr; }
  std::u16string AppDir() const;

  IScreenController* app_ = nullptr;
  bool showingKept_ = false;  // the lists the file keeps coming back after a failed save
  CNowPlayingList* queue_ = nullptr;
  CPlayerEngine* engine_ = nullptr;
  CMediaFolder root_{u"Root"};
  std::unique_ptr<CMediaScanner> scanner_;
  std::unique_ptr<CUserPlayList> myList_;
  std::unique_ptr<CMediaFolder> allMusic_;
  std::unique_ptr<CMediaFolder> allVideo_;
  std::unique_ptr<CMediaFolder> allPhoto_;
  std::array<CMediaFolder*, 5> current_{};
  CMediaFolder* shown_ = nullptr;
  int32_t offset_ = 0;
  std::unique_ptr<CThumbnailMaker> thumbnails_;
  std::unique_ptr<CMediaPreview> preview_;
  CWndMediaItem* previewWindow_ = nullptr;  // the window the preview plays in
  std::u16string startPath_;
  std::u16string startFolder_;
  int32_t selector_ = 7;
  bool listEveryFolder_ = false;
  bool previewOn_ = true;
  bool viewFilled_ = false;
  bool autoAdvance_ = false;
  bool advanceRefused_ = false;  // the file reached while advancing could not be previewed
  bool upEntryMode_ = false;
  bool singleSelect_ = true;
  int32_t category_ = kCategoryFolder;
  bool categoryStart_ = false;
  int32_t startCategory_ = 0;
  bool addMode_ = false;
  bool queueMode_ = false;
  bool musicGroups_ = true;
  bool busy_ = false;
  bool autoPlay_ = false;
  int32_t enabledCategories_ = kOpenModeCategories;
  int32_t columns_ = 0;
  int32_t rows_ = 0;
  int32_t iconWidth_ = 0;
  int32_t iconHeight_ = 0;
  CSkinImage icons_;
  ce::HFONT textFont_{};
  std::vector<std::unique_ptr<CWndMediaItem>> windows_;
  std::vector<std::unique_ptr<CSkinImageButton>> buttons_;
  std::vector<ce::UINT> buttonIds_;
  CImageSliderCtrl slider_;  // "SliderFile": vertical, one step per page
  CSkinTextStatic status_;
  std::u16string statusText_;
  // Key codes of the key map's "MediaExplore" entry.
  struct Keys {
    int32_t prevLine = -1, nextLine = -1, prev = -1, next = -1, enter = -1, mode = -1, close = -1;
  } keys_;
  PlayerMessageBlock playerMessages_{};
};

}  // namespace kinolet
