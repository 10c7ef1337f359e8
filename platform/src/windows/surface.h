// What the drawing layer needs of the window system: where a window is on the screen, which
// of its pixels are visible, what needs painting, a notice when the visible part of a window
// changes, and the hook through which BeginPaint gets its DC.
//
// All regions are in screen coordinates. A window's visible region is its window rectangle
// clipped by its ancestors' client areas, minus every window above it and minus its own
// visible children (windows always clip siblings and children): every screen pixel belongs
// to exactly one window, or to the desktop.
#pragma once

#include <functional>
#include <memory>

#include "ce/rect.h"
#include "ce/types.h"
#include "platform/src/windows/region.h"

namespace ce::sim {

struct DeviceState;

struct WindowSurface {
  HWND hwnd;
  RECT window;                   // window rectangle on the screen
  RECT client;                   // client area on the screen
  POINT client_origin;           // = client.left, client.top
  bool visible;                  // the window and all its ancestors are shown
  Region visible_region;         // pixels of the window on screen
  Region visible_client_region;  // the same, within the client area
  Region update_region;          // pixels waiting for WM_PAINT (within the client area)
};

// Snapshot of a window's geometry (any thread); false when hwnd is no window.
bool GetWindowSurface(DeviceState& device, HWND hwnd, WindowSurface* out);
// The screen size of the device.
SIZE ScreenSize(DeviceState& device);

// Called after a change (show, hide, move, z-order, destroy) on the thread that made it,
// outside the window system's lock, once per window whose visible region changed; a
// destroyed window is reported with an empty region. Returns an id for removal.
using VisibleRegionListener = std::function<void(HWND hwnd, const Region& visible)>;
int AddVisibleRegionListener(DeviceState& device, VisibleRegionListener listener);
void RemoveVisibleRegionListener(DeviceState& device, int id);

// BeginPaint asks the factory for the DC of the paint (its origin the client origin, its
// clip `paint_clip`: the update region within the visible client region) and EndPaint gives
// it back. Without a factory, BeginPaint returns a null DC. EraseBackground serves
// WM_ERASEBKGND in DefWindowProc: true when it erased with the class brush.
class PaintDcFactory {
 public:
  virtual ~PaintDcFactory() = default;
  virtual HDC BeginPaintDc(HWND hwnd, const WindowSurface& surface, const Region& paint_clip) = 0;
  virtual void EndPaintDc(HWND hwnd, HDC dc) = 0;
  virtual bool EraseBackground(HWND hwnd, HDC dc, HBRUSH classBrush) = 0;
};
void SetPaintDcFactory(DeviceState& device, std::shared_ptr<PaintDcFactory> factory);

}  // namespace ce::sim
