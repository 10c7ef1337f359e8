/*
 * Drives the device's stylus and looks up its windows. Each gesture ends with a 300 ms wait, so a
 * following lookup sees what the tap led to. Lookups take the first match of ListWindows and so
 * rely on its order, front window first.
 */
#include "tools/devsim/tour_hand.h"

#include <vector>

#include "ce/kernel.h"

namespace devsim {

TourHand::TourHand(ce::sim::Device& device, int width, int height)
    : device_(device), input_(device), width_(width), height_(height) {}

void TourHand::Tap(int x, int y) {
  // The touch panel reports the resting stylus once more before it lifts.
  const ce::POINT pt{x, y};
  input_.StylusDown(pt);
  input_.Wait(25);
  input_.StylusMove(pt);
  input_.Wait(25);
  input_.StylusUp(pt);
  input_.Wait(300);
}

void TourHand::DoubleTap(int x, int y) {
  input_.DoubleTap(ce::POINT{x, y});
  input_.Wait(300);
}

void TourHand::Drag(int x0, int y0, int x1, int y1) {
  std::vector<ce::POINT> path;
  // Multiplying before dividing makes the last of the 21 points land exactly on the end: a 30
  // pixel drag starts 0, 1, 3 and ends at 30.
  for (int i = 0; i <= 20; ++i) path.push_back({x0 + (x1 - x0) * i / 20, y0 + (y1 - y0) * i / 20});
  input_.Drag(path);
  input_.Wait(300);
}

void TourHand::Wait(ce::DWORD ms) { input_.Wait(ms); }

std::optional<ce::RECT> TourHand::Find(const std::u16string& name) {
  for (const ce::sim::WindowInfo& w : ce::sim::ListWindows(device_)) {
    if (!w.visible || w.rect.right <= w.rect.left || w.rect.bottom <= w.rect.top) continue;
    if (w.title == name || w.class_name == name) return w.rect;
  }
  return std::nullopt;
}

bool TourHand::TapText(const std::u16string& text) {
  const auto rect = Find(text);
  if (!rect) return false;
  Tap((rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2);
  return true;
}

std::u16string TourHand::FrontTitle() {
  for (const ce::sim::WindowInfo& w : ce::sim::ListWindows(device_)) {
    if (w.depth != 0 || !w.visible || w.rect.right <= w.rect.left || w.rect.bottom <= w.rect.top) continue;
    return w.title;
  }
  return {};
}

bool TourHand::WaitFront(const std::u16string& title, ce::DWORD ms) {
  // The title is tested before each wait, so 0 ms still looks once; 250 ms looks at 0, 100, 200
  // and 300.
  for (ce::DWORD waited = 0;; waited += 100) {
    if (FrontTitle() == title) return true;
    if (waited >= ms) return false;
    input_.Wait(100);
  }
}

}  // namespace devsim
