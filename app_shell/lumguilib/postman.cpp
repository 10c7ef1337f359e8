#include "app_shell/lumguilib/postman.h"

#include "app_shell/lumguilib/lum_ctl.h"
#include "app_shell/lumguilib/lumgui_process.h"
#include "app_shell/lumguilib/lumgui_tables.h"
#include "ce/dialogs.h"
#include "ce/windows.h"

void CPostman::AddControl(CLumCtl* control) {
  if (m_nCtlCount >= MAX_CONTROL_NUM) {
    ce::MessageBox(nullptr, u"CPostman::AddControl: Too much CLumCtl. Please redefine MAX_CONTROL_NUM\n", nullptr,
                   ce::MB_OK);
    return;
  }
  m_ctlList[static_cast<size_t>(m_nCtlCount++)] = control;
}

void CPostman::SetBackgroundImg(const char16_t* name) {
  m_nBkImg = LumImageNameToIndex(name);
  m_bBkNamed = name != nullptr && name[0] != u'\0';
}

void CPostman::PaintBackground(ce::HDC dc, const mfc::CRect* dst, const mfc::CRect* src) {
  mfc::CRect item;
  if (!LumImageItemRect(m_nBkImg, &item)) {
    if (!m_bBkNamed) return;
    // No picture to paint (the image table could not be read): a plain background, so that
    // nothing behind the page shows through.
    ce::RECT area{};
    if (dst) {
      area = *dst;
    } else if (ce::GetClipBox(dc, &area) == ce::ERROR) {
      area = ce::RECT{0, 0, ce::GetSystemMetrics(ce::SM_CXSCREEN), ce::GetSystemMetrics(ce::SM_CYSCREEN)};
    }
    const ce::HBRUSH plain = ce::CreateSolidBrush(kPlainBackground);
    ce::FillRect(dc, &area, plain);
    ce::DeleteObject(plain);
    return;
  }
  if (dst && src) {
    const int screenWidth = ce::GetSystemMetrics(ce::SM_CXSCREEN);
    if (dst->left > screenWidth || src->left > screenWidth) return;
    // src is where the background lies in the window; the item may be one of several cut from
    // one bitmap, so take that place in the item's own rectangle, and nothing beyond it.
    mfc::CRect from(*src);
    from.OffsetRect(item.left, item.top);
    mfc::CRect clipped;
    if (!clipped.IntersectRect(from, item)) return;
    mfc::CRect to(*dst);
    to.left += clipped.left - from.left;
    to.top += clipped.top - from.top;
    to.right = to.left + clipped.Width();
    to.bottom = to.top + clipped.Height();
    LumImageDraw(dc, m_nBkImg, false, &to, &clipped);
    return;
  }
  LumImageDraw(dc, m_nBkImg, false, nullptr, nullptr);
}

void CPostman::BroadcaseMessage(ce::UINT message, ce::UINT wParam, ce::LPARAM lParam) {
  if (m_bStopMsg) {
    m_bStopMsg = false;
    return;
  }
  LumGuiInput& input = CurrentLumGuiInput();
  if (message == ce::WM_LBUTTONDOWN) {
    input.buttonUp = false;
  } else if (message == ce::WM_LBUTTONUP) {
    input.buttonUp = true;
  } else if (message != ce::WM_MOUSEMOVE || input.buttonUp) {
    return;
  }
  for (int i = 0; i < m_nCtlCount; ++i) {
    m_ctlList[static_cast<size_t>(i)]->MessageIn(message, wParam, lParam);
    if (m_bStopMsg) {
      m_bStopMsg = false;
      return;
    }
  }
}

void CPostman::OnControlPaint() {
  for (int i = 0; i < m_nCtlCount; ++i) m_ctlList[static_cast<size_t>(i)]->OnPaint(nullptr);
}
