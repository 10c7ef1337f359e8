// The list box "ListBox": lines of text (kept in order with LBS_SORT), one selected at most,
// picked by a tap or the arrow keys, scrolled by its scroll bar (WS_VSCROLL). The same window
// serves as the open list of a combo box, which it tells of the choice.
#include <algorithm>
#include <string>

#include "ce/dialogs.h"
#include "platform/src/dialogs/control_items.h"
#include "platform/src/dialogs/dialog_state.h"
#include "platform/src/dialogs/scroll_bar.h"

namespace ce::dialogs {

namespace {

constexpr LONG kBorder = 1;

LONG ItemHeight(HWND hwnd) {
  const HDC dc = GetDC(hwnd);
  const HFONT font = GetControl(hwnd).font;
  // Text metrics describe the font selected in the DC, so the list's own font has to go in first.
  const HGDIOBJ old = font ? SelectObject(dc, font) : HGDIOBJ{};
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  // Two pixels are added to the font's height, so 16 gives rows of 18. The minimum of 1 matters
  // because LayOut and ItemAt divide by it.
  return std::max<LONG>(1, tm.tmHeight + 2);
}

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

// Where the rows and the scroll bar lie for the state's items.
struct Layout {
  // Computed anew from the state, style and client size at each use. A copy is out of date once
  // items, font, size or the first row change.
  RECT inner{};  // inside the border
  RECT rows{};   // the rows' area (left of the scroll bar)
  LONG height = 1;
  int32_t shown = 1;  // whole rows that fit
  bool hasBar = false;
  ScrollBar bar;
};

Layout LayOut(HWND hwnd, const ControlState& s) {
  Layout l;
  RECT rc;
  GetClientRect(hwnd, &rc);
  l.inner = RECT{rc.left + kBorder, rc.top + kBorder, rc.right - kBorder, rc.bottom - kBorder};
  l.height = ItemHeight(hwnd);
  // Whole rows only: an inner height of 100 with rows of 18 gives 5. At least 1 is reported, so
  // paging still moves in a very low window.
  l.shown = std::max<int32_t>(1, static_cast<int32_t>((l.inner.bottom - l.inner.top) / l.height));
  const auto count = static_cast<int32_t>(s.items.size());
  l.hasBar = (Style(hwnd) & WS_VSCROLL) != 0 && count > l.shown;
  l.rows = l.inner;
  if (l.hasBar) {
    // The bar's width comes off the rows' right side; the max keeps the area from turning inside
    // out in a narrow window. Without a bar, l.bar keeps its defaults, so test hasBar before using
    // it.
    l.rows.right = std::max(l.inner.left, l.inner.right - GetSystemMetrics(SM_CXVSCROLL));
    l.bar = LayOutScrollBar(RECT{l.rows.right, l.inner.top, l.inner.right, l.inner.bottom}, count, l.shown, s.top);
  }
  return l;
}

int32_t MaxTop(const ControlState& s, const Layout& l) {
  // The last first row that still fills the list: 12 items with 5 shown give 7, and 3 items give
  // 0.
  return std::max<int32_t>(0, static_cast<int32_t>(s.items.size()) - l.shown);
}

// Moves the first row shown; true when it changed.
bool ScrollTo(HWND hwnd, int32_t top) {
  ControlState s = GetControl(hwnd);
  // Clamping here lets callers pass positions beyond either end, such as s.top - 1 at the top.
  const int32_t clamped = std::clamp(top, 0, MaxTop(s, LayOut(hwnd, s)));
  if (clamped == s.top) return false;
  s.top = clamped;
  PutControl(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

void ScrollIntoView(HWND hwnd, int32_t index) {
  const ControlState s = GetControl(hwnd);
  if (index < 0) return;
  const Layout l = LayOut(hwnd, s);
  // An item above the view becomes the first row, one below it the last whole row. With top 2 and
  // 5 shown, rows 2 to 6 are in view and index 9 moves top to 5.
  if (index < s.top) {
    ScrollTo(hwnd, index);
  } else if (index >= s.top + l.shown) {
    ScrollTo(hwnd, index - l.shown + 1);
  }
}

void NotifySelChange(HWND hwnd) {
  const HWND parent = GetParent(hwnd);
  // A combo's open list does not notify its parent window; the combo box learns of the choice
  // through FinishDropped.
  if (!parent || (Style(hwnd) & LBS_NOTIFY) == 0 || GetControl(hwnd).combo) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), LBN_SELCHANGE), static_cast<LPARAM>(hwnd.value));
}

bool Select(HWND hwnd, int32_t index) {
  ControlState s = GetControl(hwnd);
  // The index is not checked here, so callers pass a valid one or -1. The result says whether the
  // selection changed, which callers use to notify once per change.
  if (s.selected == index) return false;
  s.selected = index;
  PutControl(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

// The item under a client point of the rows' area, or -1.
int32_t ItemAt(const ControlState& s, const Layout& l, POINT pt) {
  if (!PtInRect(&l.rows, pt)) return -1;
  // With top 3, rows starting at 1 and a height of 18, y = 40 gives 3 + 39 / 18 = 5. A partly
  // visible last row counts, and the blank space below the items gives -1.
  const int64_t index = s.top + (pt.y - l.rows.top) / l.height;
  return index < static_cast<int64_t>(s.items.size()) ? static_cast<int32_t>(index) : -1;
}

void ScrollBy(HWND hwnd, WORD code, int32_t thumbTop) {
  // Serves both WM_VSCROLL and presses on the drawn bar. `thumbTop` is read for the two thumb
  // codes alone; ScrollTo limits the result in each case.
  const ControlState s = GetControl(hwnd);
  const Layout l = LayOut(hwnd, s);
  switch (code) {
    case SB_LINEUP:
      ScrollTo(hwnd, s.top - 1);
      break;
    case SB_LINEDOWN:
      ScrollTo(hwnd, s.top + 1);
      break;
    case SB_PAGEUP:
      ScrollTo(hwnd, s.top - l.shown);
      break;
    case SB_PAGEDOWN:
      ScrollTo(hwnd, s.top + l.shown);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      ScrollTo(hwnd, thumbTop);
      break;
    case SB_TOP:
      ScrollTo(hwnd, 0);
      break;
    case SB_BOTTOM:
      ScrollTo(hwnd, MaxTop(s, l));
      break;
    default:
      break;
  }
}

// A press on the scroll bar; true when the point was on it.
bool PressScrollBar(HWND hwnd, POINT pt) {
  ControlState s = GetControl(hwnd);
  const Layout l = LayOut(hwnd, s);
  if (!l.hasBar) return false;
  switch (HitScrollBar(l.bar, pt)) {
    case ScrollPart::None:
      // A point on the bar that hits none of its parts still counts as taken, so the press does
      // not reach the rows.
      return PtInRect(&l.bar.bar, pt) != FALSE;
    case ScrollPart::LineUp:
      ScrollBy(hwnd, SB_LINEUP, 0);
      break;
    case ScrollPart::LineDown:
      ScrollBy(hwnd, SB_LINEDOWN, 0);
      break;
    case ScrollPart::PageUp:
      ScrollBy(hwnd, SB_PAGEUP, 0);
      break;
    case ScrollPart::PageDown:
      ScrollBy(hwnd, SB_PAGEDOWN, 0);
      break;
    case ScrollPart::Thumb:
      // Remembers where within the thumb it was taken: a press at 37 on a thumb starting at 30
      // stores 7.
      s.thumbGrab = pt.y - l.bar.thumb.top;
      PutControl(hwnd, s);
      break;
  }
  return true;
}

void DragThumb(HWND hwnd, POINT pt) {
  const ControlState s = GetControl(hwnd);
  const Layout l = LayOut(hwnd, s);
  // Taking off the grab offset keeps the thumb from jumping to the stylus: with 7 stored, y = 50
  // asks for a thumb top of 43. The bar is checked again because items may have gone during the
  // drag.
  if (l.hasBar) ScrollTo(hwnd, TopForThumb(l.bar, pt.y - s.thumbGrab));
}

// Tells the combo box of the choice (-1: none); the list is gone on return.
void FinishDropped(HWND hwnd, int32_t chosen) {
  // The combo box handles this before SendMessage returns, so callers store their state beforehand
  // and leave the window alone afterwards.
  const HWND combo = GetControl(hwnd).combo;
  SendMessage(combo, kComboListDone, static_cast<WPARAM>(static_cast<intptr_t>(chosen)),
              static_cast<LPARAM>(hwnd.value));
}

void OnDown(HWND hwnd, POINT pt) {
  ControlState s = GetControl(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (s.combo && !PtInRect(&rc, pt)) {
    FinishDropped(hwnd, -1);  // a tap outside the open list closes it
    return;
  }
  // An open combo list does not take the focus when tapped.
  if (!s.combo) SetFocus(hwnd);
  // The scroll bar is tried before the rows, so a press on it leaves the selection alone.
  if (PressScrollBar(hwnd, pt)) return;
  const Layout l = LayOut(hwnd, s);
  const int32_t index = ItemAt(s, l, pt);
  if (s.combo) {
    s.tracking = true;
    // Must come before Select, which reads the state anew; in the other order this older copy
    // would overwrite the new selection.
    PutControl(hwnd, s);
    if (index >= 0) Select(hwnd, index);
    return;
  }
  if (index >= 0 && Select(hwnd, index)) {
    // Paints the new selection before the parent's handler runs, as that may take long.
    UpdateWindow(hwnd);
    NotifySelChange(hwnd);
  }
}

void OnMove(HWND hwnd, POINT pt) {
  const ControlState s = GetControl(hwnd);
  // A held thumb goes first, so dragging it across the rows selects nothing.
  if (s.thumbGrab >= 0) {
    DragThumb(hwnd, pt);
  } else if (s.combo && s.tracking) {
    const int32_t index = ItemAt(s, LayOut(hwnd, s), pt);
    // Moving off the items keeps the last one highlighted.
    if (index >= 0) Select(hwnd, index);
  }
}

void OnUp(HWND hwnd, POINT pt) {
  ControlState s = GetControl(hwnd);
  // Releasing the thumb ends the drag and is not taken as a choice.
  if (s.thumbGrab >= 0) {
    s.thumbGrab = -1;
    PutControl(hwnd, s);
    return;
  }
  // A release counts only after a press inside this list, so the release of a tap made elsewhere
  // does not choose an item.
  if (!s.combo || !s.tracking) return;
  s.tracking = false;
  PutControl(hwnd, s);
  const int32_t index = ItemAt(s, LayOut(hwnd, s), pt);
  // A release away from the items leaves the list open with tracking ended.
  if (index >= 0) FinishDropped(hwnd, index);
}

void OnKey(HWND hwnd, WPARAM vk) {
  const ControlState s = GetControl(hwnd);
  const auto count = static_cast<int32_t>(s.items.size());
  if (count == 0) return;
  const int32_t page = LayOut(hwnd, s).shown;
  const int32_t at = s.selected;
  int32_t to = at;
  switch (vk) {
    case VK_UP:
      // With nothing selected, Up starts at item 0, and so does Down, through -1 + 1. Page Down
      // with 5 rows goes to -1 + 5 = 4.
      to = at < 0 ? 0 : at - 1;
      break;
    case VK_DOWN:
      to = at + 1;
      break;
    case VK_PRIOR:
      to = at < 0 ? 0 : at - page;
      break;
    case VK_NEXT:
      to = at + page;
      break;
    case VK_HOME:
      to = 0;
      break;
    case VK_END:
      to = count - 1;
      break;
    case VK_RETURN:
      // Return reports the highlighted item, or -1 when there is none, which the combo box takes
      // as no choice.
      if (s.combo) FinishDropped(hwnd, at);
      return;
    case VK_ESCAPE:
      if (s.combo) FinishDropped(hwnd, -1);
      return;
    default:
      return;
  }
  // At either end the clamp gives back the current index, so Select returns false and no
  // notification is sent.
  to = std::clamp(to, 0, count - 1);
  ScrollIntoView(hwnd, to);
  if (Select(hwnd, to)) NotifySelChange(hwnd);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps{};
  const HDC dc = BeginPaint(hwnd, &ps);
  const ControlState s = GetControl(hwnd);
  const Layout l = LayOut(hwnd, s);
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, HBRUSH{GetStockObject(BLACK_BRUSH)});
  // For an open list the combo box stands in as the control, so the combo's parent is the one
  // asked for colours.
  const HBRUSH answer = AskColour(s.combo ? s.combo : hwnd, WM_CTLCOLORLISTBOX, dc);
  FillRect(dc, &l.rows, answer == FaceBrush() ? HBRUSH{GetStockObject(WHITE_BRUSH)} : answer);
  SetBkMode(dc, TRANSPARENT);
  const HGDIOBJ oldFont = s.font ? SelectObject(dc, s.font) : HGDIOBJ{};
  // Kept after AskColour, as the parent may have set it; a selected row changes the DC's colour to
  // white and the next row needs this one back.
  const COLORREF text = GetTextColor(dc);
  // A row cut by the bottom edge shows its upper part.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, l.rows.left, l.rows.top, l.rows.right, l.rows.bottom);
  for (int32_t i = s.top; i < static_cast<int32_t>(s.items.size()); ++i) {
    RECT row{l.rows.left, l.rows.top + (i - s.top) * l.height, l.rows.right, 0};
    // Rows starting below the area are not drawn, so the work depends on the window's height and
    // not on the item count.
    if (row.top >= l.rows.bottom) break;
    row.bottom = row.top + l.height;
    const bool selected = i == s.selected;
    if (selected) FillRect(dc, &row, HBRUSH{GetStockObject(BLACK_BRUSH)});
    SetTextColor(dc, selected ? 0x00FFFFFF : text);
    RECT textRect{row.left + 2, row.top, row.right, row.bottom};
    const std::u16string& item = s.items[static_cast<size_t>(i)];
    DrawText(dc, item.c_str(), static_cast<int>(item.size()), &textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  // The clip to the rows must be lifted before the scroll bar is painted, since the bar lies
  // outside it.
  RestoreDC(dc, saved);
  if (oldFont) SelectObject(dc, oldFont);
  if (l.hasBar) PaintScrollBar(dc, l.bar);
  EndPaint(hwnd, &ps);
}

// These macros keep the sign, so a point left of or above the window, possible while the mouse is
// captured, stays negative and misses the rows.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      OnDown(hwnd, PointOf(lParam));
      return 0;
    case WM_MOUSEMOVE:
      OnMove(hwnd, PointOf(lParam));
      return 0;
    case WM_LBUTTONUP:
      OnUp(hwnd, PointOf(lParam));
      return 0;
    case WM_KEYDOWN:
      OnKey(hwnd, wParam);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_VSCROLL:
      ScrollBy(hwnd, LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam)));
      return 0;
    case LB_ADDSTRING: {
      ControlState s = GetControl(hwnd);
      const size_t at = AddItem(s, reinterpret_cast<const char16_t*>(lParam), (Style(hwnd) & LBS_SORT) != 0);
      PutControl(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(at);
    }
    case LB_INSERTSTRING: {
      ControlState s = GetControl(hwnd);
      const auto at = InsertItem(s, wParam, reinterpret_cast<const char16_t*>(lParam));
      // Returning before PutControl leaves the stored state as it was.
      if (!at) return LB_ERR;
      PutControl(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(*at);
    }
    case LB_DELETESTRING: {
      ControlState s = GetControl(hwnd);
      if (!DeleteItem(s, wParam)) return LB_ERR;
      // Fewer items can lower the last possible first row: with 12 items, 5 shown and top 7, a
      // deletion brings top to 6. The clamp works on the local copy, before it is stored.
      s.top = std::clamp(s.top, 0, MaxTop(s, LayOut(hwnd, s)));
      PutControl(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(s.items.size());
    }
    case LB_RESETCONTENT: {
      ControlState s = GetControl(hwnd);
      s.items.clear();
      s.selected = -1;
      s.top = 0;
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
      const bool valid = ItemInRange(s, wParam);
      // The result is not used: a selection made by the program sends no LBN_SELCHANGE.
      Select(hwnd, valid ? static_cast<int32_t>(wParam) : -1);
      if (valid) ScrollIntoView(hwnd, static_cast<int32_t>(wParam));
      return valid ? static_cast<LRESULT>(wParam) : LB_ERR;
    }
    case LB_GETTOPINDEX:
      return GetControl(hwnd).top;
    case LB_SETTOPINDEX: {
      const ControlState s = GetControl(hwnd);
      if (!ItemInRange(s, wParam)) return LB_ERR;
      // A valid index near the end may not become the first row: with 12 items and 5 shown, index
      // 10 gives top 7.
      ScrollTo(hwnd, static_cast<int32_t>(wParam));
      return 0;
    }
    case LB_GETTEXTLEN: {
      const auto n = ItemTextLength(GetControl(hwnd), wParam);
      return n ? static_cast<LRESULT>(*n) : LB_ERR;
    }
    case LB_GETTEXT: {
      const auto n = CopyItemText(GetControl(hwnd), wParam, lParam);
      return n ? static_cast<LRESULT>(*n) : LB_ERR;
    }
    case LB_GETITEMHEIGHT:
      return ItemHeight(hwnd);
    case WM_CAPTURECHANGED: {
      // An open list that lost the stylus to another window closes.
      const ControlState s = GetControl(hwnd);
      // lParam names the window that gains the capture; the list stays open when that is itself.
      if (s.combo && HWND{static_cast<uint32_t>(lParam)} != hwnd) FinishDropped(hwnd, -1);
      return 0;
    }
    default:
      return ControlDefProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ce::dialogs
