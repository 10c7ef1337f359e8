// The software input panel: a keyboard window (class "SipWndClass") docked over the bottom of
// the screen. It never takes the focus; its keys type into the focus window: characters as
// WM_CHAR, back-space and Enter as key presses. Shift holds for the next character.
#include <algorithm>
#include <array>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/sip.h"
#include "ce/windows.h"
#include "platform/src/common/device_extension.h"
#include "platform/sim/device_state.h"
#include "platform/src/windows/input.h"

namespace ce::sim {
namespace {

// Draws an on-screen keyboard and turns taps on it into input for the device. SipShowIM creates
// the window when needed and shows or hides it, and PanelProc then handles its painting and taps.
// Layout, KeyRect and KeyAt describe the keys for both drawing and hit-testing, so the two agree.
// A tap is remembered on the way down and typed on the way up through InjectKey or InjectChar.
// What the threads share sits in one SipState per device, behind its mutex.
enum class KeyKind { Char, Shift, Back, Enter, Space };

struct Key {
  KeyKind kind;
  char16_t ch;  // lower case for letters
  int units;    // width in columns
};

constexpr int kColumns = 11;
constexpr int kRows = 4;

// Each row fills kColumns columns.
const std::array<std::vector<Key>, kRows>& Layout() {
  // Built once, on first use. The rows add up to 10 + 1, 11, 9 + 2 and 2 + 7 + 2 columns. A row
  // must stay below 16 keys, because a key's number is row * 16 + index.
  static const std::array<std::vector<Key>, kRows> rows = [] {
    std::array<std::vector<Key>, kRows> r;
    for (char16_t c : std::u16string_view(u"1234567890")) r[0].push_back({KeyKind::Char, c, 1});
    r[0].push_back({KeyKind::Back, 0, 1});
    for (char16_t c : std::u16string_view(u"qwertyuiop-")) r[1].push_back({KeyKind::Char, c, 1});
    for (char16_t c : std::u16string_view(u"asdfghjkl")) r[2].push_back({KeyKind::Char, c, 1});
    r[2].push_back({KeyKind::Enter, 0, 2});
    r[3].push_back({KeyKind::Shift, 0, 2});
    for (char16_t c : std::u16string_view(u"zxcvbnm")) r[3].push_back({KeyKind::Char, c, 1});
    r[3].push_back({KeyKind::Space, u' ', 2});
    return r;
  }();
  return rows;
}

// The mutex is held only to read or change these fields, never across a window call: such a call
// can run PanelProc, which locks the same non-recursive mutex.
struct SipState {
  explicit SipState(DeviceState&) {}
  std::mutex mu;
  bool shown = false;
  int changes = 0;
  // May outlast the window it names, so users check it with IsWindow first.
  HWND window;
  bool shift = false;
  int pressed = -1;  // row * 16 + index of the key held down, -1 for none
};

SipState& StateOf(DeviceState& device) { return DeviceExtension<SipState>(device); }

// The panel's size for a screen: the full width, four rows of keys.
SIZE PanelSize(DeviceState& device) {
  const int width = device.options.screen_width;
  // A screen 320 high gives 29, cut to 26, and a panel 106 high; a screen 240 high gives rows of
  // 21 and a panel of 86.
  const int row = std::max(18, std::min(26, device.options.screen_height / 11));
  return SIZE{width, row * kRows + 2};
}

RECT KeyRect(const RECT& client, int row, int first_column, int units) {
  const int width = client.right - client.left;
  const int height = client.bottom - client.top - 2;
  // Each edge is worked out from its column number instead of adding up a rounded width, so
  // neighbours meet without gaps and the rounding is spread. On a client 240 wide the first edges
  // are 1, 22, 44 and 65. One pixel stays free all round.
  auto x = [&](int column) { return client.left + 1 + (width - 2) * column / kColumns; };
  auto y = [&](int r) { return client.top + 1 + height * r / kRows; };
  return RECT{x(first_column), y(row), x(first_column + units), y(row + 1)};
}

// The key under a client point: row * 16 + index, or -1.
int KeyAt(const RECT& client, POINT pt) {
  const auto& rows = Layout();
  for (int r = 0; r < kRows; ++r) {
    int column = 0;
    for (size_t i = 0; i < rows[r].size(); ++i) {
      const RECT k = KeyRect(client, r, column, rows[r][i].units);
      // The Enter key is the tenth in row 2, so it returns 2 * 16 + 9 = 41. The outer one-pixel
      // border belongs to no key.
      if (pt.x >= k.left && pt.x < k.right && pt.y >= k.top && pt.y < k.bottom) return r * 16 + static_cast<int>(i);
      column += rows[r][i].units;
    }
  }
  return -1;
}

std::u16string Label(const Key& key, bool shift) {
  switch (key.kind) {
    case KeyKind::Shift:
      return u"Shift";
    case KeyKind::Back:
      return u"\u2190";
    case KeyKind::Enter:
      return u"Enter";
    case KeyKind::Space:
      return u"Space";
    case KeyKind::Char:
      break;
  }
  // Only letters change with Shift; digits and the hyphen keep their character, as they do in
  // Type.
  const char16_t c = shift && key.ch >= u'a' && key.ch <= u'z' ? static_cast<char16_t>(key.ch - u'a' + u'A') : key.ch;
  return std::u16string(1, c);
}

void Paint(HWND hwnd) {
  DeviceState& device = *Guest().device;
  SipState& s = StateOf(device);
  bool shift;
  int pressed;
  {
    std::lock_guard lock(s.mu);
    shift = s.shift;
    pressed = s.pressed;
  }
  PAINTSTRUCT ps{};
  const HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  const HBRUSH frame = CreateSolidBrush(0x00303030);
  const HBRUSH face = CreateSolidBrush(0x00F0F0F0);
  const HBRUSH dark = CreateSolidBrush(0x00A0A0A0);
  const HBRUSH down = CreateSolidBrush(0x00000000);
  FillRect(dc, &client, frame);
  LOGFONT lf{};
  const int rowHeight = (client.bottom - client.top - 2) / kRows;
  // A negative height asks for the size of the characters themselves: a row of 26 gives 18, and
  // small rows stop at 10.
  lf.lfHeight = -std::max(10, rowHeight * 7 / 10);
  lf.lfWeight = 700;
  // Seven units: the six letters and the terminating zero.
  std::char_traits<char16_t>::copy(lf.lfFaceName, u"Tahoma", 7);
  const HFONT font = CreateFontIndirect(&lf);
  const HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const auto& rows = Layout();
  for (int r = 0; r < kRows; ++r) {
    int column = 0;
    for (size_t i = 0; i < rows[r].size(); ++i) {
      const Key& key = rows[r][i];
      RECT k = KeyRect(client, r, column, key.units);
      column += key.units;
      // Shrinking each key by a pixel lets the frame colour show as lines between them.
      k.left += 1;
      k.top += 1;
      k.right -= 1;
      k.bottom -= 1;
      const bool held = pressed == r * 16 + static_cast<int>(i);
      const bool lit = key.kind == KeyKind::Shift && shift;
      const bool special = key.kind != KeyKind::Char;
      FillRect(dc, &k, held || lit ? down : special ? dark : face);
      SetTextColor(dc, held || lit ? 0x00FFFFFF : 0x00000000);
      const std::u16string text = Label(key, shift);
      DrawText(dc, text.c_str(), static_cast<int>(text.size()), &k, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }
  // The font must be out of the context before it is deleted.
  SelectObject(dc, oldFont);
  DeleteObject(font);
  DeleteObject(frame);
  DeleteObject(face);
  DeleteObject(dark);
  DeleteObject(down);
  EndPaint(hwnd, &ps);
}

void Press(DeviceState& device, BYTE vk) {
  InjectKey(device, vk, true);
  InjectKey(device, vk, false);
}

// Types the key: to the focus window, as a person's key press would.
void Type(DeviceState& device, const Key& key) {
  SipState& s = StateOf(device);
  bool shift;
  {
    std::lock_guard lock(s.mu);
    // Copied before it is cleared below, so the character typed now still gets it. Back-space and
    // Enter leave Shift on.
    shift = s.shift;
    if (key.kind == KeyKind::Shift) {
      s.shift = !s.shift;
      return;
    }
    if (key.kind == KeyKind::Char || key.kind == KeyKind::Space) s.shift = false;
  }
  switch (key.kind) {
    case KeyKind::Back:
      Press(device, static_cast<BYTE>(VK_BACK));
      break;
    case KeyKind::Enter:
      Press(device, static_cast<BYTE>(VK_RETURN));
      break;
    case KeyKind::Char:
    case KeyKind::Space: {
      char16_t c = key.ch;
      if (shift && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
      // Injected after the lock has been released, with Shift already applied to the character
      // itself, so no Shift key press is involved.
      InjectChar(device, c);
      break;
    }
    case KeyKind::Shift:
      break;
  }
}

LRESULT PanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DeviceState& device = *Guest().device;
  SipState& s = StateOf(device);
  switch (msg) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      // Says the background is done, since Paint fills the whole client area anyway.
      return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      RECT client;
      GetClientRect(hwnd, &client);
      const int key = KeyAt(client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      {
        std::lock_guard lock(s.mu);
        // A tap beside the keys stores -1, and the release then types nothing.
        s.pressed = key;
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONUP: {
      RECT client;
      GetClientRect(hwnd, &client);
      const int key = KeyAt(client, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      int held;
      {
        std::lock_guard lock(s.mu);
        // Reads and clears the held key in one step under the lock, so each press types at most
        // once.
        held = std::exchange(s.pressed, -1);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      // The release must land on the key that was pressed, so sliding off cancels it. Key 41
      // splits back into row 2, index 9.
      if (key >= 0 && key == held) Type(device, Layout()[static_cast<size_t>(key / 16)][static_cast<size_t>(key % 16)]);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

constexpr char16_t kClassName[] = u"SipWndClass";

// The panel's window, made on the calling thread when there is none.
HWND PanelWindow(DeviceState& device) {
  SipState& s = StateOf(device);
  HWND existing;
  {
    std::lock_guard lock(s.mu);
    existing = s.window;
  }
  // If the window has been destroyed in the meantime, a new one is made below.
  if (existing && IsWindow(existing)) return existing;
  WNDCLASS wc{};
  wc.lpfnWndProc = PanelProc;
  wc.lpszClassName = kClassName;
  RegisterClass(&wc);  // fails harmlessly when the process has it
  const SIZE size = PanelSize(device);
  // Created hidden, since WS_VISIBLE is not given; SipShowIM makes it visible. WS_EX_NOACTIVATE
  // keeps a tap from taking activation away from the program being typed into.
  const HWND hwnd =
      CreateWindowEx(WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClassName, u"", WS_POPUP, 0,
                     device.options.screen_height - size.cy, size.cx, size.cy, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  std::lock_guard lock(s.mu);
  s.window = hwnd;
  return hwnd;
}

}  // namespace

bool SipPanelShown(Device& device) {
  auto& s = DeviceExtension<SipState>(device);
  std::lock_guard lock(s.mu);
  return s.shown;
}

int SipPanelChanges(Device& device) {
  auto& s = DeviceExtension<SipState>(device);
  std::lock_guard lock(s.mu);
  return s.changes;
}

}  // namespace ce::sim

namespace ce {

BOOL SipShowIM(DWORD flags) {
  // Exactly one of the two flags is accepted, so a combination with other bits fails.
  if (flags != SIPF_ON && flags != SIPF_OFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  sim::DeviceState& device = *sim::Guest().device;
  auto& s = sim::StateOf(device);
  const bool shown = flags == SIPF_ON;
  bool was;
  {
    std::lock_guard lock(s.mu);
    was = s.shown;
  }
  if (shown) {
    const HWND panel = sim::PanelWindow(device);
    if (!panel) return FALSE;
    // Switching on a panel that is already up leaves it where it is.
    if (!was || !IsWindowVisible(panel)) {
      // Docked at the bottom each time it comes up; a program may move it after.
      const SIZE size = sim::PanelSize(device);
      SetWindowPos(panel, HWND_TOPMOST, 0, device.options.screen_height - size.cy, size.cx, size.cy,
                   SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
  } else {
    HWND panel;
    {
      std::lock_guard lock(s.mu);
      panel = s.window;
      // A pending Shift or held key does not last until the panel is next shown.
      s.shift = false;
      s.pressed = -1;
    }
    if (panel && IsWindow(panel)) ShowWindow(panel, SW_HIDE);
  }
  // Recorded last, so a panel that could not be created leaves the state as it was. Only real
  // switches count: from hidden, ON, ON, OFF adds 2.
  std::lock_guard lock(s.mu);
  if (s.shown != shown) ++s.changes;
  s.shown = shown;
  return TRUE;
}

BOOL SipGetInfo(SIPINFO* info) {
  // The caller must fill in cbSize beforehand.
  if (info == nullptr || info->cbSize != sizeof(SIPINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  sim::DeviceState& device = *sim::Guest().device;
  auto& s = sim::StateOf(device);
  bool shown;
  HWND panel;
  {
    std::lock_guard lock(s.mu);
    shown = s.shown;
    panel = s.window;
  }
  const RECT screen{0, 0, device.options.screen_width, device.options.screen_height};
  RECT sip{};
  // An existing panel reports where it is now, even if hidden or moved by a program.
  if (panel && IsWindow(panel)) {
    GetWindowRect(panel, &sip);
  } else {
    // With no window yet, this gives the place where it would dock: on a screen 320 high, from 214
    // to 320.
    const SIZE size = sim::PanelSize(device);
    sip = RECT{0, screen.bottom - size.cy, size.cx, screen.bottom};
  }
  info->fdwFlags = shown ? SIPF_ON : SIPF_OFF;
  info->rcSipRect = sip;
  info->rcVisibleDesktop = screen;
  // While shown, the desktop a program should use ends where the panel begins.
  if (shown && sip.top > 0 && sip.top < screen.bottom) info->rcVisibleDesktop.bottom = sip.top;
  info->dwImDataSize = 0;
  info->pvImData = nullptr;
  return TRUE;
}

}  // namespace ce
