// The window system's state of one device: window tree and z-order, classes, per-thread
// inboxes of sent messages and timers, focus, capture and key state. Everything here is
// guarded by the device's scheduler lock, so a thread checks its inbox and starts waiting
// atomically. Window procedures are always called with the lock released.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ce/windows.h"
#include "platform/sim/device_state.h"
#include "platform/src/windows/region.h"
#include "platform/src/windows/surface.h"

namespace ce::sim {

struct WindowClassData {
  std::u16string name;
  WNDCLASS wc{};  // the name pointers are not kept
  DWORD process_id = 0;
};

// A send waiting in the receiver's inbox; its sender waits on it (taken when done).
struct SentMessage : Waitable {
  HWND hwnd;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool wants_reply = true;
  bool taken = false;  // the receiver has begun handling it
  bool done = false;
  bool failed = false;
  LRESULT result = 0;
  // Data behind lParam that the receiver reads or writes in a buffer of its own, so a sender
  // that gave up waiting leaves nothing behind that points into its memory: WM_COPYDATA's
  // block, WM_SETTEXT's text, WM_GETTEXT's buffer (copied back to the sender on reply).
  COPYDATASTRUCT copy{};
  std::vector<BYTE> payload;
  std::u16string text;

  bool TryAcquire(ThreadState&, bool&) override { return done; }
};

struct Timer {
  HWND hwnd;
  UINT_PTR id = 0;
  UINT elapse = 0;
  TIMERPROC proc = nullptr;
  int64_t due_ms = 0;
};

struct ThreadWindows {
  // Signalled while sends wait in the inbox.
  struct Inbox : Waitable {
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool TryAcquire(ThreadState&, bool&) override { return !sent.empty(); }
  };
  // Set when paint or timers changed for the thread; taken by its next look at its queue.
  struct Wake : Waitable {
    bool set = false;
    bool TryAcquire(ThreadState&, bool&) override { return std::exchange(set, false); }
  };

  DWORD thread_id = 0;
  ThreadState* thread = nullptr;  // the thread itself (entry dropped when it ends)
  Inbox inbox;
  Wake wake;
  std::vector<Timer> timers;
  int serving = 0;  // depth of sends being handled (InSendMessage)
  bool ended = false;
};

struct Window {
  HWND hwnd;
  DWORD thread_id = 0;  // 0: the desktop
  DWORD process_id = 0;
  std::shared_ptr<const WindowClassData> cls;
  WNDPROC proc = nullptr;
  Window* parent = nullptr;       // the desktop for a top-level window
  HWND owner;                     // top-level windows only
  std::vector<Window*> children;  // z-order, top first
  DWORD style = 0;
  DWORD ex_style = 0;
  RECT rect{};  // in the parent's client coordinates (screen for top-level windows)
  std::u16string text;
  LONG_PTR user_data = 0;
  LONG_PTR id = 0;
  std::vector<BYTE> extra;
  Region update;  // client coordinates
  bool erase = false;
  Region visible;  // screen coordinates, last layout
  bool destroying = false;
  std::optional<Region> shape;  // SetWindowRgn: the pixels of the window (window coordinates)
  HICON icons[2]{};             // WM_SETICON: ICON_SMALL, ICON_BIG
};

class WindowSystem {
 public:
  explicit WindowSystem(DeviceState& device);
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  // The lock, which on release tells the listeners of visible-region changes.
  class Session {
   public:
    explicit Session(WindowSystem& ws) : ws_(ws), lk_(ws.device.scheduler.Lock()) {}
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    std::unique_lock<std::mutex>& Lock() { return lk_; }
    void Unlock();
    void Relock() { lk_.lock(); }

   private:
    WindowSystem& ws_;
    std::unique_lock<std::mutex> lk_;
  };
  Session Lock() { return Session(*this); }

  // ---- Under the lock --------------------------------------------------------------
  Window* Find(HWND hwnd);  // live window (the desktop included), else null
  Window& Desktop() { return *desktop_; }
  ThreadWindows& ThreadOf(ThreadState& t);
  ThreadWindows* FindThread(DWORD thread_id);

  RECT ScreenRect(const Window& w) const;
  RECT ClientScreenRect(const Window& w) const;
  RECT ClientRect(const Window& w) const;      // (0, 0, width, height)
  bool IsShown(const Window& w) const;         // w and every ancestor visible
  bool IsInputEnabled(const Window& w) const;  // neither w nor an ancestor disabled
  Window* TopLevelOf(Window& w);
  Window* HitTest(POINT screen);
  // The screen pixels a window covers: its rectangle, cut to its window region when it has one.
  Region Footprint(const Window& w) const;
  bool IsDescendant(const Window& ancestor, const Window& w) const;

  // Places w in its parent's child list as insertAfter says (HWND_TOP/BOTTOM/TOPMOST/NOTOPMOST
  // or a sibling), respecting the top-most band; owned windows stay above their owners.
  void Restack(Window& w, HWND insertAfter);
  // Recomputes every visible region; the parts newly exposed in windows that did not move
  // join their update regions (the whole new area for moved windows and their children).
  void Relayout(const std::vector<Window*>& moved);
  // Adds a client-coordinates region to w's update region and wakes its thread.
  void Invalidate(Window& w, const Region& client_region, bool erase);
  void WakeThread(DWORD thread_id);
  // Posts to the window's thread queue; false when its thread is gone.
  bool Post(Window& w, UINT msg, WPARAM wParam, LPARAM lParam, POINT pt);
  // Removes w and its children from the tree (no messages); kills their timers.
  void Unlink(Window& w);
  // Every window of the subtree, parents before children.
  void Collect(Window& w, std::vector<Window*>& out);

  // Focus, activation, capture (device-wide).
  HWND foreground;
  HWND focus;
  HWND capture;
  bool capture_implicit = false;
  bool stylus_down = false;
  std::array<BYTE, 256> key_down{};
  std::array<BYTE, 256> key_pressed{};

  std::vector<std::shared_ptr<WindowClassData>> classes;
  std::map<std::u16string, UINT> registered_messages;  // key folded to lower case
  UINT next_registered_message = 0xC000;
  UINT_PTR next_timer_id = 1;
  // Animated cursors (cursor.cpp): frames from a module's bitmap resources.
  struct CursorFrame {
    int width = 0;
    int height = 0;
    bool alpha = false;
    std::vector<uint32_t> argb;  // straight alpha
  };
  struct AnimatedCursor {
    HINSTANCE module;
    UINT first_bitmap = 0;
    int frames = 0;
    int frame_ms = 0;
    std::vector<std::shared_ptr<const CursorFrame>> pictures;
  };
  std::map<uint32_t, AnimatedCursor> cursors;
  uint32_t next_cursor = 1;
  HCURSOR current_cursor;
  int64_t cursor_since_ms = 0;        // device time the current cursor was set: frame 0
  int cursor_count = 0;               // ShowCursor's display count: drawn while >= 0
  bool cursor_overlay = false;        // the screen draws the cursor over itself
  std::optional<POINT> stylus_point;  // the last point the stylus touched
  std::shared_ptr<PaintDcFactory> dc_factory;
  std::once_flag drawing_connected;  // window DCs joined to the screen's drawing

  DeviceState& device;

  // Listeners (own lock; called outside the scheduler lock).
  int AddListener(VisibleRegionListener l);
  void RemoveListener(int id);

 private:
  friend class Session;
  void Layout(Window& w, Region available, std::vector<Window*>& changed);
  void Flush();
  void OnThreadEnd(ThreadState& t);

  std::unordered_map<uint32_t, std::unique_ptr<Window>> windows_;
  Window* desktop_ = nullptr;
  std::unordered_map<DWORD, std::unique_ptr<ThreadWindows>> threads_;
  std::vector<std::pair<HWND, Region>> pending_notices_;  // under the lock
  std::atomic<bool> has_notices_{false};

  std::mutex listeners_mu_;
  std::map<int, VisibleRegionListener> listeners_;
  int next_listener_ = 1;

  friend HWND NewWindowHandle(WindowSystem&, std::unique_ptr<Window>);
};

WindowSystem& Windows(DeviceState& device);
// Joins the window system to the drawing layer and to the system notices.
void ConnectWindowSystem(WindowSystem& ws);
// The window system of the calling guest thread's device.
WindowSystem& Windows(ThreadState& self);

// Runs fn(ws, window) under the lock; false (last error set) when hwnd is no window.
template <class Fn>
bool WithWindow(ThreadState& self, HWND hwnd, Fn&& fn) {
  WindowSystem& ws = Windows(self);
  auto s = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr) {
    self.last_error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  fn(ws, *w);
  return true;
}
template <class Fn>
bool WithWindow(HWND hwnd, Fn&& fn) {
  return WithWindow(Guest(), hwnd, std::forward<Fn>(fn));
}

// Adds a new window to the table (under the lock); returns its handle.
HWND NewWindowHandle(WindowSystem& ws, std::unique_ptr<Window> w);

// Case-insensitive name comparison of classes and titles.
bool NameMatches(const std::u16string& have, LPCWSTR want);
// Under the lock: the class of that name registered by the process, or null.
std::shared_ptr<WindowClassData> FindClass(WindowSystem& ws, DWORD process_id, LPCWSTR name);

// Calls a window procedure on the calling thread (lock released).
LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Sends to a window: direct on its own thread, else through its thread's inbox, serving the
// caller's inbox while it waits. timeout INFINITE: none. ok is false on failure (last error set).
LRESULT SendCore(ThreadState& self, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, bool* ok);
// Queues a send without waiting (direct call on the window's own thread when self owns it).
bool SendNotify(ThreadState* self, WindowSystem& ws, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Under the session: takes and handles the first send of the thread's inbox; false if none.
bool ServeOneSent(ThreadState& self, WindowSystem& ws, WindowSystem::Session& s, ThreadWindows& tw);

// Activation and focus changes with their messages (lock released on return).
void Activate(ThreadState& self, WindowSystem& ws, HWND top_level);
HWND ChangeFocus(ThreadState& self, WindowSystem& ws, HWND hwnd);
// After w was hidden or destroyed: activates the next top-level window when w held it.
void ActivateNextIfLost(ThreadState& self, WindowSystem& ws);

// Destroys a window and its subtree with WM_DESTROY / WM_NCDESTROY, on its own thread.
bool DestroyOnOwnThread(ThreadState& self, WindowSystem& ws, HWND hwnd);

}  // namespace ce::sim
