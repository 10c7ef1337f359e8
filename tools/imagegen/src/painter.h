// Cairo drawing for the device's pictures: rounded shapes with gradients and light edges,
// icons of the icon theme (SVG through librsvg) and the device's own glyphs (transport
// buttons, arrows, battery). Cairo's image back end and librsvg are deterministic, so the same
// sources give the same pixels on every run.
#pragma once

#include <string>

#include "tools/imagegen/src/canvas.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace imagegen {

// Colours as 0..1 components.
struct Colour {
  double r = 0, g = 0, b = 0, a = 1;
};
Colour FromRgba(Rgba c);
Colour Mix(Colour a, Colour b, double t);  // t = 0: a, 1: b
Colour Shade(Colour c, double factor);     // < 1 darker, > 1 lighter
Colour Greyed(Colour c);

// The icon theme the pictures use (Papirus, from Debian's papirus-icon-theme).
std::string IconThemeDir();
// The SVG file of a named icon ("music", "phone", ...); empty when the name is unknown.
std::string IconFile(const std::string& name);

class Painter {
 public:
  Painter(int width, int height);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  cairo_t* Cr() { return cr_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  void SetColour(Colour c);
  void RoundedPath(double x, double y, double w, double h, double radius);
  // A rounded body: vertical gradient from top to bottom colour, then a 1-px edge.
  void Body(double x, double y, double w, double h, double radius, Colour top, Colour bottom, Colour edge);
  void FillRect(double x, double y, double w, double h, Colour c);
  void VerticalGradient(double x, double y, double w, double h, Colour top, Colour bottom);

  // Draws a theme icon fitted into the square (x, y, size); greyed: desaturated and faded.
  // False with `error` when the icon cannot be read.
  bool Icon(const std::string& name, double x, double y, double size, bool greyed, std::string* error);
  // A glyph of the device's own set, white-ish, fitted into the square (cx, cy) +- size/2:
  // play pause stop next prev ff rew repeat random volume mute list settings help full small
  // up down left right top bottom close back rotate plus minus check search link unlink trash
  // sync export new clock star keypad space backspace, and the theme's one-colour handset hangup mic micoff book.
  // False for an unknown name.
  bool Glyph(const std::string& name, double cx, double cy, double size, Colour ink);

  // The pixels as straight-alpha RGBA.
  Canvas Finish() const;

 private:
  int width_, height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

}  // namespace imagegen
