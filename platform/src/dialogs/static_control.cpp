// Static text (left, centred, right; word-wrapped) and static bitmaps.
#include "ce/dialogs.h"
#include "platform/src/dialogs/dialog_state.h"

namespace ce::dialogs {

namespace {

// Between a framed static's frame and its text: the frame's line and two pixels.
constexpr int kFramedTextMargin = 3;

void Draw(HWND hwnd, HDC dc) {
  const ControlState s = GetControl(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
  const HBRUSH brush = AskColour(hwnd, WM_CTLCOLORSTATIC, dc);
  if ((style & SS_TYPEMASK) == SS_BITMAP) {
    if (s.image) {
      BITMAP bm{};
      GetObject(s.image, sizeof bm, &bm);
      const HDC memory = CreateCompatibleDC(dc);
      const HGDIOBJ old = SelectObject(memory, s.image);
      BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
    }
    return;
  }
  FillRect(dc, &rc, brush);
  // A framed text keeps off its frame.
  if ((style & WS_BORDER) != 0) InflateRect(&rc, -kFramedTextMargin, -1);
  UINT format = DT_WORDBREAK;
  if ((style & SS_TYPEMASK) == SS_CENTER) format |= DT_CENTER;
  if ((style & SS_TYPEMASK) == SS_RIGHT) format |= DT_RIGHT;
  if ((style & SS_CENTERIMAGE) != 0) format = (format & ~DT_WORDBREAK) | DT_VCENTER | DT_SINGLELINE;
  DrawControlText(dc, s, ControlText(hwnd), &rc, format);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps{};
  const HDC dc = BeginPaint(hwnd, &ps);
  Draw(hwnd, dc);
  EndPaint(hwnd, &ps);
  DrawBorder(hwnd);
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_SETTEXT: {
      // A new text is drawn at once, so it shows also while the owner's thread is busy.
      const LRESULT r = ControlDefProc(hwnd, msg, wParam, lParam);
      if (IsWindowVisible(hwnd)) {
        const HDC dc = GetDC(hwnd);
        Draw(hwnd, dc);
        ReleaseDC(hwnd, dc);
        DrawBorder(hwnd);
        ValidateRect(hwnd, nullptr);
      }
      return r;
    }
    case STM_SETIMAGE: {
      if (wParam != IMAGE_BITMAP) return 0;
      ControlState s = GetControl(hwnd);
      const HBITMAP old = s.image;
      s.image = HBITMAP{static_cast<uint32_t>(lParam)};
      PutControl(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(old.value);
    }
    case STM_GETIMAGE:
      return static_cast<LRESULT>(GetControl(hwnd).image.value);
    default:
      return ControlDefProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ce::dialogs
