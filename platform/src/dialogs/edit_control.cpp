// The edit box "Edit": one line of text kept as the window's text, typed at its end.
#include <string>

#include "ce/dialogs.h"
#include "platform/src/dialogs/dialog_state.h"

namespace ce::dialogs {

namespace {

void Notify(HWND hwnd, WORD code) {
  const HWND parent = GetParent(hwnd);
  if (parent) {
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), static_cast<LPARAM>(hwnd.value));
  }
}

void SetText(HWND hwnd, const std::u16string& text) {
  DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  InvalidateRect(hwnd, nullptr, TRUE);
  Notify(hwnd, EN_CHANGE);
}

void OnChar(HWND hwnd, WCHAR ch) {
  std::u16string text = ControlText(hwnd);
  if (ch == VK_BACK) {
    if (text.empty()) return;
    text.pop_back();
  } else if (ch < 0x20) {
    return;  // Enter, Escape and Tab belong to the dialog
  } else if (text.size() >= GetControl(hwnd).textLimit) {
    Notify(hwnd, EN_MAXTEXT);
    return;
  } else {
    text.push_back(static_cast<char16_t>(ch));
  }
  SetText(hwnd, text);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps{};
  const HDC dc = BeginPaint(hwnd, &ps);
  const ControlState s = GetControl(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, HBRUSH{GetStockObject(BLACK_BRUSH)});
  SetBkColor(dc, 0x00FFFFFF);
  const HBRUSH face = AskColour(hwnd, WM_CTLCOLOREDIT, dc);
  RECT inner{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
  // Without an answer from the parent an edit box is white.
  FillRect(dc, &inner, face == FaceBrush() ? HBRUSH{GetStockObject(WHITE_BRUSH)} : face);
  SetBkMode(dc, TRANSPARENT);
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, 0x00808080);
  const std::u16string text = ControlText(hwnd);
  RECT textRect{inner.left + 2, inner.top, inner.right - 2, inner.bottom};
  const bool multiLine = (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & ES_MULTILINE) != 0;
  DrawControlText(dc, s, text, &textRect,
                  multiLine ? DT_LEFT | DT_TOP | DT_WORDBREAK : DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      return 0;
    case WM_SETFOCUS:
      Notify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Notify(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_CHAR:
      OnChar(hwnd, static_cast<WCHAR>(wParam));
      return 0;
    case WM_SETTEXT: {
      // A program's own text is not held to the typing limit.
      const LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      Notify(hwnd, EN_CHANGE);
      return r;
    }
    case EM_LIMITTEXT: {
      ControlState s = GetControl(hwnd);
      s.textLimit = wParam == 0 || wParam > kEditNoLimit ? kEditNoLimit : static_cast<uint32_t>(wParam);
      PutControl(hwnd, s);
      return 0;
    }
    case EM_GETLIMITTEXT:
      return GetControl(hwnd).textLimit;
    default:
      return ControlDefProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ce::dialogs
