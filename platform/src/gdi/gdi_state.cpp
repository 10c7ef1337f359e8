/*
 * Builds and serves the drawing state of a device: a table from handles to shared objects, the
 * stock objects, the screen bitmap and the resolved fonts. The constructor registers the stock
 * objects, from which new DCs later take their default brush, pen and font. Drawing code finds a
 * DC by its handle and asks for its target, which turns the DC's origin, visible area and clip
 * into one surface with a clip list.
 */
#include "platform/src/gdi/gdi_state.h"

#include "ce/kernel.h"
#include "platform/src/common/device_extension.h"

namespace ce::gdi {
namespace {

LOGFONT SystemFont() {
  LOGFONT f{};
  f.lfHeight = kDefaultCellHeight;
  f.lfWeight = FW_NORMAL;
  const char16_t name[] = u"System";
  std::copy(std::begin(name), std::end(name), f.lfFaceName);
  return f;
}

}  // namespace

State::State(sim::DeviceState& d)
    : device(d), screen_width(d.options.screen_width), screen_height(d.options.screen_height) {
  // The stock flag makes DeleteObject report success without removing the object, so these handles
  // outlast any attempt to delete them.
  auto stock_object = [&](int index, std::shared_ptr<Object> o) {
    o->stock = true;
    stock[static_cast<size_t>(index)] = Add(std::move(o));
  };
  stock_object(WHITE_BRUSH, std::make_shared<BrushObject>(LOGBRUSH{BS_SOLID, RGB(255, 255, 255), 0}));
  stock_object(LTGRAY_BRUSH, std::make_shared<BrushObject>(LOGBRUSH{BS_SOLID, RGB(192, 192, 192), 0}));
  stock_object(GRAY_BRUSH, std::make_shared<BrushObject>(LOGBRUSH{BS_SOLID, RGB(128, 128, 128), 0}));
  stock_object(DKGRAY_BRUSH, std::make_shared<BrushObject>(LOGBRUSH{BS_SOLID, RGB(64, 64, 64), 0}));
  stock_object(BLACK_BRUSH, std::make_shared<BrushObject>(LOGBRUSH{BS_SOLID, RGB(0, 0, 0), 0}));
  stock_object(NULL_BRUSH, std::make_shared<BrushObject>(LOGBRUSH{BS_NULL, 0, 0}));
  stock_object(WHITE_PEN, std::make_shared<PenObject>(LOGPEN{PS_SOLID, {1, 0}, RGB(255, 255, 255)}));
  stock_object(BLACK_PEN, std::make_shared<PenObject>(LOGPEN{PS_SOLID, {1, 0}, RGB(0, 0, 0)}));
  stock_object(NULL_PEN, std::make_shared<PenObject>(LOGPEN{PS_NULL, {1, 0}, 0}));
  stock_object(SYSTEM_FONT, std::make_shared<FontObject>(SystemFont()));
  stock_object(DEFAULT_GUI_FONT, std::make_shared<FontObject>(SystemFont()));
  // The 1x1 bitmap a new memory DC holds (slot 16 is no public stock object).
  stock_object(16, std::make_shared<BitmapObject>(1, 1, 32, false, 4));
}

BitmapObject& State::Screen() {
  if (!screen) screen = std::make_shared<BitmapObject>(screen_width, screen_height, 32, false, 4);
  return *screen;
}

HGDIOBJ State::Add(std::shared_ptr<Object> object) {
  const HGDIOBJ h{device.ids.Next()};
  objects.emplace(h.value, std::move(object));
  return h;
}

std::shared_ptr<Object> State::Find(HGDIOBJ h) const {
  const auto it = objects.find(h.value);
  return it == objects.end() ? nullptr : it->second;
}

FontFace& State::FaceOf(FontObject& font) {
  // A cached FreeType face is resolved again once the test font is demanded, so the option also
  // reaches fonts already in use.
  if (!font.face || (options.test_font_only && !font.face->Synthetic())) {
    font.face = fonts.Resolve(font.font, options.test_font_only);
  }
  return *font.face;
}

std::shared_ptr<DcObject> State::NewDc() {
  auto dc = std::make_shared<DcObject>();
  // T comes from the slot's own type, so kind must name the matching object type for the static
  // cast in FindAs to hold.
  auto take = [&](auto& slot, int index, Kind kind) {
    using T = typename std::remove_reference_t<decltype(slot.object)>::element_type;
    slot.handle = stock[static_cast<size_t>(index)];
    slot.object = FindAs<T>(slot.handle, kind);
  };
  take(dc->state.brush, WHITE_BRUSH, Kind::Brush);
  take(dc->state.pen, BLACK_PEN, Kind::Pen);
  take(dc->state.font, SYSTEM_FONT, Kind::Font);
  // The bitmap slot stays empty: a DC marked as memory needs a bitmap selected before TargetOf
  // reads it.
  return dc;
}

State& Of(sim::DeviceState& device) { return sim::DeviceExtension<State>(device); }

State& Current() { return Of(*sim::Guest().device); }

void Fail(DWORD error) { sim::Guest().last_error = error; }

Target TargetOf(State& g, DcObject& dc) {
  Target t;
  if (dc.memory) {
    t.surface = &dc.state.bitmap.object->surface;
    t.clip = {RECT{0, 0, t.surface->Width(), t.surface->Height()}};
  } else {
    t.surface = &g.Screen().surface;
    t.origin = dc.origin;
    t.clip = IntersectRects(dc.visible, RECT{0, 0, t.surface->Width(), t.surface->Height()});
  }
  if (dc.state.clip) {
    // The DC's clip moves to surface coordinates before the intersection: with origin (10, 20),
    // the rectangle 0, 0, 50, 50 becomes 10, 20, 60, 70. It can only narrow the area.
    t.clip = CombineRects(t.clip, OffsetRects(*dc.state.clip, t.origin.x, t.origin.y), RGN_AND);
  }
  return t;
}

}  // namespace ce::gdi
