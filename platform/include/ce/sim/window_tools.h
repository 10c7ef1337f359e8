// Test and tool access to a device's windows: the window list, input at screen points paced
// on the device clock, waiting until the device is idle, and broadcasts from platform code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ce/rect.h"
#include "ce/sim/device.h"
#include "ce/types.h"

namespace ce::sim {

struct WindowInfo {
  HWND hwnd;
  HWND parent;  // null for a top-level window
  HWND owner;
  std::u16string title;
  std::u16string class_name;
  DWORD process_id = 0;
  std::u16string process_name;
  DWORD thread_id = 0;
  RECT rect{};           // screen coordinates
  bool visible = false;  // shown, with every ancestor
  bool enabled = false;
  bool topmost = false;
  int depth = 0;  // 0 for top-level windows
  int z = 0;      // place among its siblings, 0 on top
};

// Every window, top-level windows top first, each followed by its children (any thread).
std::vector<WindowInfo> ListWindows(Device& device);
// One line per window, indented by depth (for logs and devsim).
std::string DescribeWindows(Device& device);

// Posts to every top-level window, hidden and disabled ones included (never to children).
// Any thread. Returns the number of windows reached.
size_t PostToTopLevelWindows(Device& device, UINT msg, WPARAM wParam, LPARAM lParam);
// On a guest thread: sends to every top-level window in turn, each with a time-out in device
// ms (INFINITE: none). Returns the number that answered.
size_t SendToTopLevelWindows(UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs);

// On a guest thread: waits until every other guest thread of its device waits, so that what was
// ready to run at this device time has run to its next wait; the clock stands still meanwhile.
// False after timeoutMs of device time, or when not called on a guest thread.
bool WaitUntilOthersWait(DWORD timeoutMs = INFINITE);

// Input as a person gives it, in device time. Each call runs on a guest thread of the
// tool's own process ("input"), or directly when made on a guest thread of the device.
class DeviceInput {
 public:
  explicit DeviceInput(Device& device);
  ~DeviceInput();
  DeviceInput(const DeviceInput&) = delete;
  DeviceInput& operator=(const DeviceInput&) = delete;

  // Return the window that got the message (null: nothing under the point, or disabled).
  HWND StylusDown(POINT screen);
  HWND StylusMove(POINT screen);
  HWND StylusUp(POINT screen);
  HWND Tap(POINT screen, DWORD holdMs = 50);
  // Two taps at the point, gapMs apart (a double tap within the double-click time).
  HWND DoubleTap(POINT screen, DWORD gapMs = 100);
  // Down at the first point, a move to each later one every stepMs, up at the last.
  HWND Drag(const std::vector<POINT>& path, DWORD stepMs = 20);
  HWND PressKey(BYTE vk, DWORD holdMs = 50);
  // Lets device time pass.
  void Wait(DWORD ms);
  // Until every guest thread waits (input handled, paint done); false after timeoutMs.
  bool WaitIdle(DWORD timeoutMs = INFINITE);

 private:
  template <class Fn>
  void OnDevice(Fn&& fn);

  Device& device_;
  std::shared_ptr<Process> process_;
};

// The ids of a window's timers now running, in order (empty for no window).
std::vector<UINT_PTR> WindowTimers(Device& device, HWND window);

}  // namespace ce::sim
