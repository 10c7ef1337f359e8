// CWndPhotoItem: one thumbnail of the photo viewer's strip. Shows the item's thumbnail, or the
// default picture, stretched over a grey ground; a yellow outline when selected. A tap sends
// 1184 and a double tap 1185 to the owning screen with the window as wParam.
#pragma once

#include <cstdint>

#include "media/kinolet/library/media_item.h"
#include "media/kinolet/skin/control_hook.h"
#include "media/kinolet/skin/skin_image.h"
#include "mfc/controls.h"

namespace kinolet {

class CWndPhotoItem : public mfc::CStatic, private CControlHook {
 public:
  static constexpr ce::UINT kItemClick = 1184;
  static constexpr ce::UINT kItemDoubleClick = 1185;
  static constexpr ce::UINT kControlId = 1001;

  CWndPhotoItem(mfc::CWnd* owner, const CSkinImage* defaultPicture);
  ~CWndPhotoItem() override;

  bool Create(const ce::RECT& rect, mfc::CWnd* parent);
  void SetMediaItem(CMediaItem* item);
  CMediaItem* GetMediaItem() const { return item_; }
  void SetSelected(bool selected);
  bool IsSelected() const { return selected_; }

 private:
  ce::LRESULT HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  void Paint();

  mfc::CWnd* owner_;
  const CSkinImage* defaultPicture_;
  CMediaItem* item_ = nullptr;
  bool selected_ = false;
  ce::HPEN pen_{};
};

}  // namespace kinolet
