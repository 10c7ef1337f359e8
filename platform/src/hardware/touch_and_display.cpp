// The touch calibration call and the display driver's escapes.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "ce/devices.h"
#include "ce/dibfile.h"
#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "ce/windows.h"
#include "platform/src/hardware/hardware_model.h"

namespace ce::sim {

uint32_t TouchCalibrationCount(Device& device) {
  auto& hw = Hardware(device.State());
  std::lock_guard<std::mutex> lock(hw.mu);
  return hw.calibrations;
}

// Returns a copy made under the lock, so the caller can walk it while other threads add escapes.
std::vector<DisplayEscapeCall> DisplayEscapes(Device& device) {
  auto& hw = Hardware(device.State());
  std::lock_guard<std::mutex> lock(hw.mu);
  return hw.escapes;
}

// Returns 0 for an escape other than 101, -1 when the input is null or shorter than 4 bytes, and 1
// once the call is recorded. The input bytes are copied, so the caller may reuse its buffer
// afterwards.
int DisplayDriverEscape(Device& device, int escape, const void* input, int inputSize) {
  constexpr int kTvOutEscape = 101;
  if (escape != kTvOutEscape) return 0;
  if (input == nullptr || inputSize < 4) return -1;
  auto& hw = Hardware(device.State());
  std::lock_guard<std::mutex> lock(hw.mu);
  const auto* bytes = static_cast<const uint8_t*>(input);
  hw.escapes.push_back({escape, std::vector<uint8_t>(bytes, bytes + inputSize)});
  return 1;
}

}  // namespace ce::sim

namespace ce {
namespace {

// The calibration screen of a device whose calibration waits for the person's taps.
struct CalibrationScreen {
  static constexpr int kTargets = 5;
  static constexpr int kReach = 16;  // a tap this close to the cross hits it
  POINT targets[kTargets] = {};
  // Index of the cross to tap now; it reaches kTargets after the last hit, and PaintCalibration
  // then draws no cross.
  int next = 0;
  bool finished = false;
  bool succeeded = false;
  HBITMAP picture = nullptr;
};

void PaintCalibration(HWND hwnd, const CalibrationScreen& screen) {
  PAINTSTRUCT ps{};
  const HDC dc = BeginPaint(hwnd, &ps);
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  if (screen.picture != nullptr) {
    const HDC source = CreateCompatibleDC(dc);
    const HGDIOBJ old = SelectObject(source, screen.picture);
    BitBlt(dc, 0, 0, rc.right, rc.bottom, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
  }
  if (screen.next < CalibrationScreen::kTargets) {
    const POINT t = screen.targets[screen.next];
    const HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 255, 255));
    const HGDIOBJ old = SelectObject(dc, pen);
    // LineTo leaves out its end point, so +13 makes each arm cover -12 to +12 around the target.
    // Rectangle leaves out its right and bottom edges in the same way, hence -5 and +6.
    MoveToEx(dc, t.x - 12, t.y, nullptr);
    LineTo(dc, t.x + 13, t.y);
    MoveToEx(dc, t.x, t.y - 12, nullptr);
    LineTo(dc, t.x, t.y + 13);
    // With the null brush the rectangle is only an outline, so the middle of the cross stays
    // visible.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, t.x - 5, t.y - 5, t.x + 6, t.y + 6);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  EndPaint(hwnd, &ps);
}

// WM_CREATE stores the CalibrationScreen pointer in the window's user data, and later messages
// fetch it from there. Messages that arrive before WM_CREATE find no pointer and go to
// DefWindowProc.
LRESULT CalibrationProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* screen = reinterpret_cast<CalibrationScreen*>(GetWindowLong(hwnd, GWL_USERDATA));
  if (msg == WM_CREATE) {
    screen = static_cast<CalibrationScreen*>(reinterpret_cast<const CREATESTRUCT*>(lParam)->lpCreateParams);
    SetWindowLong(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(screen));
    return 0;
  }
  if (screen == nullptr) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT:
      PaintCalibration(hwnd, *screen);
      return 0;
    case WM_LBUTTONUP: {
      const POINT t = screen->targets[screen->next];
      // The casts through int16_t keep the sign of each coordinate: 0xFFFF becomes -1, not 65535.
      const int x = static_cast<int16_t>(lParam & 0xFFFF), y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
      // A miss is ignored and the same cross stays up. The test is made per axis, so the accepted
      // area is a square of 33 by 33 pixels.
      if (std::abs(x - t.x) > CalibrationScreen::kReach || std::abs(y - t.y) > CalibrationScreen::kReach) return 0;
      if (++screen->next == CalibrationScreen::kTargets) {
        screen->succeeded = true;
        DestroyWindow(hwnd);
      } else {
        // No erase is needed because PaintCalibration fills the whole client area, which also
        // removes the previous cross.
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == static_cast<WPARAM>(VK_ESCAPE)) DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      // Both the last hit and Escape end here. DestroyWindow sends this message before it returns,
      // so the loop in CalibrateByTaps sees the flag right after the dispatch; `succeeded` tells
      // the two endings apart.
      screen->finished = true;
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// Shows the screen and runs its messages until the last target is hit or Escape ends it.
bool CalibrateByTaps() {
  CalibrationScreen screen;
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  // The outer targets lie at 200/1024 and 824/1024 of each side. On a 480 by 800 screen that gives
  // left 93, right 386, top 156 and bottom 643.
  const int left = w * 200 / 1024, right = w * 824 / 1024, top = h * 200 / 1024, bottom = h * 824 / 1024;
  const POINT targets[CalibrationScreen::kTargets] = {
      {w / 2, h / 2}, {left, top}, {right, top}, {right, bottom}, {left, bottom}};
  std::copy(std::begin(targets), std::end(targets), screen.targets);
  screen.picture = SHLoadDIBitmap(u"\\windows\\b.bmp");
  WNDCLASS wc{};
  wc.lpfnWndProc = &CalibrationProc;
  wc.lpszClassName = u"TouchCalibration";
  RegisterClass(&wc);
  // The window receives the address of the local `screen`, so it must be gone before this function
  // returns.
  const HWND hwnd = CreateWindowEx(WS_EX_TOPMOST, u"TouchCalibration", u"Calibration", WS_POPUP | WS_VISIBLE, 0, 0, w,
                                   h, nullptr, nullptr, nullptr, &screen);
  if (!hwnd) {
    if (screen.picture != nullptr) DeleteObject(screen.picture);
    return false;
  }
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  MSG m;
  bool quit = false;
  while (!screen.finished) {
    // GetMessage returns 0 for WM_QUIT and -1 on failure; either one stops the loop with the
    // window still open.
    if (GetMessage(&m, nullptr, 0, 0) <= 0) {
      quit = true;
      break;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  // The window still points at `screen`, and its WM_DESTROY handler writes there, so it is
  // destroyed while the local is alive.
  if (!screen.finished) DestroyWindow(hwnd);
  if (quit) PostQuitMessage(static_cast<int>(m.wParam));  // the caller's own loop ends too
  if (screen.picture != nullptr) DeleteObject(screen.picture);
  return screen.succeeded;
}

}  // namespace

// The attempt is counted before its outcome is known, so failed calibrations count too. The
// registry value is written only when the identity allows success and, if taps are asked for, all
// targets were hit.
BOOL TouchCalibrate() {
  auto& hw = sim::Hardware(*sim::Guest().device);
  std::u16string data;
  bool succeeds = false, byTaps = false;
  {
    // The settings are copied out and the lock is released before CalibrateByTaps runs its message
    // loop. Holding it there would block TouchCalibrationCount and the other users of hw.mu for as
    // long as the person takes to tap.
    std::lock_guard<std::mutex> lock(hw.mu);
    ++hw.calibrations;
    data = hw.identity.calibrationData;
    succeeds = hw.identity.calibrationSucceeds;
    byTaps = hw.identity.calibrationByTaps;
  }
  if (!succeeds || (byTaps && !CalibrateByTaps())) return FALSE;
  HKEY key;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\TOUCH", 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return FALSE;
  }
  // The length is in bytes and includes the terminating null: five characters are written as 12
  // bytes.
  const LONG result = RegSetValueEx(key, u"CalibrationData", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                    static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace ce
