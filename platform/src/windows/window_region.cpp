// Window regions: the pixels of a window that it paints and takes taps on.
#include <vector>

#include "ce/gdi.h"
#include "ce/windows.h"
#include "platform/src/windows/window_system.h"

namespace ce {

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
  sim::ThreadState& self = sim::Guest();
  std::optional<sim::Region> shape;
  if (region) {
    if (GetObjectType(HGDIOBJ{region.value}) != OBJ_REGION) {
      self.last_error = ERROR_INVALID_HANDLE;
      return 0;
    }
    std::vector<RECT> rects(GetRegionRects(region, 0, nullptr));
    GetRegionRects(region, static_cast<DWORD>(rects.size()), rects.data());
    shape.emplace();
    for (const RECT& r : rects) shape->Add(r);
  }
  sim::WindowSystem& ws = sim::Windows(self);
  {
    auto s = ws.Lock();
    sim::Window* w = ws.Find(hwnd);
    if (w == nullptr || w == &ws.Desktop()) {
      self.last_error = ERROR_INVALID_WINDOW_HANDLE;
      return 0;
    }
    w->shape = std::move(shape);
    // An unseen window's new shape counts from when it shows.
    if (ws.IsShown(*w)) ws.Relayout(redraw != FALSE ? std::vector<sim::Window*>{w} : std::vector<sim::Window*>{});
  }
  if (region) DeleteObject(region);  // the system's from now on
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
  sim::ThreadState& self = sim::Guest();
  std::optional<sim::Region> shape;
  if (!sim::WithWindow(self, hwnd, [&](sim::WindowSystem&, sim::Window& w) { shape = w.shape; })) return ERROR;
  if (!shape || !SetRectRgn(region, 0, 0, 0, 0)) return ERROR;
  int kind = NULLREGION;
  for (const RECT& r : shape->Rects()) {
    const HRGN part = CreateRectRgnIndirect(&r);
    kind = CombineRgn(region, region, part, RGN_OR);
    DeleteObject(part);
  }
  return kind;
}

}  // namespace ce
