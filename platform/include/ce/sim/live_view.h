// The optional live view (builds with NAV_LIVE_VIEW): the device's screen in a host window,
// scaled, with the mouse as the stylus. Never needed by tests.
#pragma once

#include <functional>
#include <string>

#include "ce/sim/device.h"

namespace ce::sim {

struct StylusEvent {
  enum Kind { Down, Move, Up } kind;
  int x;  // screen coordinates of the device
  int y;
};
using StylusSink = std::function<void(const StylusEvent&)>;

// Shows the screen until the window is closed or step() returns false; step runs once per
// frame (about 60 per second) and moves the device on. False with *error when no view can
// be opened (no display, or a build without the view).
bool RunLiveView(Device& device, int scale, const StylusSink& stylus, const std::function<bool()>& step,
                 std::string* error);

}  // namespace ce::sim
