/*
 * Draws a two-column table inside a hooked static control. Create makes the control and installs
 * the hook, after which HookProc takes over painting and passes other messages on. SetColumns and
 * AddRow store the texts and request a repaint, so Paint can redraw everything from the stored
 * state.
 */
#include "media/kinolet/screens/property_table.h"

#include "ce/gdi.h"
#include "ce/windows.h"

namespace kinolet {

// Unhooks while the rows and this class's HookProc still exist; once this destructor ends, virtual
// calls no longer reach them.
CPropertyTable::~CPropertyTable() { Unhook(); }

bool CPropertyTable::Create(const ce::RECT& rect, mfc::CWnd* parent, ce::UINT id) {
  if (!mfc::CStatic::Create(u"", ce::WS_CHILD, rect, parent, id)) return false;
  return Hook(m_hWnd);
}

void CPropertyTable::SetColumns(std::u16string first, int32_t firstWidth, std::u16string second, int32_t secondWidth) {
  rows_.clear();
  headers_[0] = std::move(first);
  headers_[1] = std::move(second);
  widths_[0] = firstWidth;
  widths_[1] = secondWidth;
  // Without a window the data is simply stored, and the first paint shows it.
  if (m_hWnd) Invalidate(ce::TRUE);
}

void CPropertyTable::AddRow(std::u16string label, std::u16string value) {
  rows_.emplace_back(std::move(label), std::move(value));
  if (m_hWnd) Invalidate(ce::TRUE);
}

ce::LRESULT CPropertyTable::HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  if (msg == ce::WM_PAINT) {
    Paint();
    return 0;
  }
  // Reports the background as erased, because Paint fills the whole client area itself; erasing
  // first would add flicker.
  if (msg == ce::WM_ERASEBKGND) return 1;
  return CallControl(msg, wParam, lParam);
}

void CPropertyTable::Paint() {
  ce::PAINTSTRUCT ps{};
  const ce::HDC dc = ce::BeginPaint(m_hWnd, &ps);
  ce::RECT rc{};
  GetClientRect(&rc);
  const ce::HBRUSH white = ce::CreateSolidBrush(ce::RGB(255, 255, 255));
  ce::FillRect(dc, &rc, white);
  ce::DeleteObject(white);
  ce::RECT header{0, 0, rc.right, kRowHeight};
  const ce::HBRUSH grey = ce::CreateSolidBrush(ce::RGB(220, 220, 220));
  ce::FillRect(dc, &header, grey);
  ce::DeleteObject(grey);
  // With no font set, the device context's own font stays selected.
  const ce::HGDIOBJ oldFont = font_ ? ce::SelectObject(dc, font_) : ce::HGDIOBJ{};
  ce::SetBkMode(dc, ce::TRANSPARENT);
  ce::SetTextColor(dc, ce::RGB(0, 0, 0));
  const ce::HPEN pen = ce::CreatePen(ce::PS_SOLID, 1, ce::RGB(160, 160, 160));
  const ce::HGDIOBJ oldPen = ce::SelectObject(dc, pen);
  auto cell = [&](const std::u16string& text, int32_t x, int32_t width, int32_t y) {
    // Insets the text from the grid lines: a column at 100 with width 192 draws from 104 to 290.
    ce::RECT r{x + 4, y, x + width - 2, y + kRowHeight};
    ce::DrawText(dc, text.c_str(), -1, &r, ce::DT_LEFT | ce::DT_VCENTER | ce::DT_SINGLELINE);
  };
  cell(headers_[0], 0, widths_[0], 0);
  cell(headers_[1], widths_[0], widths_[1], 0);
  int32_t y = kRowHeight;
  for (const auto& [label, value] : rows_) {
    cell(label, 0, widths_[0], y);
    cell(value, widths_[0], widths_[1], y);
    y += kRowHeight;
  }
  // y is now the bottom of the last row. Four rows give 110, so lines fall at 22, 44, 66, 88 and
  // 110, as far as the client area reaches.
  for (int32_t line = kRowHeight; line <= y && line < rc.bottom; line += kRowHeight) {
    ce::MoveToEx(dc, 0, line, nullptr);
    ce::LineTo(dc, rc.right, line);
  }
  ce::MoveToEx(dc, widths_[0], 0, nullptr);
  ce::LineTo(dc, widths_[0], std::min<int32_t>(y, rc.bottom));
  // The pen has to be deselected before it is deleted.
  ce::SelectObject(dc, oldPen);
  ce::DeleteObject(pen);
  if (font_) ce::SelectObject(dc, oldFont);
  ce::EndPaint(m_hWnd, &ps);
}

}  // namespace kinolet
