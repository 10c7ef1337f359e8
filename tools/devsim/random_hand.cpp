#include "tools/devsim/random_hand.h"

#include <algorithm>
#include <vector>

#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "tools/devsim/utf_text.h"

namespace devsim {

namespace {

// The share of steps of each kind, in percent (the rest: taps anywhere).
constexpr uint64_t kControlTapPercent = 25;
constexpr uint64_t kDetailTapPercent = 30;
constexpr uint64_t kDragPercent = 15;
constexpr uint64_t kKeyPercent = 10;
constexpr uint64_t kDoubleTapPercent = 5;
constexpr int kKeys[] = {ce::VK_LEFT, ce::VK_RIGHT, ce::VK_UP, ce::VK_DOWN, ce::VK_RETURN, ce::VK_ESCAPE};

// Smallest width and height of a window or a text's ink worth a tap.
constexpr int kMinTarget = 4;
// The taps on drawn detail: the points tried, and how far around each the detail is counted.
constexpr int kDetailTries = 12;
constexpr int kDetailReach = 5;

// What a person sees as something to tap: a rectangle on screen and what it is.
struct Target {
  ce::RECT rect;
  std::string what;
};

bool OnScreen(const ce::RECT& r, int width, int height) {
  return r.right - r.left >= kMinTarget && r.bottom - r.top >= kMinTarget && r.left >= 0 && r.top >= 0 &&
         r.right <= width && r.bottom <= height;
}

// Visible, enabled windows inside the screen and smaller than it (controls, message boxes, pop-ups),
// and the texts the programs drew that still show (the labels of their drawn buttons, the rows of
// their lists): what a person sees as controls.
std::vector<Target> Controls(ce::sim::Device& device, int width, int height) {
  std::vector<Target> out;
  for (const ce::sim::WindowInfo& w : ce::sim::ListWindows(device)) {
    const int ww = w.rect.right - w.rect.left, wh = w.rect.bottom - w.rect.top;
    if (!w.visible || !w.enabled || (ww >= width && wh >= height) || !OnScreen(w.rect, width, height)) continue;
    out.push_back({w.rect, Utf8(w.class_name) + " of " + Utf8(w.process_name)});
  }
  for (const ce::sim::ScreenText& t : ce::sim::ScreenTexts(device)) {
    if (!OnScreen(t.ink, width, height) || t.text.empty()) continue;
    out.push_back({t.ink, "\"" + t.text.substr(0, t.text.find('\n')) + "\""});
  }
  return out;
}

// Distinct colours in the square of kDetailReach pixels around a point: a drawn button, icon or
// label has many, a plain background few.
size_t Detail(const ce::sim::Image& screen, ce::POINT p) {
  std::vector<uint32_t> colours;
  for (int y = std::max(0, p.y - kDetailReach); y <= std::min(screen.height - 1, p.y + kDetailReach); ++y)
    for (int x = std::max(0, p.x - kDetailReach); x <= std::min(screen.width - 1, p.x + kDetailReach); ++x)
      colours.push_back(screen.At(x, y));
  std::sort(colours.begin(), colours.end());
  return static_cast<size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

// Of a few points drawn anywhere, the one on the most drawn detail: the drawn buttons and icons
// of programs that paint their own.
ce::POINT OnDetail(ce::sim::Device& device, SeededDraw& draw, int width, int height) {
  const ce::sim::Image screen = ce::sim::CaptureScreen(device);
  ce::POINT best{0, 0};
  size_t bestDetail = 0;
  for (int i = 0; i < kDetailTries; ++i) {
    const ce::POINT p{static_cast<int32_t>(draw.Below(static_cast<uint64_t>(width))),
                      static_cast<int32_t>(draw.Below(static_cast<uint64_t>(height)))};
    const size_t d = screen.width >= width && screen.height >= height ? Detail(screen, p) : 0;
    if (i == 0 || d > bestDetail) {
      best = p;
      bestDetail = d;
    }
  }
  return best;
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
  uint64_t kind = draw.Below(100);
  ce::sim::DeviceInput input(device);
  auto anywhere = [&] {
    return ce::POINT{static_cast<int32_t>(draw.Below(static_cast<uint64_t>(width))),
                     static_cast<int32_t>(draw.Below(static_cast<uint64_t>(height)))};
  };
  if (kind < kControlTapPercent) {
    const std::vector<Target> controls = Controls(device, width, height);
    if (!controls.empty()) {
      const Target& c = controls[draw.Below(controls.size())];
      const ce::POINT p{
          c.rect.left + static_cast<int32_t>(draw.Below(static_cast<uint64_t>(c.rect.right - c.rect.left))),
          c.rect.top + static_cast<int32_t>(draw.Below(static_cast<uint64_t>(c.rect.bottom - c.rect.top)))};
      input.Tap(p);
      return "tap " + At(p) + " on " + c.what;
    }
    kind = kControlTapPercent;  // nothing of the kind on screen: drawn detail instead
  }
  kind -= kControlTapPercent;
  if (kind < kDetailTapPercent) {
    const ce::POINT p = OnDetail(device, draw, width, height);
    input.Tap(p);
    return "tap " + At(p) + " on drawn detail";
  }
  kind -= kDetailTapPercent;
  if (kind < kDragPercent) {
    const ce::POINT from = anywhere(), to = anywhere();
    std::vector<ce::POINT> path;
    for (int i = 0; i <= 10; ++i)
      path.push_back({from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10});
    input.Drag(path);
    return "drag " + At(from) + "-" + At(to);
  }
  kind -= kDragPercent;
  if (kind < kKeyPercent) {
    const int vk = kKeys[draw.Below(sizeof kKeys / sizeof kKeys[0])];
    input.PressKey(static_cast<ce::BYTE>(vk));
    return "key " + std::to_string(vk);
  }
  kind -= kKeyPercent;
  if (kind < kDoubleTapPercent) {
    const ce::POINT p = anywhere();
    input.DoubleTap(p);
    return "double tap " + At(p);
  }
  const ce::POINT p = anywhere();
  input.Tap(p);
  return "tap " + At(p);
}

}  // namespace devsim
