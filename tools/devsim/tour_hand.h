// The tour's hand and eye on the device: taps and drags as a person gives them, the window in
// front and where a visible control stands (what a person sees before tapping it).
#pragma once

#include <optional>
#include <string>

#include "ce/rect.h"
#include "ce/sim/device.h"
#include "ce/sim/window_tools.h"

namespace devsim {

class TourHand {
 public:
  // Call on a guest thread (the boot's timeline).
  TourHand(ce::sim::Device& device, int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Large() const { return width_ == 480; }

  void Tap(int x, int y);
  // Two taps within the double-tap time.
  void DoubleTap(int x, int y);
  void Drag(int x0, int y0, int x1, int y1);
  void Wait(ce::DWORD ms);
  // Taps the middle of the top-most visible window (a control) whose text is `text`; false
  // when none shows.
  bool TapText(const std::u16string& text);
  // The title of the visible top-level window in front (empty: none).
  std::u16string FrontTitle();
  // Waits up to `ms` until the window in front is titled `title`.
  bool WaitFront(const std::u16string& title, ce::DWORD ms);
  // The screen rectangle of the top-most visible window titled or classed `name`.
  std::optional<ce::RECT> Find(const std::u16string& name);

 private:
  ce::sim::Device& device_;
  ce::sim::DeviceInput input_;
  int width_, height_;
};

}  // namespace devsim
