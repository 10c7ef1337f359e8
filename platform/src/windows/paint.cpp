// Update regions and painting.
#include "platform/src/windows/window_system.h"

namespace ce {
namespace sim {

// Tracks what each window still has to paint and runs the painting of it. InvalidateRect adds to a
// window's update region and ValidateRect takes away from it; BeginPaint takes the whole region,
// turns it into the clip of a drawing context and has the background erased, and EndPaint gives
// the context back. The contexts come from a factory set from outside; without one, BeginPaint
// returns a null context. Window state is read and changed under the session lock, while messages
// and factory calls happen outside it.
bool GetWindowSurface(DeviceState& device, HWND hwnd, WindowSurface* out) {
  WindowSystem& ws = Windows(device);
  auto s = ws.Lock();
  Window* w = ws.Find(hwnd);
  if (w == nullptr || out == nullptr) return false;
  out->hwnd = hwnd;
  out->window = ws.ScreenRect(*w);
  out->client = ws.ClientScreenRect(*w);
  out->client_origin = POINT{out->client.left, out->client.top};
  out->visible = ws.IsShown(*w);
  out->visible_region = w->visible;
  out->visible_client_region = w->visible;
  out->visible_client_region.Intersect(out->client);
  out->update_region = w->update;
  // The window keeps its update region in client coordinates, and the surface gives it in screen
  // coordinates. With the client area at (10, 30), an update at (0, 5) is reported at (10, 35).
  out->update_region.Offset(out->client.left, out->client.top);
  return true;
}

SIZE ScreenSize(DeviceState& device) { return SIZE{device.options.screen_width, device.options.screen_height}; }

int AddVisibleRegionListener(DeviceState& device, VisibleRegionListener listener) {
  return Windows(device).AddListener(std::move(listener));
}

void RemoveVisibleRegionListener(DeviceState& device, int id) { Windows(device).RemoveListener(id); }

void SetPaintDcFactory(DeviceState& device, std::shared_ptr<PaintDcFactory> factory) {
  WindowSystem& ws = Windows(device);
  auto s = ws.Lock();
  ws.dc_factory = std::move(factory);
}

}  // namespace sim

namespace {

// Runs fn(ws, window) under the lock; false with the last error when hwnd is no window.
template <class Fn>
bool WithWindow(sim::ThreadState& self, HWND hwnd, Fn&& fn) {
  sim::WindowSystem& ws = sim::Windows(self);
  auto s = ws.Lock();
  sim::Window* w = ws.Find(hwnd);
  if (w == nullptr) {
    self.last_error = ERROR_INVALID_WINDOW_HANDLE;
    return false;
  }
  // The lock is held while fn runs, so fn must not send messages; UpdateWindow only notes the need
  // here and sends afterwards.
  fn(ws, *w);
  return true;
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, LPCRECT rc, BOOL erase) {
  sim::ThreadState& self = sim::Guest();
  if (!hwnd) {
    sim::WindowSystem& ws = sim::Windows(self);
    auto s = ws.Lock();
    std::vector<sim::Window*> all;
    ws.Collect(ws.Desktop(), all);
    // Without a window, every window is invalidated in full and rc is ignored.
    for (sim::Window* w : all) ws.Invalidate(*w, sim::Region(ws.ClientRect(*w)), erase != FALSE);
    return TRUE;
  }
  return WithWindow(self, hwnd,
                    [&](sim::WindowSystem& ws, sim::Window& w) {
                      ws.Invalidate(w, sim::Region(rc != nullptr ? *rc : ws.ClientRect(w)), erase != FALSE);
                    })
             ? TRUE
             : FALSE;
}

BOOL ValidateRect(HWND hwnd, LPCRECT rc) {
  sim::ThreadState& self = sim::Guest();
  return WithWindow(self, hwnd,
                    [&](sim::WindowSystem&, sim::Window& w) {
                      if (rc == nullptr) {
                        w.update.Clear();
                      } else {
                        w.update.Subtract(*rc);
                      }
                      // With nothing left to paint, a pending erase is dropped as well.
                      if (w.update.Empty()) w.erase = false;
                    })
             ? TRUE
             : FALSE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rc, BOOL) {
  sim::ThreadState& self = sim::Guest();
  bool any = false;
  // For a handle that is no window rc stays untouched, and the result is FALSE just as when
  // nothing needs painting.
  WithWindow(self, hwnd, [&](sim::WindowSystem&, sim::Window& w) {
    any = !w.update.Empty();
    if (rc != nullptr) *rc = w.update.Bounds();
  });
  return any ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  sim::ThreadState& self = sim::Guest();
  bool needed = false;
  if (!WithWindow(self, hwnd,
                  [&](sim::WindowSystem& ws, sim::Window& w) { needed = !w.update.Empty() && ws.IsShown(w); })) {
    return FALSE;
  }
  // Sent rather than posted, so the window has handled its painting before this returns.
  if (needed) SendMessage(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  sim::ThreadState& self = sim::Guest();
  if (ps == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  *ps = PAINTSTRUCT{};
  sim::WindowSystem& ws = sim::Windows(self);
  sim::WindowSurface surface{};
  sim::Region clip;
  std::shared_ptr<sim::PaintDcFactory> factory;
  bool erase = false;
  {
    auto s = ws.Lock();
    sim::Window* w = ws.Find(hwnd);
    if (w == nullptr || w->thread_id != self.id) {
      self.last_error = w == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_WINDOW_OF_OTHER_THREAD;
      return nullptr;
    }
    ps->rcPaint = w->update.Bounds();
    erase = w->erase;
    clip = std::move(w->update);
    // Emptied before the painting starts, so whatever is invalidated meanwhile is gathered for the
    // next WM_PAINT. The explicit clear is needed because a moved-from region has no guaranteed
    // content.
    w->update.Clear();
    w->erase = false;
    factory = ws.dc_factory;
  }
  if (factory) {
    // This takes the lock itself, so it comes after the block above. The surface's own update
    // region is already empty by now; clip holds the part to paint.
    sim::GetWindowSurface(*self.device, hwnd, &surface);
    clip.Offset(surface.client.left, surface.client.top);
    clip.Intersect(surface.visible_client_region);
    ps->hdc = factory->BeginPaintDc(hwnd, surface, clip);
  }
  ps->fErase = erase ? TRUE : FALSE;
  // The context must exist first, as the message carries it. An answer of 0 means the background
  // was not erased, so fErase stays TRUE and leaves that to the program.
  if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, ps->hdc.value, 0) == 0 ? TRUE : FALSE;
  return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  sim::ThreadState& self = sim::Guest();
  if (ps == nullptr) return FALSE;
  std::shared_ptr<sim::PaintDcFactory> factory;
  {
    sim::WindowSystem& ws = sim::Windows(self);
    auto s = ws.Lock();
    factory = ws.dc_factory;
  }
  if (factory && ps->hdc) factory->EndPaintDc(hwnd, ps->hdc);
  return TRUE;
}

}  // namespace ce
