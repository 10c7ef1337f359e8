// The combo box "combobox": a drop-down list. The closed box shows the selected item and an
// arrow; its list opens as a top-most list box below it that holds the stylus until it closes.
#include <algorithm>
#include <string>

#include "ce/dialogs.h"
#include "platform/src/dialogs/control_items.h"
#include "platform/src/dialogs/dialog_state.h"

namespace ce::dialogs {

namespace {

// Runs a drop-down list as two windows: the closed box and a popup list box that exists only while
// open. Open gives the popup a copy of the items and keeps its handle in dropped; kComboListDone
// brings the picked index back, and Close destroys the popup, selects the item and notifies the
// parent. State is read with GetControl into a local copy and takes effect only through
// PutControl, so a copy must not be written back after a call that stored a newer one.
void Notify(HWND hwnd, WORD code) {
  const HWND parent = GetParent(hwnd);
  if (parent) SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), static_cast<LPARAM>(hwnd.value));
}

// The window text follows the selected item.
void ShowSelection(HWND hwnd, const ControlState& s) {
  const std::u16string text = s.selected >= 0 ? s.items[static_cast<size_t>(s.selected)] : u"";
  // Goes straight to DefWindowProc, since ComboBoxProc refuses WM_SETTEXT and the text would never
  // change.
  DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Returns true only when the selection really changed, which callers use to decide on
// CBN_SELCHANGE. The index is stored unchecked, so it must be -1 or a valid item: ShowSelection
// reads the items with it.
bool Select(HWND hwnd, int32_t index) {
  ControlState s = GetControl(hwnd);
  if (s.selected == index) return false;
  s.selected = index;
  PutControl(hwnd, s);
  ShowSelection(hwnd, s);
  return true;
}

// Text height plus 2 pixels, so a 16-pixel font gives rows of 18. The previous font goes back into
// the dc before it is released.
LONG RowHeight(HWND hwnd, HFONT font) {
  const HDC dc = GetDC(hwnd);
  const HGDIOBJ old = font ? SelectObject(dc, font) : HGDIOBJ{};
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  if (old) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return std::max<LONG>(1, tm.tmHeight + 2);
}

// Does nothing when the list is already open. It sends no notification itself; the WM_LBUTTONDOWN
// case sends CBN_DROPDOWN first.
void Open(HWND hwnd) {
  ControlState s = GetControl(hwnd);
  if (s.dropped) return;
  RECT box;
  GetWindowRect(hwnd, &box);
  const auto count = static_cast<LONG>(s.items.size());
  // An empty combo box still opens with one blank row.
  const LONG rows = std::clamp<LONG>(count, 1, kComboDroppedItems);
  const LONG height = rows * RowHeight(hwnd, s.font) + 2;
  // With a screen of 320, a height of 56 and a box from 280 to 300, 356 is too low, so the list
  // starts at 280 - 56 = 224. When neither side has room it stays below.
  const LONG screen = GetSystemMetrics(SM_CYSCREEN);
  // Below the box, or above it when the screen ends first.
  const LONG top = box.bottom + height <= screen || box.top - height < 0 ? box.bottom : box.top - height;
  const DWORD style = WS_POPUP | (count > rows ? WS_VSCROLL : 0);
  const HWND list = CreateWindowEx(WS_EX_TOPMOST | WS_EX_NOACTIVATE, u"ListBox", u"", style, box.left, top,
                                   box.right - box.left, height, hwnd, nullptr, nullptr, nullptr);
  // dropped is not stored yet, so a failed creation leaves the box closed.
  if (!list) return;
  ControlState l;
  l.font = s.font;
  l.items = s.items;
  l.selected = s.selected;
  // Scrolls so that the selected item is the last visible row: with 10 items, 5 rows and item 7
  // selected, top is 7 - 5 + 1 = 3. No selection (-1) goes negative and is clamped to 0.
  l.top = std::clamp<int32_t>(s.selected - static_cast<int32_t>(rows) + 1, 0, std::max<int32_t>(0, count - rows));
  l.combo = hwnd;
  // The press that opened the list goes on in it: lifting on an item picks it.
  l.tracking = GetKeyState(VK_LBUTTON) < 0;
  // The list needs its items before ShowWindow and UpdateWindow, or its first paint would find
  // none.
  PutControl(list, l);
  s.dropped = list;
  PutControl(hwnd, s);
  InvalidateRect(hwnd, nullptr, TRUE);
  ShowWindow(list, SW_SHOWNA);
  UpdateWindow(list);
  SetCapture(list);
}

// Closes the open list; chosen: the item picked there, or -1. Returns false when none was open.
bool Close(HWND hwnd, int32_t chosen, bool notify) {
  ControlState s = GetControl(hwnd);
  const HWND list = s.dropped;
  if (!list) return false;
  // Cleared and stored before the capture is released and the window destroyed: if either leads
  // back into Close, it finds no open list and returns.
  s.dropped = HWND{};
  PutControl(hwnd, s);
  if (GetCapture() == list) ReleaseCapture();
  DestroyWindow(list);
  InvalidateRect(hwnd, nullptr, TRUE);
  // Picking the item that was already selected is no change, so the parent then gets CBN_CLOSEUP
  // without CBN_SELCHANGE. The latter comes first when both are sent.
  const bool changed = chosen >= 0 && Select(hwnd, chosen);
  UpdateWindow(hwnd);
  if (notify && changed) Notify(hwnd, CBN_SELCHANGE);
  if (notify) Notify(hwnd, CBN_CLOSEUP);
  return true;
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps{};
  const HDC dc = BeginPaint(hwnd, &ps);
  const ControlState s = GetControl(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, HBRUSH{GetStockObject(BLACK_BRUSH)});
  const HBRUSH answer = AskColour(hwnd, WM_CTLCOLORLISTBOX, dc);
  const LONG arrowWidth = std::min<LONG>(GetSystemMetrics(SM_CXVSCROLL), rc.right - rc.left - 2);
  RECT field{rc.left + 1, rc.top + 1, rc.right - 1 - arrowWidth, rc.bottom - 1};
  // The plain face brush counts as no special answer from the parent, and the field is then white.
  FillRect(dc, &field, answer == FaceBrush() ? HBRUSH{GetStockObject(WHITE_BRUSH)} : answer);
  // The arrow button: face colour, a triangle pointing down (up while the list is open).
  RECT button{field.right, rc.top + 1, rc.right - 1, rc.bottom - 1};
  FillRect(dc, &button, FaceBrush());
  const LONG half = std::max<LONG>(1, std::min(button.right - button.left, button.bottom - button.top) / 3);
  const LONG cx = (button.left + button.right) / 2;
  const LONG top = (button.top + button.bottom - half) / 2;
  for (LONG i = 0; i < half; ++i) {
    // Each row is 2 * spread + 1 pixels wide. With half = 4 the closed box draws rows of 7, 5, 3
    // and 1 pixels; the open one draws them in reverse.
    const LONG spread = s.dropped ? i : half - 1 - i;
    const RECT row{cx - spread - 1, top + i, cx + spread, top + i + 1};
    FillRect(dc, &row, HBRUSH{GetStockObject(BLACK_BRUSH)});
  }
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, 0x00808080);
  SetBkMode(dc, TRANSPARENT);
  if (s.selected >= 0) {
    RECT text{field.left + 2, field.top, field.right, field.bottom};
    DrawControlText(dc, s, s.items[static_cast<size_t>(s.selected)], &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      // A press on an open box only closes it. Otherwise CBN_DROPDOWN goes out before Open reads
      // the items, so the parent can still fill them in.
      if (!Close(hwnd, -1, true)) {
        Notify(hwnd, CBN_DROPDOWN);
        Open(hwnd);
      }
      return 0;
    case WM_KEYDOWN: {
      if (wParam != VK_UP && wParam != VK_DOWN) return 0;
      const ControlState s = GetControl(hwnd);
      if (s.dropped || s.items.empty()) return 0;
      const auto last = static_cast<int32_t>(s.items.size()) - 1;
      // With nothing selected, both keys land on item 0. At either end the index stays the same,
      // Select returns false and the parent hears nothing.
      const int32_t to = std::clamp(wParam == VK_UP ? s.selected - 1 : s.selected + 1, 0, last);
      if (Select(hwnd, to)) Notify(hwnd, CBN_SELCHANGE);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case kComboListDone:
      // Answers only the list that is open now; a message from one already closed is ignored.
      if (GetControl(hwnd).dropped == HWND{static_cast<uint32_t>(lParam)}) {
        // The casts bring a -1 in wParam back as a negative index, which Close takes as nothing
        // chosen.
        Close(hwnd, static_cast<int32_t>(static_cast<intptr_t>(wParam)), true);
      }
      return 0;
    case WM_SHOWWINDOW:
      if (wParam == FALSE) Close(hwnd, -1, true);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_ENABLE:
      if (wParam == FALSE) Close(hwnd, -1, true);
      return ControlDefProc(hwnd, msg, wParam, lParam);
    case WM_DESTROY:
      // The box itself is going away, so the list is closed without notifying the parent.
      Close(hwnd, -1, false);
      return 0;
    case CB_SHOWDROPDOWN:
      if (wParam != FALSE) {
        Open(hwnd);
      } else {
        Close(hwnd, -1, true);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return GetControl(hwnd).dropped ? TRUE : FALSE;
    case CB_ADDSTRING: {
      ControlState s = GetControl(hwnd);
      const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
      const size_t at = AddItem(s, reinterpret_cast<const char16_t*>(lParam), (style & CBS_SORT) != 0);
      PutControl(hwnd, s);
      return static_cast<LRESULT>(at);
    }
    case CB_INSERTSTRING: {
      ControlState s = GetControl(hwnd);
      const auto at = InsertItem(s, wParam, reinterpret_cast<const char16_t*>(lParam));
      if (!at) return CB_ERR;
      PutControl(hwnd, s);
      return static_cast<LRESULT>(*at);
    }
    case CB_DELETESTRING: {
      ControlState s = GetControl(hwnd);
      if (!DeleteItem(s, wParam)) return CB_ERR;
      PutControl(hwnd, s);
      // Deleting the selected item clears the selection, so the window text must be refreshed.
      ShowSelection(hwnd, s);
      return static_cast<LRESULT>(s.items.size());
    }
    case CB_RESETCONTENT: {
      Close(hwnd, -1, false);
      // Read after Close, which has stored an empty dropped; an older copy would bring the dead
      // handle back.
      ControlState s = GetControl(hwnd);
      s.items.clear();
      s.selected = -1;
      PutControl(hwnd, s);
      ShowSelection(hwnd, s);
      return 0;
    }
    case CB_GETCOUNT:
      return static_cast<LRESULT>(GetControl(hwnd).items.size());
    case CB_GETCURSEL:
      return GetControl(hwnd).selected < 0 ? CB_ERR : GetControl(hwnd).selected;
    case CB_SETCURSEL: {
      const ControlState s = GetControl(hwnd);
      // An index outside the items, -1 included, clears the selection and returns CB_ERR. No
      // CBN_SELCHANGE is sent for a selection made by message.
      const bool valid = ItemInRange(s, wParam);
      Select(hwnd, valid ? static_cast<int32_t>(wParam) : -1);
      return valid ? static_cast<LRESULT>(wParam) : CB_ERR;
    }
    case CB_GETLBTEXTLEN: {
      const auto n = ItemTextLength(GetControl(hwnd), wParam);
      return n ? static_cast<LRESULT>(*n) : CB_ERR;
    }
    case CB_GETLBTEXT: {
      const auto n = CopyItemText(GetControl(hwnd), wParam, lParam);
      return n ? static_cast<LRESULT>(*n) : CB_ERR;
    }
    case WM_SETTEXT:
      return FALSE;  // a drop-down list shows only its items
    default:
      return ControlDefProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ce::dialogs
