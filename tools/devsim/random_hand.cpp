#include "tools/devsim/random_hand.h"

#include <vector>

#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "tools/devsim/utf_text.h"

namespace devsim {

namespace {

// The share of steps of each kind, in percent (the rest: taps anywhere).
constexpr uint64_t kControlTapPercent = 55;
constexpr uint64_t kDragPercent = 15;
constexpr uint64_t kKeyPercent = 10;
constexpr uint64_t kDoubleTapPercent = 5;
constexpr int kKeys[] = {ce::VK_LEFT, ce::VK_RIGHT, ce::VK_UP, ce::VK_DOWN, ce::VK_RETURN, ce::VK_ESCAPE};

// Visible, enabled child windows inside the screen and smaller than it: what a person sees as
// controls. Windows of the tools' own processes are left out.
std::vector<ce::sim::WindowInfo> Controls(ce::sim::Device& device, int width, int height) {
  std::vector<ce::sim::WindowInfo> out;
  for (const ce::sim::WindowInfo& w : ce::sim::ListWindows(device)) {
    const int ww = w.rect.right - w.rect.left, wh = w.rect.bottom - w.rect.top;
    if (!w.visible || !w.enabled || w.depth == 0 || ww <= 0 || wh <= 0) continue;
    if (ww >= width && wh >= height) continue;
    if (w.rect.left < 0 || w.rect.top < 0 || w.rect.right > width || w.rect.bottom > height) continue;
    out.push_back(w);
  }
  return out;
}

std::string At(ce::POINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

}  // namespace

uint64_t SeededDraw::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::string RandomHandStep(ce::sim::Device& device, uint64_t seed, uint64_t step, int width, int height) {
  SeededDraw draw(seed ^ (step * 0xD1B54A32D192ED03ull));
  const uint64_t kind = draw.Below(100);
  ce::sim::DeviceInput input(device);
  auto anywhere = [&] {
    return ce::POINT{static_cast<int32_t>(draw.Below(static_cast<uint64_t>(width))),
                     static_cast<int32_t>(draw.Below(static_cast<uint64_t>(height)))};
  };
  if (kind < kControlTapPercent) {
    const std::vector<ce::sim::WindowInfo> controls = Controls(device, width, height);
    if (!controls.empty()) {
      const ce::sim::WindowInfo& c = controls[draw.Below(controls.size())];
      const ce::POINT p{
          c.rect.left + static_cast<int32_t>(draw.Below(static_cast<uint64_t>(c.rect.right - c.rect.left))),
          c.rect.top + static_cast<int32_t>(draw.Below(static_cast<uint64_t>(c.rect.bottom - c.rect.top)))};
      input.Tap(p);
      return "tap " + At(p) + " on " + Utf8(c.class_name) + " of " + Utf8(c.process_name);
    }
  } else if (kind < kControlTapPercent + kDragPercent) {
    const ce::POINT from = anywhere(), to = anywhere();
    std::vector<ce::POINT> path;
    for (int i = 0; i <= 10; ++i)
      path.push_back({from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10});
    input.Drag(path);
    return "drag " + At(from) + "-" + At(to);
  } else if (kind < kControlTapPercent + kDragPercent + kKeyPercent) {
    const int vk = kKeys[draw.Below(sizeof kKeys / sizeof kKeys[0])];
    input.PressKey(static_cast<ce::BYTE>(vk));
    return "key " + std::to_string(vk);
  } else if (kind < kControlTapPercent + kDragPercent + kKeyPercent + kDoubleTapPercent) {
    const ce::POINT p = anywhere();
    input.DoubleTap(p);
    return "double tap " + At(p);
  }
  const ce::POINT p = anywhere();
  input.Tap(p);
  return "tap " + At(p);
}

}  // namespace devsim
