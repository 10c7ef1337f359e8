// CPostman: the control broker of a window (or composite control). Controls register with
// it; it hands them the window's stylus messages, paints the background under them and
// receives their events.
#pragma once

#include <array>

#include "ce/gdi.h"
#include "ce/types.h"
#include "mfc/cdc.h"
#include "mfc/geometry.h"

class CLumCtl;

inline constexpr int MAX_CONTROL_NUM = 256;

class CPostman {
 public:
  CPostman() = default;
  CPostman(const CPostman&) = default;
  CPostman& operator=(const CPostman&) = default;
  virtual ~CPostman() = default;

  void AddControl(CLumCtl* control);
  void StopBroadcaseMessage() { m_bStopMsg = true; }
  void StopBroadcaseControlEvent() { m_bStopEvent = true; }
  void SetBackgroundImg(const char16_t* name);
  int GetbackgroundImgIdx() const { return m_nBkImg; }
  // dst and src given: that part of the background (src from the item's own top-left corner,
  // which is the window's for a full-window background, and clipped to the item); either
  // null: the whole background at (0, 0). A background named but not in the image table is
  // painted plain (dst, or all the DC shows).
  void PaintBackground(ce::HDC dc, const mfc::CRect* dst, const mfc::CRect* src);
  // Called by each control while it paints, after its face and before its text.
  virtual void PaintCtlContent(mfc::CDC*, mfc::CRect*, CLumCtl*) {}
  virtual void OnControlEvent(CLumCtl* control, ce::UINT code) = 0;

  // Button-down, button-up and (between them) pointer moves reach the controls in order.
  void BroadcaseMessage(ce::UINT message, ce::UINT wParam, ce::LPARAM lParam);
  // Repaints every registered control.
  void OnControlPaint();

  std::array<CLumCtl*, MAX_CONTROL_NUM> m_ctlList{};
  int m_nCtlCount = 0;
  int m_nBkImg = -1;
  bool m_bBkNamed = false;
  static constexpr ce::COLORREF kPlainBackground = 0x00281E1A;  // RGB(26, 30, 40)
  bool m_bStopMsg = false;
  bool m_bStopEvent = false;
};
