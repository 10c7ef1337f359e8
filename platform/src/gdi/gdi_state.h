// Drawing state of one device: the screen, the object table and the fonts. Every object is
// reached through its handle under the device's drawing lock.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ce/gdi.h"
#include "ce/sim/screen.h"
#include "platform/sim/device_state.h"
#include "platform/src/gdi/font_face.h"
#include "platform/src/gdi/region.h"
#include "platform/src/gdi/surface.h"

namespace ce::gdi {

enum class Kind { Dc, Bitmap, Brush, Pen, Font, Region };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
  bool stock = false;
};

struct BitmapObject : Object {
  BitmapObject(int w, int h, int bpp, bool bottom_up, int row_align)
      : Object(Kind::Bitmap), surface(w, h, bpp, bottom_up, row_align) {}
  Surface surface;
  bool dib = false;
  BITMAPINFOHEADER header{};
};
struct BrushObject : Object {
  explicit BrushObject(LOGBRUSH b) : Object(Kind::Brush), brush(b) {}
  LOGBRUSH brush;
};
struct PenObject : Object {
  explicit PenObject(LOGPEN p) : Object(Kind::Pen), pen(p) {}
  LOGPEN pen;
};
struct FontObject : Object {
  explicit FontObject(const LOGFONT& f) : Object(Kind::Font), font(f) {}
  LOGFONT font;
  std::shared_ptr<FontFace> face;  // resolved on first use
};
struct RegionObject : Object {
  explicit RegionObject(RectList r) : Object(Kind::Region), rects(std::move(r)) {}
  RectList rects;
};

template <class T>
struct Selected {
  HGDIOBJ handle;
  std::shared_ptr<T> object;
};

// What SaveDC keeps.
struct DcState {
  Selected<BitmapObject> bitmap;  // memory DCs only
  Selected<BrushObject> brush;
  Selected<PenObject> pen;
  Selected<FontObject> font;
  std::optional<RectList> clip;  // DC coordinates; none: the DC's own bounds
  COLORREF text_colour = RGB(0, 0, 0);
  COLORREF bk_colour = RGB(255, 255, 255);
  int bk_mode = OPAQUE;
  UINT text_align = TA_LEFT | TA_TOP;
  int stretch_mode = COLORONCOLOR;
  POINT position{0, 0};
};

struct DcObject : Object {
  DcObject() : Object(Kind::Dc) {}
  bool memory = false;
  POINT origin{0, 0};  // screen DCs: DC (0, 0) on the screen
  RectList visible;    // screen DCs: screen coordinates
  DcState state;
  std::vector<DcState> saved;
};

struct State {
  explicit State(sim::DeviceState& d);

  sim::DeviceState& device;
  std::mutex mu;
  int screen_width;  // from the device's options
  int screen_height;
  std::shared_ptr<BitmapObject> screen;  // built on first use
  std::unordered_map<uint32_t, std::shared_ptr<Object>> objects;
  std::array<HGDIOBJ, 18> stock{};
  sim::DrawingOptions options;
  FontEngine fonts;

  std::mutex source_mu;
  sim::DcSurfaceSource window_source;
  // Drawn over every capture of the screen (the cursor): the captured part and where it lies
  // on the screen. Called without any drawing lock held.
  std::function<void(sim::Image& image, const RECT& area)> overlay;  // under source_mu

  // Under mu.
  BitmapObject& Screen();
  HGDIOBJ Add(std::shared_ptr<Object> object);
  std::shared_ptr<Object> Find(HGDIOBJ h) const;
  template <class T>
  std::shared_ptr<T> FindAs(HGDIOBJ h, Kind kind) const {
    auto o = Find(h);
    return o && o->kind == kind ? std::static_pointer_cast<T>(o) : nullptr;
  }
  std::shared_ptr<DcObject> FindDc(HDC h) const { return FindAs<DcObject>(h, Kind::Dc); }
  FontFace& FaceOf(FontObject& font);
  // A new DC with the stock objects selected.
  std::shared_ptr<DcObject> NewDc();
};

// The drawing state of the calling guest thread's device.
State& Of(sim::DeviceState& device);
State& Current();
// Sets the calling guest thread's last error.
void Fail(DWORD error);

// Runs op(state, dc) under the lock; `fallback` (last error set) when the handle names no DC.
template <class R, class Op>
R WithDc(HDC dc, R fallback, Op op) {
  State& g = Current();
  std::lock_guard lock(g.mu);
  auto d = g.FindDc(dc);
  if (!d) {
    Fail(ERROR_INVALID_HANDLE);
    return fallback;
  }
  return op(g, *d);
}

// Where a DC draws: its surface, the offset of DC coordinates on it and the clip in surface
// coordinates (inside the surface).
struct Target {
  Surface* surface = nullptr;
  POINT origin{0, 0};
  RectList clip;
};
Target TargetOf(State& g, DcObject& dc);

// Whether the line of a hatch style passes through pixel (x, y) of its 8 x 8 cell.
inline bool HatchLine(LONG style, int x, int y) {
  switch (style) {
    case HS_HORIZONTAL:
      return y == 0;
    case HS_VERTICAL:
      return x == 0;
    case HS_FDIAGONAL:
      return x == y;
    case HS_BDIAGONAL:
      return x + y == 7;
    case HS_CROSS:
      return x == 0 || y == 0;
    case HS_DIAGCROSS:
      return x == y || x + y == 7;
    default:
      return false;
  }
}

// What a brush puts on each pixel of a target: its colour, or for a hatched brush the lines in
// its colour and between them the DC's background colour (OPAQUE) or nothing (TRANSPARENT).
// Hatch cells count from the DC's (0, 0).
struct BrushPaint {
  LOGBRUSH brush{};
  uint32_t colour = 0;
  uint32_t background = 0;
  bool opaque = true;
  POINT origin{0, 0};

  BrushPaint(const LOGBRUSH& b, const DcState& state, const Target& t)
      : brush(b),
        colour(ArgbFromColorref(b.lbColor)),
        background(ArgbFromColorref(state.bk_colour)),
        opaque(state.bk_mode != TRANSPARENT),
        origin(t.origin) {}
  bool Paints() const { return brush.lbStyle != BS_NULL; }
  // The colour at surface pixel (x, y); false where the pixel stays as it is.
  bool At(LONG x, LONG y, uint32_t* argb) const {
    if (brush.lbStyle == BS_NULL) return false;
    if (brush.lbStyle != BS_HATCHED) {
      *argb = colour;
      return true;
    }
    const int cx = static_cast<int>(((int64_t{x} - origin.x) % 8 + 8) % 8);
    const int cy = static_cast<int>(((int64_t{y} - origin.y) % 8 + 8) % 8);
    if (HatchLine(brush.lbHatch, cx, cy)) {
      *argb = colour;
      return true;
    }
    *argb = background;
    return opaque;
  }
};

// DC coordinates moved onto the target's surface, saturating instead of overflowing.
inline LONG Shift(LONG v, LONG d) {
  const int64_t r = int64_t{v} + d;
  return static_cast<LONG>(r < INT32_MIN ? INT32_MIN : r > INT32_MAX ? INT32_MAX : r);
}
inline RECT ToSurface(const Target& t, const RECT& r) {
  return RECT{Shift(r.left, t.origin.x), Shift(r.top, t.origin.y), Shift(r.right, t.origin.x),
              Shift(r.bottom, t.origin.y)};
}
// Text positions and line ends beyond this are refused (ERROR_INVALID_PARAMETER).
inline constexpr int64_t kMaxTextCoordinate = int64_t{1} << 27;
inline constexpr int64_t kMaxLineCoordinate = 32767;
inline bool Within(int64_t v, int64_t limit) { return v >= -limit && v <= limit; }

}  // namespace ce::gdi
