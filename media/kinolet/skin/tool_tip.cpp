/*
 * Shows a short text in a pop-up window sized to fit it. Show measures the text, shifts the
 * rectangle back from the owner's right and lower edges, creates the window and shows it; OnPaint
 * then draws the stored text. Both use the same font from Font(), so the measured size matches
 * what is drawn.
 */
#include "media/kinolet/skin/tool_tip.h"

#include "ce/dialogs.h"
#include "ce/gdi.h"

namespace kinolet {

CWndToolTip::~CWndToolTip() {
  // The window goes first, since its painting uses the font.
  if (m_hWnd && ce::IsWindow(m_hWnd)) DestroyWindow();
  if (font_) ce::DeleteObject(font_);
}

ce::HFONT CWndToolTip::Font() {
  // Created on first use and kept until the destructor.
  if (!font_) font_ = ce::CreateFont(12, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, u"System");
  return font_;
}

bool CWndToolTip::Show(ce::HWND owner, int32_t x, int32_t y, const std::u16string& text) {
  text_ = text;
  const ce::HDC screen = ce::GetDC(ce::HWND{});
  const ce::HGDIOBJ old = ce::SelectObject(screen, Font());
  ce::SIZE size{};
  ce::GetTextExtentPoint32(screen, text.c_str(), static_cast<int>(text.size()), &size);
  ce::SelectObject(screen, old);
  ce::ReleaseDC(ce::HWND{}, screen);
  ce::RECT parent{};
  ce::GetWindowRect(owner, &parent);
  ce::RECT rc{parent.left + x, parent.top + y, parent.left + x + size.cx + 10, parent.top + y + size.cy + 4};
  if (rc.right > parent.right) {
    const int32_t dx = rc.right - parent.right;
    rc.left -= dx;
    rc.right -= dx;
  }
  if (rc.bottom > parent.bottom) {
    // With the owner's bottom at 320 and the tip's at 330, dy is 30 and the tip ends at 300, 20
    // pixels above the owner's edge.
    const int32_t dy = rc.bottom - parent.bottom + 20;
    rc.top -= dy;
    rc.bottom -= dy;
  }
  // A pop-up without a parent is placed in screen coordinates, which is what rc holds.
  if (!CreateEx(0, nullptr, text.c_str(), ce::WS_POPUP, rc, nullptr, 0)) {
    ce::MessageBox(owner, text.c_str(), nullptr, ce::MB_OK);
    return false;
  }
  owner_ = owner;
  // Showing it without activation leaves the input focus where it was.
  SetWindowPos(ce::HWND_TOP, 0, 0, 0, 0, ce::SWP_NOMOVE | ce::SWP_NOSIZE | ce::SWP_NOACTIVATE | ce::SWP_SHOWWINDOW);
  return true;
}

ce::BOOL CWndToolTip::OnEraseBkgnd(mfc::CDC* dc) {
  ce::RECT rc{};
  GetClientRect(&rc);
  dc->FillSolidRect(&rc, kBackColour);
  return ce::TRUE;
}

void CWndToolTip::OnPaint() {
  ce::PAINTSTRUCT ps{};
  const ce::HDC dc = ce::BeginPaint(m_hWnd, &ps);
  ce::RECT rc{};
  GetClientRect(&rc);
  const ce::HBRUSH back = ce::CreateSolidBrush(kBackColour);
  ce::FillRect(dc, &rc, back);
  ce::DeleteObject(back);
  const ce::HPEN white = ce::CreatePen(ce::PS_SOLID, 1, 0xFFFFFF);
  const ce::HPEN black = ce::CreatePen(ce::PS_SOLID, 1, 0x000000);
  const ce::HGDIOBJ oldPen = ce::SelectObject(dc, white);
  // One continuous path: white up the left side and along the top, then black down the right side
  // and back along the bottom. LineTo leaves out its end point, so the top right corner is drawn
  // by the black pen.
  ce::MoveToEx(dc, rc.left, rc.bottom - 1, nullptr);
  ce::LineTo(dc, rc.left, rc.top);
  ce::LineTo(dc, rc.right - 1, rc.top);
  ce::SelectObject(dc, black);
  ce::LineTo(dc, rc.right - 1, rc.bottom - 1);
  ce::LineTo(dc, rc.left, rc.bottom - 1);
  ce::SelectObject(dc, oldPen);
  ce::DeleteObject(white);
  ce::DeleteObject(black);
  const ce::HGDIOBJ oldFont = ce::SelectObject(dc, Font());
  ce::SetBkMode(dc, ce::TRANSPARENT);
  ce::SetTextColor(dc, 0);
  ce::DrawText(dc, text_.c_str(), static_cast<int>(text_.size()), &rc,
               ce::DT_CENTER | ce::DT_VCENTER | ce::DT_SINGLELINE);
  ce::SelectObject(dc, oldFont);
  ce::EndPaint(m_hWnd, &ps);
}

}  // namespace kinolet
