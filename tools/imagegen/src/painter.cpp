/*
 * Draws pictures with cairo and hands them over as a Canvas. A Painter owns one ARGB32 surface and
 * one context; its drawing methods paint over what is already there, so the order of calls decides
 * what ends up on top. Full-colour icons and one-colour symbols come from SVG files of the Papirus
 * theme through RenderSvg, while the other glyphs are built from path helpers that take a centre
 * and a size s. Cairo keeps colours multiplied by alpha, and Finish turns them back into plain
 * RGBA at the end.
 */
#include "tools/imagegen/src/painter.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

namespace imagegen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// What each picture means, in the theme's full-colour 64x64 set.
const std::map<std::string, std::string>& IconTable() {
  // The values are relative to IconThemeDir(), so the "warning" entry steps out of the 64x64
  // folder and ends in Papirus/48x48/status. The table is built on first use and lives until the
  // program ends, so the returned reference stays valid.
  static const std::map<std::string, std::string> table{
      {"navigation", "apps/marble.svg"},
      {"music", "apps/multimedia-audio-player.svg"},
      {"video", "apps/multimedia-video-player.svg"},
      {"photos", "apps/image-viewer.svg"},
      {"camera", "devices/camera-photo.svg"},
      {"phone", "devices/phone.svg"},
      {"contacts", "apps/x-office-address-book.svg"},
      {"connect", "apps/preferences-system-bluetooth.svg"},
      {"bluetooth", "devices/bluetooth.svg"},
      {"dialup", "devices/network-modem.svg"},
      {"settings", "apps/preferences-system.svg"},
      {"volume", "apps/multimedia-volume-control.svg"},
      {"brightness", "apps/display-brightness.svg"},
      {"language", "apps/preferences-desktop-locale.svg"},
      {"timezone", "apps/preferences-system-time.svg"},
      {"information", "apps/gnome-info.svg"},
      {"reset", "apps/system-reboot.svg"},
      {"fm", "apps/kradio.svg"},
      {"tv", "devices/video-television.svg"},
      {"explorer", "apps/system-file-manager.svg"},
      {"calibration", "devices/input-tablet.svg"},
      {"folder", "places/folder.svg"},
      {"file-video", "mimetypes/video-x-generic.svg"},
      {"file-audio", "mimetypes/audio-x-generic.svg"},
      {"file-image", "mimetypes/image-x-generic.svg"},
      {"file-unknown", "mimetypes/text-x-generic.svg"},
      {"folder-up", "places/folder-open.svg"},
      {"gps", "apps/gnome-maps.svg"},
      {"factory", "apps/system-software-update.svg"},
      {"supervisor", "apps/utilities-system-monitor.svg"},
      {"starter", "apps/utilities-terminal.svg"},
      {"launcher", "places/user-home.svg"},
      {"cursor", "apps/preferences-desktop-cursors.svg"},
      {"power", "apps/preferences-system-power.svg"},
      {"warning", "../48x48/status/dialog-warning.svg"},
      {"verify", "apps/system-software-install.svg"},
      {"watcher", "apps/utilities-log-viewer.svg"},
  };
  return table;
}

// One-colour symbols of the theme, drawn in the ink colour of the face they stand on.
const std::map<std::string, std::string>& SymbolicTable() {
  // Glyph() joins these paths to the theme's symbolic folder, not to IconThemeDir(). It looks here
  // first, so a name added to this table hides a hand-drawn glyph of the same name.
  static const std::map<std::string, std::string> table{
      {"handset", "actions/call-start-symbolic.svg"},
      {"hangup", "actions/call-stop-symbolic.svg"},
      {"book", "mimetypes/x-office-address-book-symbolic.svg"},
      {"mic", "devices/audio-input-microphone-symbolic.svg"},
      {"micoff", "status/audio-input-microphone-muted-symbolic.svg"},
      {"open", "actions/document-open-symbolic.svg"},
      {"repeat-one", "status/media-playlist-repeat-one-symbolic.svg"},
      {"repeat-list", "status/media-playlist-consecutive-symbolic.svg"},
      {"repeat-loop", "status/media-playlist-repeat-symbolic.svg"},
      {"shuffle", "status/media-playlist-shuffle-symbolic.svg"},
      {"ordinal", "status/media-playlist-no-shuffle-symbolic.svg"},
      {"restore", "actions/view-restore-symbolic.svg"},
      {"list-new", "actions/document-new-symbolic.svg"},
      {"preview", "actions/view-reveal-symbolic.svg"},
      {"no-preview", "actions/view-conceal-symbolic.svg"},
      {"select-one", "actions/object-select-symbolic.svg"},
      {"select-more", "actions/edit-select-all-symbolic.svg"},
  };
  return table;
}

// Adds an open "V" that points right at angle 0; the caller strokes it. Points are transformed as
// they are added and the path is not part of cairo's saved state, so the turned shape survives the
// restore while the caller's axes come back unturned.
void Chevron(cairo_t* cr, double cx, double cy, double s, double angle) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, angle);
  cairo_move_to(cr, -s * 0.15, -s * 0.3);
  cairo_line_to(cr, s * 0.15, 0);
  cairo_line_to(cr, -s * 0.15, s * 0.3);
  cairo_restore(cr);
}

// x is the left edge whichever way the triangle points, so callers place both directions by the
// same corner. It only adds a closed path; the caller fills it, which lets several triangles share
// one fill.
void Triangle(cairo_t* cr, double x, double cy, double w, double h, bool right) {
  if (right) {
    cairo_move_to(cr, x, cy - h / 2);
    cairo_line_to(cr, x + w, cy);
    cairo_line_to(cr, x, cy + h / 2);
  } else {
    cairo_move_to(cr, x + w, cy - h / 2);
    cairo_line_to(cr, x, cy);
    cairo_line_to(cr, x + w, cy + h / 2);
  }
  cairo_close_path(cr);
}

// The outline runs from a small box, 0.24 s high, into a cone that opens to 0.64 s. The cone's
// mouth lies at cx - 0.02 s, the point on which the "volume" glyph centres its sound waves.
void Speaker(cairo_t* cr, double cx, double cy, double s) {
  const double x = cx - s * 0.36;
  cairo_move_to(cr, x, cy - s * 0.12);
  cairo_line_to(cr, x + s * 0.14, cy - s * 0.12);
  cairo_line_to(cr, x + s * 0.34, cy - s * 0.32);
  cairo_line_to(cr, x + s * 0.34, cy + s * 0.32);
  cairo_line_to(cr, x + s * 0.14, cy + s * 0.12);
  cairo_line_to(cr, x, cy + s * 0.12);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Strokes an arc from one angle to the other, then fills an arrowhead at its end. With y pointing
// down, growing angles run clockwise on screen. It sets its own line width, which stays in force
// afterwards until the caller changes or restores it.
void CircleArrow(cairo_t* cr, double cx, double cy, double s, double from, double to) {
  const double r = s * 0.3;
  cairo_set_line_width(cr, s * 0.09);
  cairo_arc(cr, cx, cy, r, from, to);
  cairo_stroke(cr);
  const double ex = cx + r * std::cos(to), ey = cy + r * std::sin(to);
  const double tx = -std::sin(to), ty = std::cos(to);  // direction of travel
  const double nx = std::cos(to), ny = std::sin(to);
  // The tip lies 0.14 s ahead along the tangent and the base reaches 0.12 s to each side along the
  // radius. With to = kPi / 2 the arc ends at the bottom and the tangent (-1, 0) makes the head
  // point left.
  cairo_move_to(cr, ex + tx * s * 0.14, ey + ty * s * 0.14);
  cairo_line_to(cr, ex + nx * s * 0.12, ey + ny * s * 0.12);
  cairo_line_to(cr, ex - nx * s * 0.12, ey - ny * s * 0.12);
  cairo_close_path(cr);
  cairo_fill(cr);
}

void Gear(cairo_t* cr, double cx, double cy, double s) {
  const int teeth = 8;
  const double ro = s * 0.4, ri = s * 0.31;
  // Four points per tooth, 11.25 degrees apart: points 0 and 1 lie on the outer radius, 2 and 3 on
  // the inner one, and point 4 starts the next tooth.
  for (int i = 0; i < teeth * 4; ++i) {
    const double a = 2 * kPi * i / (teeth * 4);
    const double r = (i % 4 == 0 || i % 4 == 1) ? ro : ri;
    if (i == 0) {
      cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    } else {
      cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
  }
  cairo_close_path(cr);
  // Starts a separate subpath, so that no line joins the rim to the hole.
  cairo_new_sub_path(cr);
  cairo_arc_negative(cr, cx, cy, s * 0.13, 2 * kPi, 0);
  // Under the even-odd rule the inner circle is left unfilled and becomes the hole. The rule is
  // set back afterwards because it would otherwise apply to later fills on this context.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

}  // namespace

Colour FromRgba(Rgba c) { return {c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }

// t = 0 gives a and t = 1 gives b, alpha included. Nothing is clamped, so a t outside 0 to 1 can
// leave the colour range.
Colour Mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Below 1 the factor darkens towards black; from 1 to 2 it lightens towards white. A channel of
// 0.4 becomes 0.2 with f = 0.5, stays 0.4 with f = 1 and becomes 0.4 + 0.6 * 0.5 = 0.7 with f =
// 1.5. Alpha is kept.
Colour Shade(Colour c, double f) {
  auto s = [f](double v) { return std::clamp(f < 1 ? v * f : v + (1 - v) * (f - 1), 0.0, 1.0); };
  return {s(c.r), s(c.g), s(c.b), c.a};
}

// Reduces the colour to its brightness and squeezes that into a narrow band: black gives 0.25 and
// white 0.25 + 0.35 = 0.6. Alpha is kept.
Colour Greyed(Colour c) {
  const double v = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
  const double g = 0.25 + v * 0.35;
  return {g, g, g, c.a};
}

// The closing slash is needed, as IconFile() simply appends the table's path.
std::string IconThemeDir() { return "/usr/share/icons/Papirus/64x64/"; }

// An empty result means the name is not in the table. Whether the file exists is not checked here;
// that shows when RenderSvg() opens it.
std::string IconFile(const std::string& name) {
  const auto& table = IconTable();
  auto it = table.find(name);
  return it == table.end() ? std::string() : IconThemeDir() + it->second;
}

// The context is created from the surface, so surface_ must be declared before cr_ in the class:
// members are initialised in that order. Grey antialiasing gives each edge pixel one coverage
// value instead of coloured subpixels.
Painter::Painter(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GRAY);
}

// Releases the two cairo objects that the constructor made, the context before the surface it
// draws on.
Painter::~Painter() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void Painter::SetColour(Colour c) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a); }

// Leaves a closed path for the caller to fill or stroke. The radius is limited to half the shorter
// side, so w = 20, h = 10 and radius 8 give 5, and a negative radius gives square corners. The
// arcs go clockwise from the top right, and cairo joins each to the next with a straight line.
void Painter::RoundedPath(double x, double y, double w, double h, double radius) {
  const double r = std::max(0.0, std::min({radius, w / 2, h / 2}));
  // Without this, a current point left by earlier drawing would be joined to the first arc.
  cairo_new_sub_path(cr_);
  cairo_arc(cr_, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr_, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr_, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr_, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr_);
}

void Painter::Body(double x, double y, double w, double h, double radius, Colour top, Colour bottom, Colour edge) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
  // The half-pixel inset centres the one-pixel edge on pixel centres. With x = 0 and w = 10 the
  // path runs from 0.5 to 9.5 and the stroke covers exactly the first and last columns; without it
  // the edge would blur over two.
  RoundedPath(x + 0.5, y + 0.5, w - 1, h - 1, radius);
  cairo_set_source(cr_, p);
  // The path is kept, as the stroke below uses the same outline.
  cairo_fill_preserve(cr_);
  // Drops only this function's reference; the context holds its own while the pattern is its
  // source.
  cairo_pattern_destroy(p);
  SetColour(edge);
  cairo_set_line_width(cr_, 1);
  cairo_stroke(cr_);
}

// There is no half-pixel inset as in Body(), so whole-number edges fill whole pixels. A
// translucent colour blends with what lies beneath.
void Painter::FillRect(double x, double y, double w, double h, Colour c) {
  cairo_rectangle(cr_, x, y, w, h);
  SetColour(c);
  cairo_fill(cr_);
}

void Painter::VerticalGradient(double x, double y, double w, double h, Colour top, Colour bottom) {
  // Pattern coordinates are those of the drawing, not of the rectangle, so the gradient has to
  // start at y and end at y + h.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
  cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
  cairo_rectangle(cr_, x, y, w, h);
  cairo_set_source(cr_, p);
  cairo_fill(cr_);
  cairo_pattern_destroy(p);
}

namespace {

// The SVG file drawn into a new square surface of `side` pixels; null with `error`.
cairo_surface_t* RenderSvg(const std::string& file, int side, std::string* error) {
  // GLib expects an error pointer to be null before a call that may set it.
  GError* gerror = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(file.c_str(), &gerror);
  if (handle == nullptr) {
    if (error != nullptr)
      *error = "cannot read the icon " + file + " (tools/setup.sh installs papirus-icon-theme)" +
               (gerror != nullptr ? std::string(": ") + gerror->message : std::string());
    if (gerror != nullptr) g_error_free(gerror);
    return nullptr;
  }
  cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  cairo_t* lc = cairo_create(layer);
  // librsvg scales the document into this viewport and keeps its proportions, so an icon that is
  // not square leaves clear margins.
  const RsvgRectangle viewport{0, 0, static_cast<double>(side), static_cast<double>(side)};
  const bool ok = rsvg_handle_render_document(handle, lc, &viewport, &gerror) != 0;
  cairo_destroy(lc);
  g_object_unref(handle);
  if (!ok) {
    if (error != nullptr) *error = "cannot draw the icon " + file;
    if (gerror != nullptr) g_error_free(gerror);
    cairo_surface_destroy(layer);
    return nullptr;
  }
  // The surface passes to the caller, who must destroy it; on both failure paths nothing is left
  // to release.
  return layer;
}

}  // namespace

// Draws with (x, y) as the top-left corner. An unknown name and an unreadable or undrawable file
// both return false with a message, and the picture is left untouched. The icon goes through a
// layer of its own, so greying changes its pixels only and not the background.
bool Painter::Icon(const std::string& name, double x, double y, double size, bool greyed, std::string* error) {
  const std::string file = IconFile(name);
  if (file.empty()) {
    if (error != nullptr) *error = "unknown icon \"" + name + "\"";
    return false;
  }
  // A size of 31.6 gives 32 pixels, and tiny sizes still give one, as an empty surface could not
  // be drawn.
  const int side = std::max(1, static_cast<int>(std::lround(size)));
  cairo_surface_t* layer = RenderSvg(file, side, error);
  if (layer == nullptr) return false;
  if (greyed) {
    // Cairo must finish pending drawing before its pixels are touched directly, and must be told
    // afterwards through cairo_surface_mark_dirty() that they changed.
    cairo_surface_flush(layer);
    unsigned char* data = cairo_image_surface_get_data(layer);
    const int stride = cairo_image_surface_get_stride(layer);
    for (int row = 0; row < side; ++row) {
      // Rows are found by the stride in bytes, which cairo chooses and which may exceed four bytes
      // per pixel times the width.
      auto* px = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(row) * stride);
      for (int col = 0; col < side; ++col) {
        const uint32_t p = px[col];
        const uint32_t a = p >> 24, r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        // The weights add up to 256, so the shift by 8 keeps white at 255.
        const uint32_t v = (r * 77 + g * 151 + b * 28) >> 8;
        // Both alpha and grey fall to 55 percent because the channels are stored multiplied by
        // alpha. An opaque white pixel becomes alpha 140 and grey 140, which is still white but
        // translucent. The minimum keeps the rule of that format that no channel exceeds alpha.
        const uint32_t na = a * 55 / 100, nv = std::min(v * 55 / 100, na);
        px[col] = (na << 24) | (nv << 16) | (nv << 8) | nv;
      }
    }
    cairo_surface_mark_dirty(layer);
  }
  // Whole-number positions put layer pixels exactly on picture pixels, so the icon is not
  // resampled and stays sharp.
  cairo_set_source_surface(cr_, layer, std::round(x), std::round(y));
  cairo_paint(cr_);
  cairo_surface_destroy(layer);
  return true;
}

// Draws a symbol centred on (cx, cy) in the ink colour. Names in SymbolicTable() come from SVG
// files; the rest run through the chain of shapes below, where each branch fills or strokes its
// own path. False means the name is unknown or its SVG could not be drawn, without telling which.
bool Painter::Glyph(const std::string& name, double cx, double cy, double s, Colour ink) {
  if (auto it = SymbolicTable().find(name); it != SymbolicTable().end()) {
    // For s = 40 the symbol is 32 pixels wide and starts 16 to the left of and above the centre.
    const int side = std::max(1, static_cast<int>(std::lround(s * 0.8)));
    cairo_surface_t* layer = RenderSvg("/usr/share/icons/Papirus/symbolic/" + it->second, side, nullptr);
    if (layer == nullptr) return false;
    SetColour(ink);
    // Only the layer's alpha is used, as a stencil for the ink, so the colours inside the SVG
    // don't matter.
    cairo_mask_surface(cr_, layer, std::round(cx - side / 2.0), std::round(cy - side / 2.0));
    cairo_surface_destroy(layer);
    return true;
  }
  cairo_t* cr = cr_;
  cairo_save(cr);
  SetColour(ink);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The floor keeps strokes visible at small sizes: s = 10 would give 1.0 and gets 1.5, while s =
  // 20 gives 2.0. Branches that set a width of their own replace this one.
  cairo_set_line_width(cr, std::max(1.5, s * 0.1));
  bool known = true;
  if (name == "play") {
    Triangle(cr, cx - s * 0.22, cy, s * 0.5, s * 0.56, true);
    cairo_fill(cr);
  } else if (name == "pause") {
    cairo_rectangle(cr, cx - s * 0.24, cy - s * 0.28, s * 0.16, s * 0.56);
    cairo_rectangle(cr, cx + s * 0.08, cy - s * 0.28, s * 0.16, s * 0.56);
    cairo_fill(cr);
  } else if (name == "stop") {
    cairo_rectangle(cr, cx - s * 0.25, cy - s * 0.25, s * 0.5, s * 0.5);
    cairo_fill(cr);
  } else if (name == "next" || name == "prev") {
    const bool right = name == "next";
    // The two directions mirror each other about cx: "next" spans -0.28 s to 0.12 s with its bar
    // on the right, "prev" spans -0.12 s to 0.28 s with its bar on the left.
    Triangle(cr, right ? cx - s * 0.28 : cx - s * 0.12, cy, s * 0.4, s * 0.5, right);
    cairo_fill(cr);
    cairo_rectangle(cr, right ? cx + s * 0.14 : cx - s * 0.26, cy - s * 0.25, s * 0.1, s * 0.5);
    cairo_fill(cr);
  } else if (name == "ff" || name == "rew") {
    const bool right = name == "ff";
    // The triangles meet at cx, one ending where the other begins, and are filled together.
    Triangle(cr, cx - s * 0.32, cy, s * 0.32, s * 0.46, right);
    Triangle(cr, cx, cy, s * 0.32, s * 0.46, right);
    cairo_fill(cr);
  } else if (name == "repeat") {
    // The sweep of 1.6 kPi, or 288 degrees, leaves a gap in which the arrowhead shows.
    CircleArrow(cr, cx, cy, s, kPi * 0.15, kPi * 1.75);
  } else if (name == "random") {
    const double w = s * 0.3;
    cairo_move_to(cr, cx - w, cy - w * 0.7);
    cairo_curve_to(cr, cx, cy - w * 0.7, cx, cy + w * 0.7, cx + w * 0.8, cy + w * 0.7);
    cairo_move_to(cr, cx - w, cy + w * 0.7);
    cairo_curve_to(cr, cx, cy + w * 0.7, cx, cy - w * 0.7, cx + w * 0.8, cy - w * 0.7);
    cairo_stroke(cr);
    for (double dir : {-1.0, 1.0}) {
      // The curves end at cx + 0.24 s and the heads begin at cx + 0.225 s, so the two overlap and
      // no gap shows.
      Triangle(cr, cx + w * 0.75, cy + dir * w * 0.7, s * 0.14, s * 0.2, true);
      cairo_fill(cr);
    }
  } else if (name == "volume" || name == "mute") {
    Speaker(cr, cx, cy, s);
    if (name == "volume") {
      for (int i = 1; i <= 2; ++i) {
        // Two quarter-circle waves open to the right from the cone's mouth; for s = 100 their
        // radii are 17 and 30.
        cairo_arc(cr, cx - s * 0.02, cy, s * 0.13 * i + s * 0.04, -kPi / 4, kPi / 4);
        cairo_stroke(cr);
      }
    } else {
      cairo_move_to(cr, cx + s * 0.06, cy - s * 0.12);
      cairo_line_to(cr, cx + s * 0.3, cy + s * 0.12);
      cairo_move_to(cr, cx + s * 0.3, cy - s * 0.12);
      cairo_line_to(cr, cx + s * 0.06, cy + s * 0.12);
      cairo_stroke(cr);
    }
  } else if (name == "list") {
    for (int i = -1; i <= 1; ++i) {
      cairo_arc(cr, cx - s * 0.25, cy + i * s * 0.2, s * 0.05, 0, 2 * kPi);
      // Filling clears the path, so the dot is not stroked together with the line beside it.
      cairo_fill(cr);
      cairo_move_to(cr, cx - s * 0.1, cy + i * s * 0.2);
      cairo_line_to(cr, cx + s * 0.3, cy + i * s * 0.2);
      cairo_stroke(cr);
    }
  } else if (name == "settings") {
    Gear(cr, cx, cy, s);
  } else if (name == "help" || name == "info") {
    cairo_arc(cr, cx, cy, s * 0.36, 0, 2 * kPi);
    cairo_stroke(cr);
    if (name == "help") {
      // The hook starts at the left, passes over the top and stops at 2.3 kPi, 54 degrees below
      // the right-hand side. The next line call joins that end to the stem.
      cairo_arc(cr, cx, cy - s * 0.08, s * 0.12, kPi, kPi * 2.3);
      cairo_line_to(cr, cx, cy + s * 0.1);
      cairo_stroke(cr);
      cairo_arc(cr, cx, cy + s * 0.22, s * 0.04, 0, 2 * kPi);
      cairo_fill(cr);
    } else {
      cairo_move_to(cr, cx, cy - s * 0.02);
      cairo_line_to(cr, cx, cy + s * 0.2);
      cairo_stroke(cr);
      cairo_arc(cr, cx, cy - s * 0.17, s * 0.04, 0, 2 * kPi);
      cairo_fill(cr);
    }
  } else if (name == "full" || name == "small") {
    // For s = 100, "full" puts its corners 30 from the centre with legs running 14 inwards, while
    // "small" puts them 10 out with legs running 14 outwards. The signs sx and sy mirror one
    // corner into all four.
    const double o = s * 0.3, l = s * 0.14;
    for (double sx : {-1.0, 1.0}) {
      for (double sy : {-1.0, 1.0}) {
        const double x = cx + sx * o, y = cy + sy * o;
        if (name == "full") {
          cairo_move_to(cr, x - sx * l, y);
          cairo_line_to(cr, x, y);
          cairo_line_to(cr, x, y - sy * l);
        } else {
          const double ix = cx + sx * s * 0.1, iy = cy + sy * s * 0.1;
          cairo_move_to(cr, ix + sx * l, iy);
          cairo_line_to(cr, ix, iy);
          cairo_line_to(cr, ix, iy + sy * l);
        }
      }
    }
    cairo_stroke(cr);
  } else if (name == "up" || name == "down" || name == "left" || name == "right") {
    // Angles grow clockwise because y points down, so kPi / 2 turns the right-pointing chevron
    // down and -kPi / 2 turns it up.
    const double angle = name == "right" ? 0 : name == "down" ? kPi / 2 : name == "left" ? kPi : -kPi / 2;
    cairo_set_line_width(cr, s * 0.12);
    Chevron(cr, cx, cy, s, angle);
    cairo_stroke(cr);
  } else if (name == "top" || name == "bottom") {
    const double dir = name == "top" ? -1 : 1;
    cairo_set_line_width(cr, s * 0.11);
    // The tip reaches 0.05 s + 0.15 s = 0.2 s from the centre, short of the bar at 0.28 s.
    Chevron(cr, cx, cy + dir * s * 0.05, s, dir < 0 ? -kPi / 2 : kPi / 2);
    cairo_stroke(cr);
    cairo_move_to(cr, cx - s * 0.3, cy + dir * s * 0.28);
    cairo_line_to(cr, cx + s * 0.3, cy + dir * s * 0.28);
    cairo_stroke(cr);
  } else if (name == "close") {
    cairo_set_line_width(cr, s * 0.12);
    cairo_move_to(cr, cx - s * 0.22, cy - s * 0.22);
    cairo_line_to(cr, cx + s * 0.22, cy + s * 0.22);
    cairo_move_to(cr, cx + s * 0.22, cy - s * 0.22);
    cairo_line_to(cr, cx - s * 0.22, cy + s * 0.22);
    cairo_stroke(cr);
  } else if (name == "back") {
    cairo_set_line_width(cr, s * 0.11);
    cairo_move_to(cr, cx - s * 0.28, cy - s * 0.05);
    cairo_line_to(cr, cx + s * 0.12, cy - s * 0.05);
    // The arc begins at cy - 0.05 s, where the line above ended, and finishes at cy + 0.25 s,
    // where the next line runs back. Its centre and radius must change together with those two
    // heights.
    cairo_arc(cr, cx + s * 0.12, cy + s * 0.1, s * 0.15, -kPi / 2, kPi / 2);
    cairo_line_to(cr, cx - s * 0.05, cy + s * 0.25);
    cairo_stroke(cr);
    Triangle(cr, cx - s * 0.36, cy - s * 0.05, s * 0.18, s * 0.3, false);
    cairo_fill(cr);
  } else if (name == "rotate") {
    CircleArrow(cr, cx, cy, s, kPi * 0.9, kPi * 2.4);
  } else if (name == "rotate-left") {
    // The clockwise arrow seen in a mirror.
    cairo_translate(cr, 2 * cx, 0);
    // Together with the shift, x becomes 2 * cx - x, so the glyph flips about its own centre. The
    // restore at the end undoes it.
    cairo_scale(cr, -1, 1);
    CircleArrow(cr, cx, cy, s, kPi * 0.9, kPi * 2.4);
  } else if (name == "zoomin" || name == "zoomout") {
    cairo_set_line_width(cr, s * 0.09);
    const double lx = cx - s * 0.07, ly = cy - s * 0.07, r = s * 0.22;
    cairo_arc(cr, lx, ly, r, 0, 2 * kPi);
    cairo_move_to(cr, lx - r * 0.55, ly);
    cairo_line_to(cr, lx + r * 0.55, ly);
    if (name == "zoomin") {
      cairo_move_to(cr, lx, ly - r * 0.55);
      cairo_line_to(cr, lx, ly + r * 0.55);
    }
    cairo_stroke(cr);
    cairo_set_line_width(cr, s * 0.13);
    // An offset of 0.75 r on both axes is about 1.06 r from the lens centre, so the handle starts
    // at the rim and not inside the lens.
    cairo_move_to(cr, lx + r * 0.75, ly + r * 0.75);
    cairo_line_to(cr, cx + s * 0.3, cy + s * 0.3);
    cairo_stroke(cr);
  } else if (name == "slides") {
    // A picture frame with a play mark in it.
    cairo_set_line_width(cr, s * 0.07);
    RoundedPath(cx - s * 0.34, cy - s * 0.26, s * 0.68, s * 0.52, s * 0.06);
    cairo_stroke(cr);
    Triangle(cr, cx - s * 0.1, cy, s * 0.24, s * 0.28, true);
    cairo_fill(cr);
  } else if (name == "sync") {
    // Each arc sweeps 0.8 kPi, and the gaps of 0.2 kPi between them leave room for the arrowheads.
    CircleArrow(cr, cx, cy, s, kPi * 0.1, kPi * 0.9);
    CircleArrow(cr, cx, cy, s, kPi * 1.1, kPi * 1.9);
  } else if (name == "plus" || name == "new" || name == "minus") {
    cairo_set_line_width(cr, s * 0.12);
    cairo_move_to(cr, cx - s * 0.25, cy);
    cairo_line_to(cr, cx + s * 0.25, cy);
    // "new" gives the same cross as "plus"; only "minus" goes without the upright.
    if (name != "minus") {
      cairo_move_to(cr, cx, cy - s * 0.25);
      cairo_line_to(cr, cx, cy + s * 0.25);
    }
    cairo_stroke(cr);
  } else if (name == "check") {
    cairo_set_line_width(cr, s * 0.12);
    cairo_move_to(cr, cx - s * 0.25, cy);
    cairo_line_to(cr, cx - s * 0.07, cy + s * 0.2);
    cairo_line_to(cr, cx + s * 0.27, cy - s * 0.2);
    cairo_stroke(cr);
  } else if (name == "search") {
    cairo_set_line_width(cr, s * 0.1);
    cairo_arc(cr, cx - s * 0.06, cy - s * 0.06, s * 0.2, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_set_line_width(cr, s * 0.13);
    // The handle starts 0.15 s from the lens centre on both axes, about 0.21 s away, just beyond
    // the radius of 0.2 s.
    cairo_move_to(cr, cx + s * 0.09, cy + s * 0.09);
    cairo_line_to(cr, cx + s * 0.28, cy + s * 0.28);
    cairo_stroke(cr);
  } else if (name == "link" || name == "unlink") {
    cairo_set_line_width(cr, s * 0.09);
    // Each half sits 0.13 s from the centre; "unlink" moves both out to 0.21 s, which opens the
    // chain.
    const double gap = name == "unlink" ? s * 0.08 : 0;
    for (double side : {-1.0, 1.0}) {
      cairo_save(cr);
      cairo_translate(cr, cx + side * (s * 0.13 + gap), cy);
      cairo_rotate(cr, -kPi / 4);
      RoundedPath(-s * 0.17, -s * 0.09, s * 0.34, s * 0.18, s * 0.09);
      // The outline keeps its turned points after the restore, and the second half starts again
      // from unturned axes.
      cairo_restore(cr);
      cairo_stroke(cr);
    }
  } else if (name == "trash") {
    cairo_set_line_width(cr, s * 0.08);
    cairo_move_to(cr, cx - s * 0.26, cy - s * 0.2);
    cairo_line_to(cr, cx + s * 0.26, cy - s * 0.2);
    cairo_move_to(cr, cx - s * 0.08, cy - s * 0.27);
    cairo_line_to(cr, cx + s * 0.08, cy - s * 0.27);
    cairo_stroke(cr);
    cairo_move_to(cr, cx - s * 0.19, cy - s * 0.12);
    cairo_line_to(cr, cx - s * 0.15, cy + s * 0.3);
    cairo_line_to(cr, cx + s * 0.15, cy + s * 0.3);
    cairo_line_to(cr, cx + s * 0.19, cy - s * 0.12);
    cairo_close_path(cr);
    cairo_fill(cr);
  } else if (name == "export") {
    cairo_set_line_width(cr, s * 0.09);
    cairo_move_to(cr, cx - s * 0.25, cy);
    cairo_line_to(cr, cx - s * 0.25, cy + s * 0.27);
    cairo_line_to(cr, cx + s * 0.25, cy + s * 0.27);
    cairo_line_to(cr, cx + s * 0.25, cy);
    cairo_move_to(cr, cx, cy + s * 0.12);
    cairo_line_to(cr, cx, cy - s * 0.22);
    cairo_stroke(cr);
    Triangle(cr, cx - s * 0.14, cy - s * 0.22, s * 0.28, s * 0.28, true);
    cairo_new_path(cr);
    cairo_move_to(cr, cx - s * 0.14, cy - s * 0.16);
    cairo_line_to(cr, cx, cy - s * 0.33);
    cairo_line_to(cr, cx + s * 0.14, cy - s * 0.16);
    cairo_close_path(cr);
    cairo_fill(cr);
  } else if (name == "clock") {
    cairo_set_line_width(cr, s * 0.08);
    cairo_arc(cr, cx, cy, s * 0.33, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_move_to(cr, cx, cy - s * 0.2);
    cairo_line_to(cr, cx, cy);
    cairo_line_to(cr, cx + s * 0.14, cy + s * 0.1);
    cairo_stroke(cr);
  } else if (name == "star") {
    for (int i = 0; i < 10; ++i) {
      // Ten points 36 degrees apart, starting straight up; even ones are the tips and odd ones the
      // notches between them.
      const double a = -kPi / 2 + i * kPi / 5;
      const double r = i % 2 == 0 ? s * 0.45 : s * 0.19;
      if (i == 0) {
        cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
      } else {
        cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
      }
    }
    cairo_close_path(cr);
    cairo_fill(cr);
  } else if (name == "keypad") {
    for (int r = -1; r <= 1; ++r) {
      for (int c = -1; c <= 1; ++c) {
        cairo_arc(cr, cx + c * s * 0.2, cy + r * s * 0.2, s * 0.06, 0, 2 * kPi);
        cairo_fill(cr);
      }
    }
  } else if (name == "space") {
    // An open bracket lying on its back.
    cairo_set_line_width(cr, s * 0.09);
    cairo_move_to(cr, cx - s * 0.4, cy - s * 0.08);
    cairo_line_to(cr, cx - s * 0.4, cy + s * 0.16);
    cairo_line_to(cr, cx + s * 0.4, cy + s * 0.16);
    cairo_line_to(cr, cx + s * 0.4, cy - s * 0.08);
    cairo_stroke(cr);
  } else if (name == "backspace") {
    // A key pointing left with a cross in it.
    cairo_set_line_width(cr, s * 0.08);
    cairo_move_to(cr, cx - s * 0.42, cy);
    cairo_line_to(cr, cx - s * 0.17, cy - s * 0.25);
    cairo_line_to(cr, cx + s * 0.4, cy - s * 0.25);
    cairo_line_to(cr, cx + s * 0.4, cy + s * 0.25);
    cairo_line_to(cr, cx - s * 0.17, cy + s * 0.25);
    cairo_close_path(cr);
    cairo_move_to(cr, cx + s * 0.0, cy - s * 0.11);
    cairo_line_to(cr, cx + s * 0.22, cy + s * 0.11);
    cairo_move_to(cr, cx + s * 0.22, cy - s * 0.11);
    cairo_line_to(cr, cx + s * 0.0, cy + s * 0.11);
    cairo_stroke(cr);
  } else {
    // An unknown name draws nothing, and the caller learns of it through the result.
    known = false;
  }
  // Puts back the caller's colour, line settings and axes, so one glyph cannot affect the next
  // drawing.
  cairo_restore(cr);
  return known;
}

// Copies the surface into a Canvas, changing cairo's alpha-multiplied pixels to plain RGBA. The
// painter itself is not altered, so drawing can go on and Finish can be called again.
Canvas Painter::Finish() const {
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  Canvas out(width_, height_, Rgba{0, 0, 0, 0});
  for (int y = 0; y < height_; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < width_; ++x) {
      // The pixel is a 32-bit number with alpha in the top byte, then red, green and blue;
      // shifting the number works on either byte order.
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      // Clear pixels keep the canvas's starting value, and skipping them avoids a division by zero
      // below.
      if (a == 0) continue;
      // Divides alpha out again, with a / 2 added to round to the nearest value: alpha 128 and
      // channel 64 give (16320 + 64) / 128 = 128. The minimum stops a result above 255 from
      // wrapping in the byte.
      auto un = [a](uint32_t v) { return static_cast<uint8_t>(std::min<uint32_t>(255, (v * 255 + a / 2) / a)); };
      out.Set(x, y, Rgba{un((p >> 16) & 255), un((p >> 8) & 255), un(p & 255), static_cast<uint8_t>(a)});
    }
  }
  return out;
}

}  // namespace imagegen
