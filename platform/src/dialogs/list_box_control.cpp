// The list box "ListBox": unsorted lines of text, one selected at most, picked by a tap.
#include <algorithm>
#include <string>

#include "ce/dialogs.h"
#include "platform/src/dialogs/dialog_state.h"

namespace ce::dialogs {

namespace {

constexpr LONG kBorder = 1;

LONG ItemHeight(HWND hwnd) {
  const HDC dc = GetDC(hwnd);
  const HFONT font = GetControl(hwnd).font;
  const HGDIOBJ old = font ? SelectObject(dc, font) : HGDIOBJ{};
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return std::max<LONG>(1, tm.tmHeight + 2);
}

void NotifySelChange(HWND hwnd) {
  const HWND parent = GetParent(hwnd);
  if (!parent || (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & LBS_NOTIFY) == 0) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), LBN_SELCHANGE), static_cast<LPARAM>(hwnd.value));
}

bool Select(HWND hwnd, int32_t index) {
  ControlState s = GetControl(hwnd);
  if (s.selected == index) return false;
  s.selected = index;
  PutControl(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

void OnTap(HWND hwnd, POINT pt) {
  const ControlState s = GetControl(hwnd);
  if (pt.y < kBorder) return;
  const int64_t index = (pt.y - kBorder) / ItemHeight(hwnd);
  if (index >= static_cast<int64_t>(s.items.size())) return;  // below the last item
  if (Select(hwnd, static_cast<int32_t>(index))) {
    UpdateWindow(hwnd);
    NotifySelChange(hwnd);
  }
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps{};
  const HDC dc = BeginPaint(hwnd, &ps);
  const ControlState s = GetControl(hwnd);
  const LONG height = ItemHeight(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, HBRUSH{GetStockObject(BLACK_BRUSH)});
  const HBRUSH answer = AskColour(hwnd, WM_CTLCOLORLISTBOX, dc);
  RECT inner{rc.left + kBorder, rc.top + kBorder, rc.right - kBorder, rc.bottom - kBorder};
  FillRect(dc, &inner, answer == FaceBrush() ? HBRUSH{GetStockObject(WHITE_BRUSH)} : answer);
  SetBkMode(dc, TRANSPARENT);
  const HGDIOBJ oldFont = s.font ? SelectObject(dc, s.font) : HGDIOBJ{};
  for (size_t i = 0; i < s.items.size(); ++i) {
    RECT row{inner.left, inner.top + static_cast<LONG>(i) * height, inner.right, 0};
    if (row.top >= inner.bottom) break;
    row.bottom = std::min(inner.bottom, row.top + height);
    const bool selected = static_cast<int32_t>(i) == s.selected;
    if (selected) FillRect(dc, &row, HBRUSH{GetStockObject(BLACK_BRUSH)});
    SetTextColor(dc, selected ? 0x00FFFFFF : 0x00000000);
    RECT textRect{row.left + 2, row.top, row.right, row.bottom};
    DrawText(dc, s.items[i].c_str(), static_cast<int>(s.items[i].size()), &textRect,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

bool InRange(const ControlState& s, WPARAM index) { return index < s.items.size(); }

}  // namespace

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      OnTap(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case LB_ADDSTRING: {
      const auto* text = reinterpret_cast<const char16_t*>(lParam);
      ControlState s = GetControl(hwnd);
      s.items.emplace_back(text != nullptr ? text : u"");
      PutControl(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(s.items.size() - 1);
    }
    case LB_INSERTSTRING: {
      const auto* text = reinterpret_cast<const char16_t*>(lParam);
      ControlState s = GetControl(hwnd);
      const auto index = static_cast<intptr_t>(wParam);
      if (index != -1 && (index < 0 || static_cast<size_t>(index) > s.items.size())) return LB_ERR;
      const size_t at = index == -1 ? s.items.size() : static_cast<size_t>(index);
      s.items.emplace(s.items.begin() + static_cast<ptrdiff_t>(at), text != nullptr ? text : u"");
      if (s.selected >= static_cast<int32_t>(at)) ++s.selected;
      PutControl(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(at);
    }
    case LB_DELETESTRING: {
      ControlState s = GetControl(hwnd);
      if (!InRange(s, wParam)) return LB_ERR;
      s.items.erase(s.items.begin() + static_cast<ptrdiff_t>(wParam));
      const auto index = static_cast<int32_t>(wParam);
      if (s.selected == index)
        s.selected = -1;
      else if (s.selected > index)
        --s.selected;
      PutControl(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(s.items.size());
    }
    case LB_RESETCONTENT: {
      ControlState s = GetControl(hwnd);
      s.items.clear();
      s.selected = -1;
      PutControl(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case LB_GETCOUNT:
      return static_cast<LRESULT>(GetControl(hwnd).items.size());
    case LB_GETCURSEL:
      return GetControl(hwnd).selected < 0 ? LB_ERR : GetControl(hwnd).selected;
    case LB_SETCURSEL: {
      // An index outside the items (or -1) clears the selection; only -1 succeeds.
      const ControlState s = GetControl(hwnd);
      const bool valid = InRange(s, wParam);
      Select(hwnd, valid ? static_cast<int32_t>(wParam) : -1);
      return valid ? static_cast<LRESULT>(wParam) : LB_ERR;
    }
    case LB_GETTEXTLEN: {
      const ControlState s = GetControl(hwnd);
      return InRange(s, wParam) ? static_cast<LRESULT>(s.items[wParam].size()) : LB_ERR;
    }
    case LB_GETTEXT: {
      const ControlState s = GetControl(hwnd);
      auto* buffer = reinterpret_cast<char16_t*>(lParam);
      if (!InRange(s, wParam) || buffer == nullptr) return LB_ERR;
      const std::u16string& text = s.items[wParam];
      std::copy(text.begin(), text.end(), buffer);
      buffer[text.size()] = u'\0';
      return static_cast<LRESULT>(text.size());
    }
    case LB_GETITEMHEIGHT:
      return ItemHeight(hwnd);
    default:
      return ControlDefProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ce::dialogs
