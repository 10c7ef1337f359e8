// Window DCs on the screen framebuffer: GetDC, GetWindowDC and BeginPaint draw at the window's
// place on the screen, clipped to what of it is visible.
#include "ce/gdi.h"
#include "ce/sim/screen.h"
#include "platform/src/gdi/gdi_state.h"
#include "platform/src/windows/window_system.h"

namespace ce::sim {
namespace {

class ScreenPaintDcs : public PaintDcFactory {
 public:
  HDC BeginPaintDc(HWND, const WindowSurface& surface, const Region& paint_clip) override {
    return CreateScreenDC(surface.client_origin, paint_clip.Rects());
  }
  void EndPaintDc(HWND hwnd, HDC dc) override {
    if (dc) ReleaseDC(hwnd, dc);
  }
  bool EraseBackground(HWND, HDC dc, HBRUSH brush) override {
    if (!dc || !brush) return false;
    RECT box{};
    if (GetClipBox(dc, &box) == ERROR) return false;
    return FillRect(dc, &box, brush) != 0;
  }
};

}  // namespace

void ConnectWindowDrawing(WindowSystem& ws) {
  DeviceState& device = ws.device;
  HWND desktop;
  {
    auto s = ws.Lock();
    if (!ws.dc_factory) ws.dc_factory = std::make_shared<ScreenPaintDcs>();
    desktop = ws.Desktop().hwnd;
  }
  // The desktop paints itself black wherever it shows (what closed or hidden windows leave).
  ws.AddListener([desktop](HWND hwnd, const Region& visible) {
    if (hwnd != desktop || CurrentGuest() == nullptr || visible.Empty()) return;
    HDC dc = CreateScreenDC(POINT{0, 0}, visible.Rects());
    const RECT all = visible.Bounds();
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DeleteDC(dc);
  });
  gdi::State& g = gdi::Of(device);
  std::lock_guard lock(g.source_mu);
  if (g.window_source) return;  // a test installed its own
  g.window_source = [&device](HWND hwnd, bool client_area) -> std::optional<DcSurface> {
    WindowSurface w;
    if (!GetWindowSurface(device, hwnd, &w)) return std::nullopt;
    DcSurface d;
    if (client_area) {
      d.origin = w.client_origin;
      d.visible = w.visible_client_region.Rects();
      d.bounds = w.client;
    } else {
      d.origin = POINT{w.window.left, w.window.top};
      d.visible = w.visible_region.Rects();
      d.bounds = w.window;
    }
    return d;
  };
}

}  // namespace ce::sim
