// The progress bar "msctls_progress32": a range, a position and a step; drawn as a filled
// share of its width.
#include <algorithm>

#include "ce/dialogs.h"
#include "platform/src/dialogs/dialog_state.h"

namespace ce::dialogs {

namespace {

// Returns the position before the change, as the PBM messages that end here must answer. The
// argument has 64 bits so that a sum of position and step can't overflow before it is clamped. An
// inverted range counts as the single value low, because std::clamp needs ordered limits.
LRESULT SetPos(HWND hwnd, int64_t pos) {
  ControlState s = GetControl(hwnd);
  const int32_t old = s.pos;
  s.pos = static_cast<int32_t>(std::clamp<int64_t>(pos, s.low, std::max(s.low, s.high)));
  PutControl(hwnd, s);
  if (s.pos != old) InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps{};
  const HDC dc = BeginPaint(hwnd, &ps);
  const ControlState s = GetControl(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, HBRUSH{GetStockObject(BLACK_BRUSH)});
  RECT inner{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
  FillRect(dc, &inner, HBRUSH{GetStockObject(WHITE_BRUSH)});
  const int64_t span = static_cast<int64_t>(s.high) - s.low;
  // An empty or inverted range draws no bar, which also keeps the division below from dividing by
  // zero.
  if (span > 0 && inner.right > inner.left) {
    RECT bar = inner;
    // For an inner width of 100 and a range of 0 to 200, position 50 fills 100 * 50 / 200 = 25
    // pixels.
    bar.right =
        inner.left + static_cast<LONG>((inner.right - inner.left) * (static_cast<int64_t>(s.pos) - s.low) / span);
    const HBRUSH fill = CreateSolidBrush(kProgressBarColour);
    FillRect(dc, &bar, fill);
    DeleteObject(fill);
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT ProgressProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      ControlState s = GetControl(hwnd);
      // The old limits are packed into two words, so only the low 16 bits of each are returned.
      const LRESULT old = MAKELPARAM(s.low, s.high);
      if (msg == PBM_SETRANGE) {
        // Each word is read as signed: 0xFFF6 gives a limit of -10.
        s.low = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
        s.high = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
      } else {
        s.low = static_cast<int32_t>(wParam);
        s.high = static_cast<int32_t>(lParam);
      }
      // The new range may leave the old position outside, so it is pulled to the nearer limit.
      s.pos = std::clamp(s.pos, s.low, std::max(s.low, s.high));
      PutControl(hwnd, s);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case PBM_SETPOS:
      return SetPos(hwnd, static_cast<int32_t>(wParam));
    case PBM_DELTAPOS:
      return SetPos(hwnd, static_cast<int64_t>(GetControl(hwnd).pos) + static_cast<int32_t>(wParam));
    case PBM_SETSTEP: {
      ControlState s = GetControl(hwnd);
      const LRESULT old = s.step;
      s.step = static_cast<int32_t>(wParam);
      PutControl(hwnd, s);
      return old;
    }
    case PBM_STEPIT: {
      const ControlState s = GetControl(hwnd);
      // Past the end the bar starts again from the bottom of its range.
      int64_t next = static_cast<int64_t>(s.pos) + s.step;
      // With a range of 0 to 100 and a step of 10, 95 goes to 105 and wraps to 5, while 90 stops
      // at exactly 100. SetPos clamps what still lies outside, such as a negative step below low.
      if (next > s.high) next = s.low + (next - s.high);
      return SetPos(hwnd, next);
    }
    case PBM_GETPOS:
      return GetControl(hwnd).pos;
    default:
      return ControlDefProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace ce::dialogs

namespace ce {
void InitCommonControls() { dialogs::EnsureClasses(); }
}  // namespace ce
