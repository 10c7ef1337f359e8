// The window system of the device: classes, windows, z-order, messages across guest
// processes, timers, painting and stylus/key input. Every call is made on a guest thread.
//
// A window belongs to the thread that created it; its procedure runs only on that thread.
// A send to a window of another thread waits for the reply and, while it waits, serves the
// sends that reach the sending thread, in order. Posted messages, sends, WM_PAINT and
// WM_TIMER come out of GetMessage/PeekMessage in that order: sends first, then posted
// messages, then paint for windows with an update region, then due timers.
// When a thread ends, its windows are destroyed without messages (its code has finished),
// its timers stop and the sends waiting on it return 0 with ERROR_INVALID_WINDOW_HANDLE.
// GetMessage/PeekMessage/PostQuitMessage and PostThreadMessage are declared in ce/kernel.h.
#pragma once

#include <string>

#include "ce/kernel.h"
#include "ce/rect.h"
#include "ce/types.h"

namespace ce {

using WNDPROC = LRESULT (*)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND hwnd, UINT msg, UINT_PTR idEvent, DWORD time);
using WNDENUMPROC = BOOL (*)(HWND hwnd, LPARAM lParam);
using ATOM = WORD;

// ---- Messages ------------------------------------------------------------------
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETTINGCHANGE = 0x001A;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT SC_CLOSE = 0xF060;

inline constexpr WPARAM WA_INACTIVE = 0;
inline constexpr WPARAM WA_ACTIVE = 1;
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM SIZE_RESTORED = 0;

inline constexpr LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}
inline constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// Signed client coordinates of the stylus messages (negative outside the window).
inline constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lp))); }
inline constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lp))); }

// ---- Styles ----------------------------------------------------------------------
inline constexpr DWORD WS_OVERLAPPED = 0x00000000u;
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000u;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
inline constexpr DWORD WS_BORDER = 0x00800000u;
inline constexpr DWORD WS_DLGFRAME = 0x00400000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_VSCROLL = 0x00200000u;
inline constexpr DWORD WS_TABSTOP = 0x00010000u;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008u;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080u;
inline constexpr DWORD WS_EX_NOACTIVATE = 0x08000000u;
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ---- Classes -------------------------------------------------------------------
// Class style: a second tap within the double-click time and distance of the first comes as
// WM_LBUTTONDBLCLK in place of its WM_LBUTTONDOWN.
inline constexpr UINT CS_DBLCLKS = 0x0008;
struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};
// Classes belong to the registering process; the same name may be registered by others.
ATOM RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, LPCWSTR className, WNDCLASS* wc);

// ---- Windows ---------------------------------------------------------------------
struct CREATESTRUCT {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

// For a child window, `menu` is its control id. A parent that is not a child style makes the
// new top-level window an owned one (kept above its owner).
HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
HWND CreateWindow(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width, int height, HWND parent,
                  HMENU menu, HINSTANCE instance, LPVOID param);
// Only the owning thread destroys a window. WM_DESTROY goes to the window, then its children;
// WM_NCDESTROY to the children, then the window, as the last message.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);  // the window and every ancestor are visible
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // returns TRUE when the window was disabled
HWND GetParent(HWND hwnd);                  // parent of a child, owner of a top-level window
// Moves a window (with its children) under another parent (null: the desktop), on top of its
// new siblings, keeping its rectangle in the new parent's client coordinates; the old parent
// (the desktop's handle for a top-level window), or null on failure (a loop, no window).
HWND SetParent(HWND child, HWND newParent);
HWND GetDesktopWindow();
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
HWND GetWindow(HWND hwnd, UINT relation);                             // z-order: "next" is the one below
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);                    // top-level windows, top first
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);  // every descendant
// Top-level windows of any process; null arguments match anything; names ignore case.
HWND FindWindow(LPCWSTR className, LPCWSTR windowName);

int GetWindowText(HWND hwnd, LPWSTR text, int maxCount);
int GetWindowTextLength(HWND hwnd);
BOOL SetWindowText(HWND hwnd, LPCWSTR text);
int GetClassName(HWND hwnd, LPWSTR className, int maxCount);

inline constexpr int GWL_WNDPROC = -4;
inline constexpr int GWL_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_USERDATA = -21;
// Pointer-sized values; indexes >= 0 address the class's cbWndExtra bytes.
LONG_PTR GetWindowLong(HWND hwnd, int index);
LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value);
inline LONG_PTR GetWindowLongPtr(HWND hwnd, int index) { return GetWindowLong(hwnd, index); }
inline LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) { return SetWindowLong(hwnd, index, value); }

int GetDlgCtrlID(HWND hwnd);
HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemText(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemText(HWND dialog, int id, LPWSTR text, int maxCount);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- Geometry and z-order ------------------------------------------------------------
inline const HWND HWND_TOP{0u};
inline const HWND HWND_BOTTOM{1u};
inline const HWND HWND_TOPMOST{0xFFFFFFFFu};
inline const HWND HWND_NOTOPMOST{0xFFFFFFFEu};
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL BringWindowToTop(HWND hwnd);

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
BOOL ShowWindow(HWND hwnd, int cmd);  // returns TRUE when the window was visible before

// The window region: only its pixels (window coordinates) belong to the window - it paints
// and takes taps there, and the windows below show through the rest. The system owns the
// region from then on; a null region gives the whole window back. Nonzero on success.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
// Copies the window region into `region`: its kind, or ERROR when the window has none.
int GetWindowRgn(HWND hwnd, HRGN region);

BOOL GetWindowRect(HWND hwnd, LPRECT rc);  // screen coordinates
BOOL GetClientRect(HWND hwnd, LPRECT rc);  // (0, 0, width, height) of the client area
BOOL ClientToScreen(HWND hwnd, POINT* pt);
BOOL ScreenToClient(HWND hwnd, POINT* pt);
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
HWND WindowFromPoint(POINT pt);  // deepest visible window under a screen point
HWND ChildWindowFromPoint(HWND parent, POINT clientPt);

HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
HWND GetFocus();  // the focus window when it belongs to the calling thread
HWND SetFocus(HWND hwnd);

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CXDOUBLECLK = 36;  // the two taps of a double tap lie within this box
inline constexpr int SM_CYDOUBLECLK = 37;
int GetSystemMetrics(int index);  // screen size per device: 480x272 or 320x240
// An animated cursor of `frames` bitmap resources of the module from firstBitmap on, each
// shown frameMs; none when a frame is missing. SetCursor returns the previous cursor; a null
// cursor hides it. The set cursor is drawn over the screen, centred on the stylus's last point
// (the screen's centre before the first touch), from frame 0 on when it was set, while the
// display count of ShowCursor (+1 to show, -1 to hide; 0 at the start) is not negative.
HCURSOR LoadAnimatedCursor(HINSTANCE module, DWORD firstBitmap, int frames, int frameMs);
HCURSOR SetCursor(HCURSOR cursor);
int ShowCursor(BOOL show);  // returns the new display count
// The stylus's last point in screen coordinates (the screen's centre before the first touch).
BOOL GetCursorPos(POINT* point);

// ---- Messages --------------------------------------------------------------------
inline const HWND HWND_BROADCAST{0xFFFFu};
// Calls the window's procedure on its thread and waits for the result. Failing sends return
// 0 with the last error set (ERROR_INVALID_WINDOW_HANDLE for a window that is gone).
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
inline constexpr UINT SMTO_NORMAL = 0x0000;
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
// FALSE with ERROR_TIMEOUT after `timeout` ms of device time; a send not yet taken by the
// receiver is then withdrawn.
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                           DWORD_PTR* result);
// Queues the send without waiting for the reply (a direct call on the window's own thread).
BOOL SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DispatchMessage(const MSG* msg);
BOOL TranslateMessage(const MSG* msg);  // WM_KEYDOWN of a character key posts WM_CHAR
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// One value in 0xC000..0xFFFF per name (ignoring case) for the device's life; 0 on error.
UINT RegisterWindowMessage(LPCWSTR name);
BOOL InSendMessage();

// The data of a WM_COPYDATA send is copied for the receiver, which reads it while handling.
struct COPYDATASTRUCT {
  DWORD_PTR dwData;
  DWORD cbData;
  LPVOID lpData;
};

// ---- Timers ------------------------------------------------------------------------
// On the device clock. With a window, the id is the caller's and a second SetTimer with the
// same id restarts it; without one, a new id is returned. WM_TIMER is made when the thread
// looks for messages and the timer is due (one pending at most per timer).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// ---- Painting ------------------------------------------------------------------------
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
BOOL InvalidateRect(HWND hwnd, LPCRECT rc, BOOL erase);  // null hwnd: every window
BOOL ValidateRect(HWND hwnd, LPCRECT rc);
BOOL GetUpdateRect(HWND hwnd, LPRECT rc, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

// ---- Input -----------------------------------------------------------------------
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;  // Page Up
inline constexpr int VK_NEXT = 0x22;   // Page Down
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_DELETE = 0x2E;
// Bit 15: the key is down now; bit 0: it went down since the last call.
SHORT GetAsyncKeyState(int vk);
SHORT GetKeyState(int vk);
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
// Message-filter hooks of a thread: every modal loop of the layer (dialog boxes, message
// boxes) offers each message it takes to CallMsgFilter first; a hook answering non-zero keeps
// the loop from handling it. Only WH_MSGFILTER on the calling thread is supported.
inline constexpr int WH_MSGFILTER = -1;
inline constexpr int MSGF_DIALOGBOX = 0;
using HHOOK = Handle32<struct HookTag>;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);  // lParam: the MSG*
HHOOK SetWindowsHookEx(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL CallMsgFilter(MSG* msg, int code);
// Device-wide time (ms) within which two taps make a double tap; 500 by default.
UINT GetDoubleClickTime();
BOOL SetDoubleClickTime(UINT ms);

}  // namespace ce
