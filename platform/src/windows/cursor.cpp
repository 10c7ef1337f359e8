// Animated cursors: loaded from a module's bitmap resources and set device-wide. The current
// frame is drawn over the screen (every capture of it) at the stylus's last point, or the
// screen's centre before the first touch, its frames following the device clock.
#include <algorithm>

#include "ce/resources.h"
#include "ce/sim/cursor.h"
#include "ce/sim/device.h"
#include "ce/windows.h"
#include "imaging/imaging.h"
#include "platform/src/gdi/gdi_state.h"
#include "platform/src/windows/window_system.h"

namespace ce::sim {
namespace {

// Keeps a table of loaded cursors and paints the current one into screen images.
// LoadAnimatedCursor reads the frames and registers an overlay once; from then on the overlay
// calls DrawCursor, which gets the frame and position from FrameNow and mixes it in pixel by pixel
// with Blend. SetCursor and ShowCursor change only the shared state that FrameNow reads, so they
// draw nothing themselves. That state belongs to the window system and is accessed under its lock.
uint32_t Blend(uint32_t under, uint32_t over) {
  const uint32_t a = over >> 24;
  if (a == 0xFF) return over | 0xFF000000u;
  if (a == 0) return under;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t s = (over >> shift) & 0xFF;
    const uint32_t d = (under >> shift) & 0xFF;
    // Adding 127 before the division rounds to the nearest value: s = 200, d = 100, a = 128 gives
    // 38427 / 255 = 150.
    out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// The frame shown now, and where its centre lies; null while no cursor shows.
std::shared_ptr<const WindowSystem::CursorFrame> FrameNow(WindowSystem& ws, POINT* centre) {
  auto s = ws.Lock();
  const auto it = ws.cursors.find(ws.current_cursor.value);
  if (it == ws.cursors.end() || ws.cursor_count < 0 || it->second.pictures.empty()) return nullptr;
  const WindowSystem::AnimatedCursor& c = it->second;
  // Clamped so that a clock reading earlier than the start cannot produce a negative index.
  const int64_t elapsed = std::max<int64_t>(0, ws.device.clock.NowMs() - ws.cursor_since_ms);
  // Neither divisor is zero, since LoadAnimatedCursor refuses counts and durations below 1, and it
  // stores one picture per frame. With 4 frames of 100 ms, 950 ms gives 9 % 4 = frame 1.
  const auto index = static_cast<size_t>((elapsed / c.frame_ms) % c.frames);
  *centre = ws.stylus_point ? *ws.stylus_point
                            : POINT{ws.device.options.screen_width / 2, ws.device.options.screen_height / 2};
  return c.pictures[index];
}

void DrawCursor(WindowSystem& ws, Image& image, const RECT& area) {
  POINT centre{};
  // The shared pointer keeps the frame alive while it is drawn, after FrameNow has released the
  // lock.
  const auto frame = FrameNow(ws, &centre);
  if (!frame) return;
  // Screen position relative to the captured area; it is negative when the frame starts outside,
  // and the loops then skip the rows and columns that fall off the image.
  const int left = centre.x - frame->width / 2 - area.left;
  const int top = centre.y - frame->height / 2 - area.top;
  for (int y = std::max(0, -top); y < frame->height && top + y < image.height; ++y) {
    for (int x = std::max(0, -left); x < frame->width && left + x < image.width; ++x) {
      uint32_t pixel = frame->argb[static_cast<size_t>(y) * static_cast<size_t>(frame->width) + x];
      // Frames without an alpha channel are made opaque, or Blend could treat them as transparent.
      if (!frame->alpha) pixel |= 0xFF000000u;
      uint32_t& under = image.argb[static_cast<size_t>(top + y) * static_cast<size_t>(image.width) + (left + x)];
      under = Blend(under, pixel);
    }
  }
}

// Joins the cursor to the screen's captures (once per device).
void ConnectCursor(WindowSystem& ws) {
  {
    auto s = ws.Lock();
    if (ws.cursor_overlay) return;
    ws.cursor_overlay = true;
  }
  // The window lock is already released here, so the two locks are not nested; DrawCursor takes
  // the window lock when the overlay runs. The overlay refers to ws, which must outlive it.
  gdi::State& g = gdi::Of(ws.device);
  std::lock_guard lock(g.source_mu);
  g.overlay = [&ws](Image& image, const RECT& area) { DrawCursor(ws, image, area); };
}

}  // namespace
}  // namespace ce::sim

namespace ce {

HCURSOR LoadAnimatedCursor(HINSTANCE module, DWORD firstBitmap, int frames, int frameMs) {
  sim::ThreadState& self = sim::Guest();
  if (frames <= 0 || frameMs <= 0) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return HCURSOR{};
  }
  std::vector<std::shared_ptr<const sim::WindowSystem::CursorFrame>> pictures;
  imaging::ImagingFactory factory;
  for (int i = 0; i < frames; ++i) {
    // Frames are consecutive bitmap resources from firstBitmap on. One missing resource fails the
    // whole load before anything is registered.
    const std::u16string_view path = FindBitmapResource(module, firstBitmap + static_cast<DWORD>(i));
    if (path.empty()) {
      self.last_error = ERROR_RESOURCE_NAME_NOT_FOUND;
      return HCURSOR{};
    }
    // A frame whose file cannot be read is the cursor's still, but draws nothing.
    std::unique_ptr<imaging::Image> image;
    if (SUCCEEDED(factory.CreateImageFromFile(path, &image)) && image) {
      auto frame = std::make_shared<sim::WindowSystem::CursorFrame>();
      frame->width = image->width();
      frame->height = image->height();
      frame->alpha = image->hasAlpha();
      frame->argb = image->argb();
      pictures.push_back(std::move(frame));
    } else {
      pictures.push_back(std::make_shared<sim::WindowSystem::CursorFrame>());
    }
  }
  sim::WindowSystem& ws = sim::Windows(self);
  // Called before the lock below because ConnectCursor takes it too.
  sim::ConnectCursor(ws);
  auto s = ws.Lock();
  const uint32_t id = ws.next_cursor++;
  ws.cursors[id] = sim::WindowSystem::AnimatedCursor{module, firstBitmap, frames, frameMs, std::move(pictures)};
  return HCURSOR{id};
}

HCURSOR SetCursor(HCURSOR cursor) {
  sim::WindowSystem& ws = sim::Windows(sim::Guest());
  auto s = ws.Lock();
  const HCURSOR previous = ws.current_cursor;
  // An unknown handle selects no cursor.
  const HCURSOR next = ws.cursors.count(cursor.value) != 0 ? cursor : HCURSOR{};
  // Setting the same cursor again leaves its animation running instead of restarting it.
  if (next != previous) ws.cursor_since_ms = ws.device.clock.NowMs();
  ws.current_cursor = next;
  return previous;
}

int ShowCursor(BOOL show) {
  sim::WindowSystem& ws = sim::Windows(sim::Guest());
  auto s = ws.Lock();
  // A counter, not a switch: the cursor shows while it is 0 or more, so from 0 two hides need two
  // shows.
  ws.cursor_count += show != FALSE ? 1 : -1;
  return ws.cursor_count;
}

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  sim::WindowSystem& ws = sim::Windows(sim::Guest());
  auto s = ws.Lock();
  *point = ws.stylus_point ? *ws.stylus_point
                           : POINT{ws.device.options.screen_width / 2, ws.device.options.screen_height / 2};
  return TRUE;
}

}  // namespace ce

namespace ce::sim {

CursorInfo CurrentCursor(Device& device) {
  WindowSystem& ws = Windows(device.State());
  auto s = ws.Lock();
  CursorInfo info;
  const auto it = ws.cursors.find(ws.current_cursor.value);
  if (it == ws.cursors.end()) return info;
  // Reports the counter's state even while another condition, such as the screen area captured,
  // keeps the cursor out of an image.
  info.shown = ws.cursor_count >= 0;
  info.firstBitmap = it->second.first_bitmap;
  info.frames = it->second.frames;
  info.frameMs = it->second.frame_ms;
  return info;
}

}  // namespace ce::sim
