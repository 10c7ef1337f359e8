// Device contexts: the screen, windows' surfaces, memory DCs and their attributes.
#include <algorithm>

#include "ce/gdi.h"
#include "ce/sim/screen.h"
#include "platform/src/gdi/gdi_state.h"

namespace ce {
namespace {

using gdi::DcObject;

// Runs op on the DC under the lock; `fallback` when the handle names no DC.
template <class R, class Op>
R WithDc(HDC dc, R fallback, Op op) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  auto d = g.FindDc(dc);
  if (!d) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return fallback;
  }
  // The lock is still held and d shares ownership of the DC, so op can read and change both as one
  // step.
  return op(g, *d);
}

// The caller must hold g.mu, since Add changes the shared object table.
HDC AddScreenDc(gdi::State& g, POINT origin, gdi::RectList visible) {
  auto d = g.NewDc();
  d->origin = origin;
  d->visible = std::move(visible);
  return HDC(g.Add(std::move(d)));
}

// A DC on a window's surface as the window system describes it.
HDC WindowDc(HWND window, bool client_area) {
  gdi::State& g = gdi::Current();
  sim::DcSurfaceSource source;
  {
    // The callback is copied under its own lock and called after that lock is released but before
    // g.mu is taken, so this function holds neither while the window system answers.
    std::lock_guard lock(g.source_mu);
    source = g.window_source;
  }
  std::optional<sim::DcSurface> surface;
  if (source) surface = source(window, client_area);
  if (!surface) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::lock_guard lock(g.mu);
  return AddScreenDc(g, surface->origin, gdi::CombineRects(surface->visible, {}, RGN_OR));
}

}  // namespace

HDC GetDC(HWND window) {
  gdi::State& g = gdi::Current();
  if (!window) {
    std::lock_guard lock(g.mu);
    // Without a window the DC covers the whole screen: origin at the corner and one visible
    // rectangle of full size.
    const RECT all{0, 0, g.Screen().surface.Width(), g.Screen().surface.Height()};
    return AddScreenDc(g, POINT{0, 0}, {all});
  }
  return WindowDc(window, true);
}

HDC GetWindowDC(HWND window) {
  if (!window) return GetDC(nullptr);
  return WindowDc(window, false);
}

// The window is not consulted. The DC is destroyed, so attributes set on it do not carry over to
// the next GetDC.
int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc) ? 1 : 0; }

HDC CreateCompatibleDC(HDC dc) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  // The given DC is only checked, and nothing is copied from it; null is accepted.
  if (dc && !g.FindDc(dc)) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto d = g.NewDc();
  d->memory = true;
  // A memory DC starts with stock object 16 as its bitmap. The object is kept beside the handle
  // because GetDeviceCaps follows that pointer without a test.
  d->state.bitmap.handle = g.stock[16];
  d->state.bitmap.object = g.FindAs<gdi::BitmapObject>(g.stock[16], gdi::Kind::Bitmap);
  return HDC(g.Add(std::move(d)));
}

BOOL DeleteDC(HDC dc) {
  gdi::State& g = gdi::Current();
  // Declared before the lock and so destroyed after it: if this is the last reference, the DC's
  // destructor runs with g.mu already released.
  std::shared_ptr<gdi::Object> doomed;
  std::lock_guard lock(g.mu);
  auto d = g.FindDc(dc);
  if (!d) {
    gdi::Fail(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  g.objects.erase(dc.value);
  doomed = std::move(d);
  return TRUE;
}

// The result is the new stack depth, which is also the level to hand to RestoreDC: the first save
// gives 1.
int SaveDC(HDC dc) {
  return WithDc(dc, 0, [](gdi::State&, DcObject& d) {
    d.saved.push_back(d.state);
    return static_cast<int>(d.saved.size());
  });
}

BOOL RestoreDC(HDC dc, int saved) {
  return WithDc(dc, FALSE, [&](gdi::State&, DcObject& d) -> BOOL {
    const int depth = static_cast<int>(d.saved.size());
    // Negative levels count back from the newest. With three saved states, -1 gives level 3 and -3
    // gives level 1, while 0 and -4 both end at 0 and are refused.
    const int level = saved < 0 ? depth + 1 + saved : saved;
    if (level < 1 || level > depth) {
      gdi::Fail(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    d.state = d.saved[static_cast<size_t>(level - 1)];
    // The restored level is dropped along with those above it, so it cannot be restored twice.
    d.saved.resize(static_cast<size_t>(level - 1));
    return TRUE;
  });
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  // Keeping only the low 24 bits means a stored colour can never equal CLR_INVALID, the failure
  // result.
  return WithDc(dc, CLR_INVALID,
                [&](gdi::State&, DcObject& d) { return std::exchange(d.state.text_colour, colour & 0xFFFFFFu); });
}
COLORREF GetTextColor(HDC dc) {
  return WithDc(dc, CLR_INVALID, [](gdi::State&, DcObject& d) { return d.state.text_colour; });
}
COLORREF SetBkColor(HDC dc, COLORREF colour) {
  return WithDc(dc, CLR_INVALID,
                [&](gdi::State&, DcObject& d) { return std::exchange(d.state.bk_colour, colour & 0xFFFFFFu); });
}
COLORREF GetBkColor(HDC dc) {
  return WithDc(dc, CLR_INVALID, [](gdi::State&, DcObject& d) { return d.state.bk_colour; });
}
int SetBkMode(HDC dc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) {
    gdi::Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return WithDc(dc, 0, [&](gdi::State&, DcObject& d) { return std::exchange(d.state.bk_mode, mode); });
}
int GetBkMode(HDC dc) {
  return WithDc(dc, 0, [](gdi::State&, DcObject& d) { return d.state.bk_mode; });
}
UINT SetTextAlign(HDC dc, UINT align) {
  return WithDc(dc, 0xFFFFFFFFu, [&](gdi::State&, DcObject& d) { return std::exchange(d.state.text_align, align); });
}
UINT GetTextAlign(HDC dc) {
  return WithDc(dc, 0xFFFFFFFFu, [](gdi::State&, DcObject& d) { return d.state.text_align; });
}
int SetStretchBltMode(HDC dc, int mode) {
  return WithDc(dc, 0, [&](gdi::State&, DcObject& d) { return std::exchange(d.state.stretch_mode, mode); });
}

int GetDeviceCaps(HDC dc, int index) {
  return WithDc(dc, 0, [&](gdi::State& g, DcObject& d) {
    // Colour depth follows the bitmap selected into a memory DC, but the resolution queries below
    // report the screen for both kinds.
    const gdi::Surface& s = d.memory ? d.state.bitmap.object->surface : g.Screen().surface;
    switch (index) {
      case HORZRES:
        return g.Screen().surface.Width();
      case VERTRES:
        return g.Screen().surface.Height();
      case BITSPIXEL:
        return s.BitsPerPixel();
      case PLANES:
        return 1;
      default:
        return 0;
    }
  });
}

namespace sim {

HDC CreateScreenDC(POINT origin, const std::vector<RECT>& visible) {
  gdi::State& g = gdi::Current();
  std::lock_guard lock(g.mu);
  return AddScreenDc(g, origin, gdi::CombineRects(visible, {}, RGN_OR));
}

// Changes the DC in place, so its handle, selected objects and saved states survive a new origin
// or visible area.
bool SetScreenDCSurface(HDC dc, POINT origin, const std::vector<RECT>& visible) {
  return WithDc(dc, false, [&](gdi::State&, DcObject& d) {
    if (d.memory) return false;
    d.origin = origin;
    d.visible = gdi::CombineRects(visible, {}, RGN_OR);
    return true;
  });
}

}  // namespace sim
}  // namespace ce
