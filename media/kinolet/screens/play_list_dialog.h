// CDialogPlayingList: the Now Playing queue as a grid of item windows with thumbnails. The user
// picks the item to play, deletes items (never the current one), moves them, pages through the
// queue, or leaves for the explorer to open (1031) or add (1078) files.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ce/resources.h"
#include "media/kinolet/io/thumbnail_maker.h"
#include "media/kinolet/library/now_playing_list.h"
#include "media/kinolet/screens/media_item_window.h"
#include "media/kinolet/screens/playing_list_grid.h"
#include "media/kinolet/skin/dialog_skin.h"
#include "media/kinolet/skin/image_slider.h"
#include "mfc/controls.h"

namespace kinolet {

class CDialogPlayingList : public CDialogSkin {
 public:
  static constexpr ce::UINT kTemplateId = 132;
  // The language text of the title.
  static constexpr int32_t kTitleText = 2106;
  static constexpr int32_t kScreenId = 4;
  static constexpr ce::UINT kButtonUp = 1025;
  static constexpr ce::UINT kButtonDown = 1026;
  static constexpr ce::UINT kSliderList = 1069;
  static constexpr ce::UINT kButtonAdd = 1078;
  static constexpr ce::UINT kButtonDelete = 1079;
  static constexpr ce::UINT kButtonMoveUp = 1080;
  static constexpr ce::UINT kButtonMoveDown = 1081;
  static constexpr ce::UINT kButtonOpen = 1031;
  static constexpr ce::UINT kButtonPlay = 6021;
  static constexpr ce::UINT_PTR kBuildTimer = 171;
  static constexpr ce::UINT kBuildDelayMs = 200;
  // Set on the owner's window after a pick: the player screen then plays the current item.
  static constexpr ce::UINT_PTR kOwnerPlayTimer = 100;
  static constexpr ce::UINT kOwnerPlayDelayMs = 100;

  // The screen's dialog template: close, title and battery.
  static ce::DialogResource Resource();

  // The owner's window gets the play timer; it is also the dialog's parent.
  explicit CDialogPlayingList(mfc::CWnd* owner = nullptr);
  ~CDialogPlayingList() override;

  // Before the run; not owned.
  void SetNowPlayingList(CNowPlayingList* queue) { queue_ = queue; }

  int32_t WindowCount() const { return static_cast<int32_t>(windows_.size()); }
  CWndMediaItem* ItemWindow(int32_t i) const;
  // Null until the grid is built.
  const CPlayingListGrid* Grid() const { return grid_.get(); }
  bool IsButtonEnabled(ce::UINT id) const;
  int32_t SliderPosition() const;

  virtual void BuildGrid();
  virtual void FillView(int32_t focus);
  virtual void UpdateButtons();
  virtual void OnItemTap(ce::WPARAM window);
  virtual void OnItemDoubleTap(ce::WPARAM window);

  ce::BOOL OnInitDialog() override;
  bool CreateSkinControls() override;
  int32_t UpdateLanguage() override;
  ce::BOOL DestroyWindow() override;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;

 protected:
  ce::BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override;
  void OnTimer(ce::UINT_PTR id) override;

 private:
  int32_t WindowIndex(ce::WPARAM window) const;
  void Pick(int32_t window);
  void DeleteHighlighted();
  void ClearWindows();
  // The thumbnail worker walks the queue: it stops while the queue changes and goes on after.
  void HoldThumbnails();
  void ResumeThumbnails();

  mfc::CWnd* owner_;
  CNowPlayingList* queue_ = nullptr;
  std::unique_ptr<CThumbnailMaker> thumbnails_;
  std::unique_ptr<CSkinImage> icons_;
  std::vector<std::unique_ptr<CWndMediaItem>> windows_;
  std::unique_ptr<CPlayingListGrid> grid_;
  CSkinImageButton buttons_[8];
  CImageSliderCtrl slider_;
  ce::HFONT textFont_{};
};

}  // namespace kinolet
