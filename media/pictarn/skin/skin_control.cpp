/*
 * Draws controls off screen and copies them to their parent in one blit, and passes pen messages
 * from a panel to its controls. Redraw opens a client DC and calls Paint, which fills a bitmap
 * with a colour or the saved background, lets the derived class draw its face on top and copies
 * the result to m_rect. Panel and control point at each other, so each destructor undoes the link
 * from its side.
 */
#include "media/pictarn/skin/skin_control.h"

#include "ce/windows.h"

namespace media {

CSkinControl::~CSkinControl() {
  if (m_pPanel != nullptr) m_pPanel->RemoveControl(this);
}

void CSkinControl::OnMouseMessage(ce::UINT message, ce::WPARAM, ce::LPARAM lParam) {
  const auto bits = static_cast<uint32_t>(lParam);
  // An lParam of 0x00500046 gives x = 0x46 = 70 and y = 0x50 = 80. As both halves are unsigned, a
  // coordinate of -1 arrives as 65535.
  ce::POINT point{static_cast<ce::LONG>(bits & 0xFFFFu), static_cast<ce::LONG>((bits >> 16) & 0xFFFFu)};
  switch (message) {
    case ce::WM_MOUSEMOVE:
      OnMouseMove(&point);
      break;
    case ce::WM_LBUTTONDOWN:
      OnLButtonDown(&point);
      break;
    case ce::WM_LBUTTONUP:
      OnLButtonUp(&point);
      break;
    default:
      break;
  }
}

void CSkinControl::Redraw(const ce::COLORREF* fill) {
  // A control that has no parent window yet keeps its state changes and draws nothing.
  if (m_pParent == nullptr || !m_pParent->GetSafeHwnd()) return;
  mfc::CClientDC dc(m_pParent);
  Paint(&dc, fill);
}

void CSkinControl::Paint(mfc::CDC* target, const ce::COLORREF* fill) {
  const int32_t w = Width();
  const int32_t h = Height();
  if (target == nullptr || w <= 0 || h <= 0) return;
  mfc::CBitmap face;
  if (!face.CreateBitmap(w, h, 1, 24, nullptr)) return;
  mfc::CDC memory;
  if (!memory.CreateCompatibleDC(target)) return;
  const ce::HGDIOBJ old = memory.SelectObject(&face);
  if (fill != nullptr) {
    memory.FillSolidRect(0, 0, w, h, *fill);
  } else {
    DrawBackground(target, &memory);
  }
  // With m_showFace off just the background is copied, which wipes the control from the window.
  if (m_showFace) Draw(&memory);
  target->BitBlt(m_rect.left, m_rect.top, w, h, &memory, 0, 0, ce::SRCCOPY);
  memory.SelectObject(old);
}

void CSkinControl::DrawBackground(mfc::CDC* target, mfc::CDC* memory) {
  const int32_t w = Width();
  const int32_t h = Height();
  mfc::CDC temporary;
  if (!temporary.CreateCompatibleDC(target)) return;
  ce::HGDIOBJ old{};
  // The first draw without a fill colour saves what the target shows under the control, and later
  // draws reuse it. The target must therefore not show the control's own face at that moment.
  // Setting m_captureBackground again takes a fresh copy.
  if (m_captureBackground) {
    m_captureBackground = false;
    m_background.DeleteObject();
    if (!m_background.CreateBitmap(w, h, 1, 24, nullptr)) return;
    old = temporary.SelectObject(&m_background);
    temporary.BitBlt(0, 0, w, h, target, m_rect.left, m_rect.top, ce::SRCCOPY);
  } else {
    if (!m_background.GetSafeHandle()) return;
    old = temporary.SelectObject(&m_background);
  }
  memory->BitBlt(0, 0, w, h, &temporary, 0, 0, ce::SRCCOPY);
  // m_background has to leave the temporary DC so that the next draw can select it into another
  // one.
  temporary.SelectObject(old);
}

CSkinPanel::~CSkinPanel() {
  // Controls that outlive the panel must not reach back into it.
  for (int32_t i = 0; i < m_controls.count(); ++i) {
    static_cast<CSkinControl*>(m_controls.GetAt(i))->m_pPanel = nullptr;
  }
}

int32_t CSkinPanel::AddControl(CSkinControl* control) {
  if (control == nullptr) return -1;
  return m_controls.Add(control);
}

void CSkinPanel::RemoveControl(CSkinControl* control) {
  const int32_t index = m_controls.Find(control);
  if (index >= 0) m_controls.RemoveAt(index);
}

void CSkinPanel::DispatchMouse(ce::UINT message, ce::WPARAM wParam, ce::LPARAM lParam) {
  // The count is taken once, so the loop does not grow when a handler adds controls; the null
  // check covers positions that no longer hold one.
  const int32_t count = m_controls.count();
  for (int32_t i = 0; i < count; ++i) {
    auto* control = static_cast<CSkinControl*>(m_controls.GetAt(i));
    if (control != nullptr) control->OnMouseMessage(message, wParam, lParam);
  }
}

}  // namespace media
