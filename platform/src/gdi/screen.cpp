// The screen seen from the host: its size, captures and the drawing options of a device.
#include "ce/sim/screen.h"

#include "platform/src/gdi/gdi_state.h"

namespace ce::sim {

bool ConfigureScreen(Device& device, int width, int height) {
  gdi::State& g = gdi::Of(device.State());
  std::lock_guard lock(g.mu);
  // The size is fixed once the screen exists; before that, each side may be 1 to 4096.
  if (g.screen || width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
  g.screen_width = width;
  g.screen_height = height;
  device.State().options.screen_width = width;
  device.State().options.screen_height = height;
  return true;
}

SIZE ScreenSize(Device& device) {
  gdi::State& g = gdi::Of(device.State());
  std::lock_guard lock(g.mu);
  return SIZE{g.screen_width, g.screen_height};
}

Image CaptureScreen(Device& device, const RECT* area) {
  gdi::State& g = gdi::Of(device.State());
  Image image;
  RECT r{};
  {
    std::lock_guard lock(g.mu);
    const gdi::Surface& s = g.Screen().surface;
    r = RECT{0, 0, s.Width(), s.Height()};
    // An area wholly off the screen becomes {0,0,0,0}, which yields a 0 x 0 image without pixels.
    if (area != nullptr) r = gdi::Intersection(r, *area);
    image.width = r.right - r.left;
    image.height = r.bottom - r.top;
    image.argb.reserve(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (int y = r.top; y < r.bottom; ++y) {
      // Get may return an alpha of 0, so it is forced to 0xFF to make the capture opaque.
      for (int x = r.left; x < r.right; ++x) image.argb.push_back(s.Get(x, y) | 0xFF000000u);
    }
  }
  std::function<void(Image&, const RECT&)> overlay;
  {
    std::lock_guard lock(g.source_mu);
    overlay = g.overlay;
  }
  // Runs on a copy of the callback with neither lock held, so the overlay may itself call
  // functions that take g.mu or g.source_mu.
  if (overlay && image.width > 0 && image.height > 0) overlay(image, r);
  return image;
}

std::optional<Image> CaptureWindow(Device& device, HWND window) {
  gdi::State& g = gdi::Of(device.State());
  DcSurfaceSource source;
  {
    std::lock_guard lock(g.source_mu);
    source = g.window_source;
  }
  std::optional<DcSurface> surface;
  // Called after source_mu is released, for the same reason as the overlay in CaptureScreen.
  if (source && window) surface = source(window, false);
  if (!surface) return std::nullopt;
  // Copies screen pixels within the window's bounds, so anything drawn over the window shows too,
  // and parts off the screen are cut away.
  return CaptureScreen(device, &surface->bounds);
}

void SetDrawingOptions(Device& device, const DrawingOptions& options) {
  gdi::State& g = gdi::Of(device.State());
  std::lock_guard lock(g.mu);
  g.options = options;
}

void SetDcSurfaceSource(Device& device, DcSurfaceSource source) {
  gdi::State& g = gdi::Of(device.State());
  std::lock_guard lock(g.source_mu);
  g.window_source = std::move(source);
}

}  // namespace ce::sim
