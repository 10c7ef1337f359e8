// Push buttons (plain, default, owner-draw): pressed while the stylus is down over them,
// WM_COMMAND with BN_CLICKED to the parent when it comes up inside.
#include "ce/dialogs.h"
#include "platform/src/dialogs/dialog_state.h"

namespace ce::dialogs {

namespace {

// Runs a push button from stylus and BM_ messages, with the pressed flag in the control's stored
// state as the one thing its parts share. ButtonProc turns input into SetPressed calls, which
// store the flag and repaint at once, and Paint draws from it or hands the drawing to the parent.
// A click is reported to the parent when the stylus lifts while the flag is set, or directly on
// BM_CLICK.
void Notify(HWND hwnd) {
  const HWND parent = GetParent(hwnd);
  if (parent) {
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), BN_CLICKED), static_cast<LPARAM>(hwnd.value));
  }
}

// Returns early when nothing changes, so stylus moves inside the button cause no repaint.
// UpdateWindow paints before returning, so the new look shows before a click is reported.
void SetPressed(HWND hwnd, bool pressed) {
  ControlState s = GetControl(hwnd);
  if (s.pressed == pressed) return;
  s.pressed = pressed;
  PutControl(hwnd, s);
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps{};
  const HDC dc = BeginPaint(hwnd, &ps);
  const ControlState s = GetControl(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
  if ((style & BS_TYPEMASK) == BS_OWNERDRAW) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = (s.pressed ? ODS_SELECTED : 0) | (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
    item.hwndItem = hwnd;
    item.hDC = dc;
    item.rcItem = rc;
    const HWND parent = GetParent(hwnd);
    // item and its dc are valid only during this call, so EndPaint has to come after it.
    if (parent) SendMessage(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    EndPaint(hwnd, &ps);
    return;
  }
  const HBRUSH face = AskColour(hwnd, WM_CTLCOLORBTN, dc);
  const HBRUSH black{GetStockObject(BLACK_BRUSH)};
  FillRect(dc, &rc, black);
  // The frame is what the inner fill leaves black: a 60x20 default button gets an inner rectangle
  // from 2,2 to 58,18.
  const int border = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? 2 : 1;
  RECT inner{rc.left + border, rc.top + border, rc.right - border, rc.bottom - border};
  FillRect(dc, &inner, s.pressed ? black : face);
  SetBkMode(dc, TRANSPARENT);
  const bool enabled = IsWindowEnabled(hwnd);
  // Disabled is tested first, so grey wins over the white text of a pressed button.
  SetTextColor(dc, !enabled ? 0x00808080 : s.pressed ? 0x00FFFFFF : 0x00000000);
  DrawControlText(dc, s, ControlText(hwnd), &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      SetCapture(hwnd);
      SetPressed(hwnd, true);
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == hwnd) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        // Capture also delivers points outside the button, hence the signed coordinates. Sliding
        // off lifts the button, and sliding back presses it again.
        SetPressed(hwnd, PtInRect(&rc, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) != FALSE);
      }
      return 0;
    case WM_LBUTTONUP: {
      // Read first, because SetPressed below and the WM_CAPTURECHANGED case both clear the flag.
      const bool wasPressed = GetControl(hwnd).pressed;
      if (GetCapture() == hwnd) ReleaseCapture();
      SetPressed(hwnd, false);
      if (wasPressed) Notify(hwnd);
      return 0;
    }
    case WM_CAPTURECHANGED:
      SetPressed(hwnd, false);
      return 0;
    case BM_CLICK:
      Notify(hwnd);
      return 0;
    case BM_GETSTATE:
      return GetControl(hwnd).pressed ? BST_PUSHED : 0;
    case BM_SETSTATE:
      SetPressed(hwnd, wParam != 0);
      return 0;
    default:
      return ControlDefProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ce::dialogs
