// The skin-control kit: controls without child windows, drawn through an off-screen bitmap of
// their own size onto their parent window, fed with the pen messages their panel passes on.
// Shared by the photo album and the audio player.
#pragma once

#include <cstdint>

#include "ce/gdi.h"
#include "media/pictarn/lists/item_array.h"
#include "mfc/cdc.h"
#include "mfc/cwnd.h"

namespace media {

class CSkinPanel;

class CSkinControl {
 public:
  CSkinControl() = default;
  // Leaves its panel when it has one.
  virtual ~CSkinControl();
  CSkinControl(const CSkinControl&) = delete;
  CSkinControl& operator=(const CSkinControl&) = delete;

  virtual void OnLButtonUp(ce::POINT*) {}
  virtual void OnLButtonDown(ce::POINT*) {}
  virtual void OnMouseMove(ce::POINT*) {}
  // Draws the face into a DC whose origin is the control's top-left corner.
  virtual void Draw(mfc::CDC* dc) = 0;

  // WM_MOUSEMOVE, WM_LBUTTONDOWN and WM_LBUTTONUP reach the three handlers; the point is the
  // low and high 16 bits of lParam, both unsigned.
  void OnMouseMessage(ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam);
  // Draws now into the parent window's client area; fill null: the captured background shows.
  void Redraw(const ce::COLORREF* fill);
  // The same into a DC of the owner (its paint DC or paint bitmap).
  void Paint(mfc::CDC* target, const ce::COLORREF* fill);

  int32_t Width() const { return m_rect.right - m_rect.left; }
  int32_t Height() const { return m_rect.bottom - m_rect.top; }

  CSkinPanel* m_pPanel = nullptr;
  mfc::CWnd* m_pParent = nullptr;
  ce::RECT m_rect{};
  ce::RECT m_hitRect{};
  mfc::CBitmap m_background;
  bool m_captureBackground = true;
  bool m_showFace = true;

 private:
  void DrawBackground(mfc::CDC* target, mfc::CDC* memory);
};

// The owner side: the controls of one dialog, the dispatch of pen messages and the
// notifications that come back. The panel does not own its controls.
class CSkinPanel {
 public:
  CSkinPanel() : m_controls(4) {}
  virtual ~CSkinPanel();
  CSkinPanel(const CSkinPanel&) = delete;
  CSkinPanel& operator=(const CSkinPanel&) = delete;

  virtual void OnSkinControlDown(CSkinControl*) {}
  virtual void OnSkinControlRelease(CSkinControl*) {}
  virtual void OnSkinControlClick(CSkinControl*) {}
  virtual void OnSkinControlNotify(CSkinControl*) {}

  // Appends the control and returns its index; a null control is ignored (-1).
  int32_t AddControl(CSkinControl* control);
  void RemoveControl(CSkinControl* control);
  // Every control in list order gets the message; a control removed meanwhile is skipped.
  void DispatchMouse(ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam);

  CItemArray m_controls;
};

}  // namespace media
