// The slider "msctls_trackbar32": a range and a position shown as a thumb on a channel; the
// thumb follows the stylus while it is down.
#include <algorithm>

#include "ce/dialogs.h"
#include "platform/src/dialogs/dialog_state.h"

namespace ce::dialogs {

namespace {

constexpr LONG kThumbHalf = 4;  // the thumb is 2 * kThumbHalf + 1 pixels along the channel

bool IsVertical(HWND hwnd) { return (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & TBS_VERT) != 0; }

// The channel's first and last pixel along the slider's axis.
void Channel(HWND hwnd, LONG* first, LONG* last) {
  // The ends lie kThumbHalf inside the client area, so the thumb is not cut off at either limit. A
  // length of 109 gives pixels 4 to 104; a very short slider gives one pixel, with last equal to
  // first.
  RECT rc;
  GetClientRect(hwnd, &rc);
  const LONG length = IsVertical(hwnd) ? rc.bottom : rc.right;
  *first = kThumbHalf;
  *last = std::max(*first, length - 1 - kThumbHalf);
}

// An inverted range yields low, since std::clamp needs ordered limits.
int32_t Clamp(const ControlState& s, int64_t pos) {
  return static_cast<int32_t>(std::clamp<int64_t>(pos, s.low, std::max(s.low, s.high)));
}

// The thumb's centre pixel, rounded to the nearest. With a channel from 4 to 104 and a range of 0
// to 3, position 1 gives 4 + (100 + 1) / 3 = 37.
LONG PixelOf(HWND hwnd, const ControlState& s) {
  LONG first = 0, last = 0;
  Channel(hwnd, &first, &last);
  const int64_t span = static_cast<int64_t>(s.high) - s.low;
  if (span <= 0) return first;
  return first + static_cast<LONG>((static_cast<int64_t>(last - first) * (s.pos - s.low) + span / 2) / span);
}

// The inverse of PixelOf, also rounded to the nearest: on that channel pixel 54 gives (50 * 3 +
// 50) / 100 = 2. Points beyond the ends count as the ends, which matters while a captured stylus
// is outside the window.
int32_t PosAt(HWND hwnd, const ControlState& s, POINT pt) {
  LONG first = 0, last = 0;
  Channel(hwnd, &first, &last);
  const int64_t along = IsVertical(hwnd) ? pt.y : pt.x;
  const int64_t span = static_cast<int64_t>(s.high) - s.low;
  // Covers both divisors: an empty range has nothing to choose from, and a one-pixel channel has
  // no length.
  if (span <= 0 || last == first) return s.low;
  const int64_t offset = std::clamp<int64_t>(along - first, 0, last - first);
  return Clamp(s, s.low + (offset * span + (last - first) / 2) / (last - first));
}

void Notify(HWND hwnd, WORD code, int32_t pos) {
  const HWND parent = GetParent(hwnd);
  if (!parent) return;
  // The position shares wParam with the code and so has 16 bits; TBM_GETPOS returns it in full.
  // SendMessage returns only after the parent has handled the message.
  SendMessage(parent, IsVertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
              static_cast<LPARAM>(hwnd.value));
}

// Moves the thumb; true when the position changed.
bool Move(HWND hwnd, int64_t pos, bool redraw) {
  ControlState s = GetControl(hwnd);
  const int32_t next = Clamp(s, pos);
  if (next == s.pos) return false;
  s.pos = next;
  PutControl(hwnd, s);
  if (redraw) {
    InvalidateRect(hwnd, nullptr, TRUE);
    // Paints now rather than when the message queue runs empty, so the thumb keeps up with the
    // stylus.
    UpdateWindow(hwnd);
  }
  return true;
}

void SetRange(HWND hwnd, int64_t low, int64_t high, bool redraw) {
  ControlState s = GetControl(hwnd);
  s.low = static_cast<int32_t>(low);
  s.high = static_cast<int32_t>(high);
  // Clamped against the new limits, so the stored position fits the range again before anything
  // paints it.
  s.pos = Clamp(s, s.pos);
  PutControl(hwnd, s);
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps{};
  const HDC dc = BeginPaint(hwnd, &ps);
  const ControlState s = GetControl(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, AskColour(hwnd, WM_CTLCOLORSTATIC, dc));
  const HBRUSH black{GetStockObject(BLACK_BRUSH)};
  const LONG at = PixelOf(hwnd, s);
  RECT channel, thumb;
  if (IsVertical(hwnd)) {
    const LONG mid = rc.right / 2;
    channel = RECT{mid - 1, kThumbHalf, mid + 1, rc.bottom - kThumbHalf};
    thumb = RECT{rc.left + 2, at - kThumbHalf, rc.right - 2, at + kThumbHalf + 1};
  } else {
    const LONG mid = rc.bottom / 2;
    channel = RECT{kThumbHalf, mid - 1, rc.right - kThumbHalf, mid + 1};
    thumb = RECT{at - kThumbHalf, rc.top + 2, at + kThumbHalf + 1, rc.bottom - 2};
  }
  FillRect(dc, &channel, black);
  FillRect(dc, &thumb, black);
  // One pixel smaller on each side, which leaves the black rectangle beneath showing as the
  // thumb's outline.
  RECT face{thumb.left + 1, thumb.top + 1, thumb.right - 1, thumb.bottom - 1};
  FillRect(dc, &face, FaceBrush());
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT TrackbarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only the mouse messages below use this; for the others lParam holds something else.
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      // Capture brings the moves here when the stylus leaves the window, and it also serves as the
      // mark that a drag is under way.
      SetCapture(hwnd);
      Move(hwnd, PosAt(hwnd, GetControl(hwnd), pt), true);
      // Sent even when the press didn't move the thumb, unlike the moves below, which notify only
      // on a change.
      Notify(hwnd, TB_THUMBTRACK, GetControl(hwnd).pos);
      return 0;
    case WM_MOUSEMOVE:
      if (GetCapture() == hwnd && Move(hwnd, PosAt(hwnd, GetControl(hwnd), pt), true)) {
        Notify(hwnd, TB_THUMBTRACK, GetControl(hwnd).pos);
      }
      return 0;
    case WM_LBUTTONUP:
      // Without a drag begun here there is nothing to finish, so the parent is told nothing.
      if (GetCapture() != hwnd) return 0;
      ReleaseCapture();
      Notify(hwnd, TB_THUMBPOSITION, GetControl(hwnd).pos);
      // The position is read afresh, because the parent may have changed it while handling the
      // message before.
      Notify(hwnd, TB_ENDTRACK, GetControl(hwnd).pos);
      return 0;
    case TBM_GETPOS:
      return GetControl(hwnd).pos;
    case TBM_GETRANGEMIN:
      return GetControl(hwnd).low;
    case TBM_GETRANGEMAX:
      return GetControl(hwnd).high;
    case TBM_SETPOS:
      // Setting the position from code doesn't notify the parent; wParam only says whether to
      // redraw.
      Move(hwnd, static_cast<int32_t>(lParam), wParam != 0);
      return 0;
    case TBM_SETRANGE:
      SetRange(hwnd, static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
               static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam))), wParam != 0);
      return 0;
    case TBM_SETRANGEMIN:
      // The other limit is passed back unchanged, and SetRange then clamps the position to the new
      // pair.
      SetRange(hwnd, static_cast<int32_t>(lParam), GetControl(hwnd).high, wParam != 0);
      return 0;
    case TBM_SETRANGEMAX:
      SetRange(hwnd, GetControl(hwnd).low, static_cast<int32_t>(lParam), wParam != 0);
      return 0;
    default:
      return ControlDefProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ce::dialogs
