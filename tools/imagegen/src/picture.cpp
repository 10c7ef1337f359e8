/*
 * Turns the settings of one asset into a finished canvas. ReadPictureSpec checks the size, the
 * frame strip and the background mode; RenderPicture then gathers the asset, spec, painter and
 * accent in a Job and picks a look function by name. The looks paint through one shared cairo
 * context, so line widths, caps and unfinished paths carry over from step to step, and some of
 * them queue text instead of drawing it. The order matters: shapes first, then the painter's
 * pixels, then the queued labels, and last the pass that fits the alpha to the background mode.
 */
#include "tools/imagegen/src/picture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/imagegen/src/painter.h"

namespace imagegen {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The device's palette: a dark, calm background and one accent per family.
const Colour kBackTop{0.13, 0.16, 0.21, 1};
// LookBackground and LookCard both paint the page from this pair, so a card picture continues the
// page around it.
const Colour kBackBottom{0.04, 0.05, 0.08, 1};
// White at low alpha, so the page gradient shows through a panel instead of being replaced.
const Colour kPanel{1, 1, 1, 0.06};
const Colour kPanelEdge{1, 1, 1, 0.13};
// The normal face runs from this colour down to kFaceBottom; the pressed face swaps the two ends
// so that it looks sunk.
const Colour kFaceTop{0.25, 0.29, 0.36, 1};
const Colour kFaceBottom{0.15, 0.18, 0.23, 1};
// Mostly blended with the accent before use, so edges hint at the family without taking its full
// colour.
const Colour kEdge{0.55, 0.62, 0.72, 1};
const Colour kInk{0.95, 0.97, 1, 1};

// The accent for a family name, with a neutral blue-grey for names not listed. RenderPicture lets
// color= override it, while LookFm asks for "status" directly and so keeps that colour whatever
// the asset says.
Colour FamilyColour(const std::string& family) {
  if (family == "sys") return {0.24, 0.55, 0.95, 1};
  if (family == "ent") return {0.95, 0.55, 0.18, 1};
  if (family == "com") return {0.24, 0.72, 0.44, 1};
  if (family == "status") return {0.22, 0.75, 0.78, 1};
  if (family == "popup") return {0.86, 0.33, 0.31, 1};
  if (family == "applet") return {0.56, 0.42, 0.85, 1};
  if (family == "cursor") return {0.95, 0.75, 0.19, 1};
  if (family == "player") return {0.29, 0.64, 0.87, 1};
  return {0.45, 0.58, 0.72, 1};  // tab, gui and the rest
}

enum class State { Normal, Pressed, Disabled, Selected };

// Several spellings map to one state. Anything not listed, including an empty string, "off" or
// "phone", counts as Normal, so looks with states of their own compare the raw string instead.
State StateOf(const std::string& s) {
  if (s == "P" || s == "pressed") return State::Pressed;
  if (s == "D" || s == "disabled") return State::Disabled;
  if (s == "sel" || s == "on" || s == "1" || s == "selected") return State::Selected;
  return State::Normal;
}

// The name does more than label the rectangle: LookBackground chooses the drawing by it, a leading
// '+' there asks for a button face, and LookScale prints it as text. It is empty when the entry
// has no "name:" part.
struct NamedRect {
  std::string name;
  Rect rect;
};

// Reads entries such as "title:0,0,320,24;5,30,100,40", which give a rectangle named title and an
// unnamed one. Rectangles are appended as they are read, so after a false return the vector still
// holds those before the bad entry; RenderPicture gives up in that case.
bool ParseRects(const std::string& text, std::vector<NamedRect>* out) {
  for (const std::string& part : SplitList(text, ';')) {
    NamedRect nr;
    std::string coords = part;
    // The first colon ends the name, so a name cannot contain one itself.
    if (const size_t colon = part.find(':'); colon != std::string::npos) {
      nr.name = part.substr(0, colon);
      coords = part.substr(colon + 1);
    }
    int v[4];
    // Four integers are required and the width and height must be positive, so the looks need not
    // handle empty rectangles. The position may be negative.
    if (std::sscanf(coords.c_str(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) != 4 || v[2] <= 0 || v[3] <= 0) {
      return false;
    }
    nr.rect = {v[0], v[1], v[2], v[3]};
    out->push_back(nr);
  }
  return true;
}

// What a look needs to draw one picture. The asset, spec and painter are references and the error
// is a borrowed pointer, so a Job must not outlive the RenderPicture call that builds it.
struct Job {
  const Asset& a;
  const PictureSpec& spec;
  Painter& p;
  Colour accent;
  std::vector<std::string> states;
  std::vector<NamedRect> rects;
  std::string* error;
  // Text the picture shows, drawn after the shapes: (rect, text, size, colour).
  struct Label {
    Rect r;
    std::string text;
    int size;
    Rgba colour;
  };
  // Filled by the looks and drawn by RenderPicture after Finish, because the font writes into the
  // canvas and not through cairo.
  std::vector<Label> labels;

  // A frame beyond the end of the list gets an empty string, which StateOf reads as Normal, so
  // states= may be shorter than the strip. Inside Job this name hides the State enum.
  std::string State(int frame) const {
    return frame < static_cast<int>(states.size()) ? states[static_cast<size_t>(frame)] : std::string();
  }
  // Frames stand in one row from the left edge: with a width of 30 and a gap of 2, frame 2 starts
  // at x = 64. When fh is less than the picture's height, the rows below belong to no frame.
  Rect Frame(int f) const { return {f * (spec.frameWidth + spec.gap), 0, spec.frameWidth, spec.frameHeight}; }
};

// A button face in a state: rounded body, light edge; pressed is darker and inset,
// disabled greyed and flat, selected lit in the accent colour.
void Face(Painter& p, double x, double y, double w, double h, double radius, State s, Colour accent) {
  // The max calls in the highlights keep a very small face from asking for a zero height or a
  // negative corner radius.
  switch (s) {
    case State::Normal:
      p.Body(x, y, w, h, radius, kFaceTop, kFaceBottom, Mix(kEdge, accent, 0.35));
      // A soft highlight along the top.
      p.RoundedPath(x + 2, y + 2, w - 4, std::max(1.0, h * 0.42), std::max(0.0, radius - 2));
      p.SetColour({1, 1, 1, 0.07});
      cairo_fill(p.Cr());
      break;
    case State::Pressed:
      // The face colours change places here, dark at the top and lighter below, the reverse of the
      // normal face, which makes the button look pushed in.
      p.Body(x, y, w, h, radius, Shade(kFaceBottom, 0.55), Shade(kFaceTop, 0.6), Shade(accent, 0.7));
      // The inner shadow is a 2-px line centred 1.5 px inside, so it covers the ring from 0.5 to
      // 2.5 px from the edge.
      p.RoundedPath(x + 1.5, y + 1.5, w - 3, h - 3, std::max(0.0, radius - 1));
      p.SetColour({0, 0, 0, 0.45});
      cairo_set_line_width(p.Cr(), 2);
      cairo_stroke(p.Cr());
      break;
    case State::Disabled:
      // Fixed greys without the accent or the highlight, so disabled buttons look the same in
      // every family.
      p.Body(x, y, w, h, radius, {0.22, 0.23, 0.25, 1}, {0.19, 0.2, 0.22, 1}, {0.33, 0.34, 0.36, 1});
      break;
    case State::Selected:
      p.Body(x, y, w, h, radius, Shade(accent, 0.85), Shade(accent, 0.45), Shade(accent, 1.5));
      p.RoundedPath(x + 2, y + 2, w - 4, std::max(1.0, h * 0.42), std::max(0.0, radius - 2));
      p.SetColour({1, 1, 1, 0.12});
      cairo_fill(p.Cr());
      break;
  }
}

// Ink for glyphs; theme icons keep their own colours and are greyed by Painter::Icon instead. A
// selected button keeps the normal ink because its face already shows the state.
Colour InkFor(State s) {
  if (s == State::Disabled) return {0.5, 0.52, 0.55, 1};
  if (s == State::Pressed) return {0.8, 0.83, 0.88, 1};
  return kInk;
}

// The icon= or glyph= of the line in a square of `size` centred at (cx, cy).
bool Symbol(Job& j, double cx, double cy, double size, State s) {
  // A pressed symbol moves one pixel right and down; LookFaces shifts its text by the same amount,
  // so both follow the press together.
  const double shift = s == State::Pressed ? 1 : 0;
  // icon= wins when both settings are present. With neither, nothing is drawn and the result is
  // still true, which is how a button with text alone works.
  if (j.a.Has("icon")) {
    // The side is rounded down to whole pixels. A pressed icon also shrinks to 94 percent: a size
    // of 40 gives 37.6, drawn as 37.
    const double side = std::floor(s == State::Pressed ? size * 0.94 : size);
    return j.p.Icon(j.a.Get("icon"), cx - side / 2 + shift, cy - side / 2 + shift, side, s == State::Disabled, j.error);
  }
  if (j.a.Has("glyph")) {
    if (!j.p.Glyph(j.a.Get("glyph"), cx + shift, cy + shift, size, InkFor(s))) {
      // The path is put into the message here, and RenderPicture sees it there and does not add it
      // a second time.
      if (j.error != nullptr) *j.error = j.a.path + ": unknown glyph " + j.a.Get("glyph");
      return false;
    }
  }
  return true;
}

// ---- looks ---------------------------------------------------------------------------------

// Launcher button: an accent-edged tile with the program's icon; the caption rows stay empty.
bool LookTile(Job& j) {
  // The number of rows at the bottom of a frame to keep free for the caption. A value that is not
  // a number throws, and RenderPicture turns that into an error message.
  const int caption = std::stoi(j.a.Get("caption", "0"));
  for (int f = 0; f < j.spec.frames; ++f) {
    const Rect r = j.Frame(f);
    // The tile takes 70 percent of the smaller side of what is left above the caption. A frame of
    // 96 by 120 with caption=20 gives min(96, 100) * 0.7 = 67.2, so 67 pixels, placed at x = 14.5
    // and y = 18.5.
    const double side = std::floor(std::min<double>(r.w, r.h - caption) * 0.7);
    const double x = r.x + (r.w - side) / 2, y = r.y + (r.h - caption - side) / 2 + 2;
    const State s = StateOf(j.State(f));
    // Pressed is the one state that changes the tile's body. A disabled tile keeps the ordinary
    // body and shows its state through the greyed symbol.
    if (s == State::Pressed) {
      Face(j.p, x, y, side, side, side * 0.2, State::Pressed, j.accent);
    } else {
      j.p.Body(x, y, side, side, side * 0.2, Mix(kFaceTop, j.accent, 0.22), Mix(kFaceBottom, j.accent, 0.12),
               Shade(j.accent, 1.25));
    }
    if (!Symbol(j, x + side / 2, y + side / 2, side * 0.72, s)) return false;
  }
  return true;
}

// Launcher tab: a face with the page's symbol; the selected frame lit.
bool LookFaces(Job& j, bool rounded) {
  for (int f = 0; f < j.spec.frames; ++f) {
    const Rect r = j.Frame(f);
    const State s = StateOf(j.State(f));
    // Pixels left free on each side of the face, 1 unless inset= says otherwise.
    const double inset = j.a.Has("inset") ? std::stod(j.a.Get("inset")) : 1;
    const double w = r.w - 2 * inset, h = r.h - 2 * inset;
    // Pressed and disabled buttons go through Face even when tinted, otherwise the tint would hide
    // those states. Normal and selected look alike on a tinted button.
    if (j.a.Has("tint") && (s == State::Normal || s == State::Selected)) {
      // A button that leads the page (OK, Play, Delete) wears its accent colour.
      j.p.Body(r.x + inset, r.y + inset, w, h, rounded ? std::min(w, h) * 0.22 : 3, Mix(kFaceTop, j.accent, 0.62),
               Mix(kFaceBottom, j.accent, 0.55), Shade(j.accent, 1.3));
    } else {
      Face(j.p, r.x + inset, r.y + inset, w, h, rounded ? std::min(w, h) * 0.22 : 3, s, j.accent);
    }
    // The symbol's size is a share of the face's shorter side, so the same scale= suits wide and
    // square buttons.
    const double size = std::min(w, h) * std::stod(j.a.Get("scale", "0.62"));
    // A check box shows its mark only when checked.
    const bool blank = j.a.Has("checkbox") && j.State(f) == "off";
    // Just the raw state "off" leaves the box blank; an empty or missing state still draws the
    // mark.
    if (!blank && !Symbol(j, r.x + r.w / 2.0, r.y + r.h / 2.0, size, s)) return false;
    if (j.a.Has("text")) {
      const Rgba ink = s == State::Disabled ? Rgba{128, 130, 135, 255} : Rgba{245, 248, 255, 255};
      // The text box is 2 px smaller than the frame on each side and moves with a press. The text
      // size is 11/20 of the frame height in whole numbers, up to 22: a height of 30 gives 16, and
      // from 40 on it stays at 22.
      j.labels.push_back(
          {{r.x + 2 + (s == State::Pressed ? 1 : 0), r.y + 2 + (s == State::Pressed ? 1 : 0), r.w - 4, r.h - 4},
           j.a.Get("text"),
           std::min(22, r.h * 11 / 20),
           ink});
    }
  }
  return true;
}

// Draws one upright battery per frame. The state is "charge" or a digit from 0 to 4 for the number
// of lit bars.
bool LookBattery(Job& j) {
  for (int f = 0; f < j.spec.frames; ++f) {
    const Rect r = j.Frame(f);
    cairo_t* cr = j.p.Cr();
    // The cell takes 72 percent of the height and sits one pixel below the middle, which balances
    // the 2-px cap drawn above it.
    const double bw = r.w - 4, bh = r.h * 0.72, x = r.x + 2, y = r.y + (r.h - bh) / 2 + 1;
    // Vertical cell with its cap on top.
    j.p.FillRect(x + bw * 0.3, y - 2, bw * 0.4, 2, {0.85, 0.88, 0.92, 1});
    j.p.RoundedPath(x + 0.5, y + 0.5, bw - 1, bh - 1, 2);
    j.p.SetColour({0.85, 0.88, 0.92, 1});
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    const std::string st = j.State(f);
    const bool charging = st == "charge";
    // Charging shows a full cell behind the bolt. Otherwise the first character gives the level:
    // '3' - '0' is 3, an empty state is 0, and the clamp keeps other characters within the four
    // bars.
    const int level = charging ? 4 : std::clamp(st.empty() ? 0 : st[0] - '0', 0, 4);
    // Red for levels 0 and 1, except while charging.
    const Colour fill = level <= 1 && !charging ? Colour{0.9, 0.3, 0.25, 1} : Colour{0.35, 0.85, 0.45, 1};
    // Four equal bars share the height left inside a 2-px margin. With bh = 18, inner is 14 and
    // bar 3.5; the lowest bar starts at y + 13 and is 2.5 high, so a 1-px gap separates it from
    // the next one.
    const double inner = bh - 4, bar = inner / 4;
    for (int i = 0; i < level; ++i) {
      j.p.FillRect(x + 2, y + bh - 2 - (i + 1) * bar + 0.5, bw - 4, bar - 1, fill);
    }
    if (charging) {
      // The bolt's six points mirror each other through the cell's centre. Its height follows the
      // cell, but the sideways offsets are fixed in pixels.
      const double cx = x + bw / 2, cy = y + bh / 2;
      cairo_move_to(cr, cx + 1.5, cy - bh * 0.42);
      cairo_line_to(cr, cx - 4, cy + 1);
      cairo_line_to(cr, cx - 0.5, cy + 1);
      cairo_line_to(cr, cx - 1.5, cy + bh * 0.42);
      cairo_line_to(cr, cx + 4, cy - 1);
      cairo_line_to(cr, cx + 0.5, cy - 1);
      cairo_close_path(cr);
      j.p.SetColour({1, 0.85, 0.2, 1});
      // Keeps the path, so the dark outline below follows the same bolt and makes it stand out
      // from the green bars.
      cairo_fill_preserve(cr);
      j.p.SetColour({0.1, 0.1, 0.1, 1});
      cairo_set_line_width(cr, 0.8);
      cairo_stroke(cr);
    }
  }
  return true;
}

// Bluetooth rune; the second frame (a phone connected) adds a handset.
bool LookBluetooth(Job& j) {
  cairo_t* cr = j.p.Cr();
  for (int f = 0; f < j.spec.frames; ++f) {
    const Rect r = j.Frame(f);
    const bool phone = j.State(f) == "phone";
    // With a phone the rune moves from the middle to 32 percent of the width, which makes room for
    // the handset centred at 74 percent.
    const double h = r.h * 0.8, cx = r.x + (phone ? r.w * 0.32 : r.w / 2.0), cy = r.y + r.h / 2.0;
    // The radius is half the width, so the plate becomes a pill with fully round ends.
    j.p.RoundedPath(cx - h * 0.33, cy - h / 2, h * 0.66, h, h * 0.33);
    j.p.SetColour({0.16, 0.45, 0.9, 1});
    cairo_fill(cr);
    // The unit for the rune, which is one unbroken line through six points. It reaches 2.2 units
    // above and below the centre, together 0.66 of the pill's height.
    const double u = h * 0.15;
    cairo_move_to(cr, cx - u * 1.1, cy - u);
    cairo_line_to(cr, cx + u * 1.1, cy + u);
    cairo_line_to(cr, cx, cy + u * 2.2);
    cairo_line_to(cr, cx, cy - u * 2.2);
    cairo_line_to(cr, cx + u * 1.1, cy - u);
    cairo_line_to(cr, cx - u * 1.1, cy + u);
    j.p.SetColour({1, 1, 1, 1});
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    if (phone) j.p.Glyph("handset", r.x + r.w * 0.74, cy, r.h * 0.62, {0.35, 0.85, 0.45, 1});
  }
  return true;
}

// FM transmitter: a radio mast with waves.
bool LookFm(Job& j) {
  // Draws one picture in the first frame, with no regard to states=.
  cairo_t* cr = j.p.Cr();
  const Rect r = j.Frame(0);
  const double cx = r.x + r.w / 2.0, top = r.y + r.h * 0.3, bottom = r.y + r.h * 0.9;
  j.p.SetColour(FamilyColour("status"));
  cairo_set_line_width(cr, 1.8);
  cairo_move_to(cr, cx - r.w * 0.28, bottom);
  cairo_line_to(cr, cx, top);
  cairo_line_to(cr, cx + r.w * 0.28, bottom);
  // Stroking also clears the path; otherwise the arc for the mast's tip would be joined to the
  // last leg by a line.
  cairo_stroke(cr);
  cairo_arc(cr, cx, top, 2, 0, 2 * kPi);
  cairo_fill(cr);
  for (int i = 1; i <= 2; ++i) {
    // Cairo's y axis points down, so these negative angles lie above the mast's tip: the arc runs
    // from upper left to upper right, at radii of 3.5 and 7 pixels.
    cairo_arc(cr, cx, top, 3.5 * i, -kPi * 0.8, -kPi * 0.2);
    cairo_stroke(cr);
  }
  return true;
}

// A gold star in the first frame, filling its shorter side and set one pixel low. The colour is
// fixed and does not follow the accent.
bool LookStar(Job& j) {
  const Rect r = j.Frame(0);
  cairo_t* cr = j.p.Cr();
  j.p.Glyph("star", r.x + r.w / 2.0, r.y + r.h / 2.0 + 1, std::min(r.w, r.h) * 1.0, {1, 0.8, 0.2, 1});
  (void)cr;
  return true;
}

// A red disc with a light rim and a cross on it, drawn in the first frame in fixed colours.
bool LookDeleteX(Job& j) {
  const Rect r = j.Frame(0);
  cairo_t* cr = j.p.Cr();
  // Half a pixel less than half the width, so the 1-px rim, which is centred on this path, stays
  // inside the frame.
  cairo_arc(cr, r.x + r.w / 2.0, r.y + r.h / 2.0, r.w / 2.0 - 0.5, 0, 2 * kPi);
  j.p.SetColour({0.86, 0.25, 0.22, 1});
  cairo_fill_preserve(cr);
  j.p.SetColour({1, 1, 1, 0.9});
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  j.p.Glyph("close", r.x + r.w / 2.0, r.y + r.h / 2.0, r.w * 0.9, kInk);
  return true;
}

// Notice triangle with an exclamation mark.
bool LookWarning(Job& j) {
  const Rect r = j.Frame(0);
  cairo_t* cr = j.p.Cr();
  // The margin has to hold the outline: a 5-px line reaches 2.5 px beyond the path, so 3 px keeps
  // it from being cut off at the border.
  const double m = 3;
  cairo_move_to(cr, r.x + r.w / 2.0, r.y + m);
  cairo_line_to(cr, r.x + r.w - m, r.y + r.h - m);
  cairo_line_to(cr, r.x + m, r.y + r.h - m);
  cairo_close_path(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The thick outline in the fill colour, with its round joins, is what gives the triangle its
  // soft corners.
  cairo_set_line_width(cr, 5);
  j.p.SetColour({0.98, 0.78, 0.18, 1});
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
  const double cx = r.x + r.w / 2.0;
  j.p.SetColour({0.12, 0.12, 0.12, 1});
  cairo_set_line_width(cr, r.w * 0.09);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_move_to(cr, cx, r.y + r.h * 0.36);
  cairo_line_to(cr, cx, r.y + r.h * 0.66);
  cairo_stroke(cr);
  cairo_arc(cr, cx, r.y + r.h * 0.8, r.w * 0.055, 0, 2 * kPi);
  cairo_fill(cr);
  return true;
}

// Busy cursor: a ring of eight dots, the lit one moving with the frame number.
bool LookCursor(Job& j) {
  // The ring is laid out in the box= area, measured from the top-left corner, and the rest of the
  // picture stays empty. Without box= the whole picture is used.
  int boxW = j.spec.width, boxH = j.spec.height;
  if (j.a.Has("box")) ParseSize(j.a.Get("box"), &boxW, &boxH);
  // Which dot is lit, counted from 1. The animation comes from rendering one picture per step, not
  // from frames within a picture.
  const int step = std::stoi(j.a.Get("step", "1"));
  cairo_t* cr = j.p.Cr();
  const double cx = boxW / 2.0, cy = boxH / 2.0, radius = std::min(boxW, boxH) * 0.36;
  cairo_arc(cr, cx, cy, radius + 8, 0, 2 * kPi);
  j.p.SetColour({0.05, 0.07, 0.1, 0.55});
  cairo_fill(cr);
  for (int i = 0; i < 8; ++i) {
    // Dot 0 stands at the top, and the next ones follow clockwise because y grows downwards.
    const double a = -kPi / 2 + i * kPi / 4;
    // How many steps ago the dot was lit. With step 2, dot 1 has age 0, dot 0 age 1 and dot 2 age
    // 7. The second remainder is needed because % gives a negative result for a negative left
    // side.
    const int age = ((step - 1 - i) % 8 + 8) % 8;  // 0: the lit dot
    // The trail fades by 0.16 per step and stops at 0.18, so the oldest dots stay faintly visible:
    // age 1 gives 0.84, age 6 would give 0.04 and is raised.
    const double alpha = std::max(0.18, 1.0 - age * 0.16);
    cairo_arc(cr, cx + radius * std::cos(a), cy + radius * std::sin(a), age == 0 ? 6.5 : 5, 0, 2 * kPi);
    j.p.SetColour({0.95, 0.78, 0.25, alpha});
    cairo_fill(cr);
  }
  return true;
}

// A glossy gold ball centred in the whole picture; frames and states play no part.
bool LookDot(Job& j) {
  cairo_t* cr = j.p.Cr();
  const double cx = j.spec.width / 2.0, cy = j.spec.height / 2.0, r = std::min(cx, cy) - 1;
  // The inner circle lies up and to the left of the centre, which puts the bright spot there and
  // makes the disc look round.
  cairo_pattern_t* g = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.3, 1, cx, cy, r);
  cairo_pattern_add_color_stop_rgba(g, 0, 1, 0.95, 0.75, 1);
  cairo_pattern_add_color_stop_rgba(g, 1, 0.9, 0.6, 0.1, 1);
  cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  // The context holds a reference of its own to its source, so the one from the create call is
  // given back here.
  cairo_pattern_destroy(g);
  j.p.SetColour({1, 1, 1, 0.8});
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  return true;
}

// Equirectangular outlines of the continents (longitude, latitude), coarse but recognisable.
const std::vector<std::vector<std::pair<double, double>>>& Continents() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  // Points follow each outline in order and the first is not repeated, since WorldMap closes the
  // shapes.
  static const std::vector<std::vector<std::pair<double, double>>> land{
      {{-168, 65}, {-140, 70}, {-95, 72},  {-80, 63},  {-65, 60},  {-55, 52},  {-66, 44}, {-76, 35},
       {-81, 25},  {-90, 29},  {-97, 26},  {-105, 20}, {-95, 16},  {-83, 9},   {-78, 8},  {-86, 14},
       {-105, 22}, {-117, 32}, {-124, 40}, {-125, 49}, {-135, 58}, {-150, 60}, {-165, 60}},
      {{-73, 78}, {-45, 82}, {-20, 80}, {-20, 70}, {-42, 60}, {-55, 65}},
      {{-80, 10},
       {-60, 10},
       {-50, 0},
       {-35, -5},
       {-38, -15},
       {-48, -25},
       {-58, -38},
       {-65, -55},
       {-72, -50},
       {-72, -30},
       {-70, -18},
       {-80, -5}},
      {{-10, 36},
       {-9, 43},
       {-2, 44},
       {-5, 48},
       {5, 53},
       {8, 57},
       {5, 62},
       {15, 69},
       {28, 71},
       {40, 67},
       {45, 45},
       {28, 41},
       {26, 38},
       {20, 40},
       {12, 44},
       {15, 38},
       {8, 44},
       {3, 43}},
      {{-17, 21},
       {-10, 30},
       {-5, 36},
       {10, 37},
       {20, 32},
       {32, 31},
       {35, 28},
       {43, 12},
       {51, 12},
       {40, -2},
       {40, -15},
       {35, -25},
       {20, -35},
       {17, -30},
       {12, -15},
       {13, -5},
       {8, 4},
       {-8, 4},
       {-17, 14}},
      {{28, 41},  {45, 45},  {40, 67},  {70, 73},  {110, 77}, {140, 72}, {180, 70}, {180, 65}, {160, 60}, {140, 54},
       {135, 43}, {127, 35}, {121, 30}, {120, 22}, {108, 18}, {105, 9},  {100, 14}, {98, 8},   {92, 22},  {80, 15},
       {77, 8},   {72, 20},  {62, 25},  {57, 25},  {52, 29},  {48, 30},  {56, 18},  {44, 13},  {35, 28}},
      {{114, -22},
       {122, -18},
       {130, -12},
       {137, -12},
       {142, -11},
       {146, -19},
       {153, -26},
       {150, -37},
       {140, -38},
       {132, -32},
       {115, -34}},
      {{130, 31}, {141, 36}, {142, 43}, {140, 41}, {135, 34}},
      {{-5, 50}, {1, 51}, {-2, 56}, {-5, 58}, {-6, 55}},
      {{95, 5}, {105, -6}, {115, -8}, {120, -9}, {110, -2}, {100, 0}},
      {{44, -13}, {50, -15}, {47, -25}, {44, -24}},
      {{172, -35}, {178, -38}, {174, -41}, {167, -46}, {171, -44}},
  };
  return land;
}

// The world map, GMT in the middle, time-zone bands faintly striped.
void WorldMap(Painter& p, Rect r) {
  cairo_t* cr = p.Cr();
  // The clip below would otherwise stay on the context and cut off whatever is drawn after this
  // map, including the next rectangle's map.
  cairo_save(cr);
  cairo_rectangle(cr, r.x, r.y, r.w, r.h);
  cairo_clip(cr);
  p.VerticalGradient(r.x, r.y, r.w, r.h, {0.09, 0.25, 0.42, 1}, {0.05, 0.16, 0.3, 1});
  // The latitudes at the upper and lower edge. The map stops at 62 degrees south, so no land is
  // listed for the far south.
  const double top = 82, bottom = -62;
  // Both lambdas map degrees linearly to pixels. In a rectangle of 360 by 144 one degree is one
  // pixel, longitude 0 falls at x + 180 and the equator at y + 82.
  auto px = [&](double lon) { return r.x + (lon + 180) / 360 * r.w; };
  auto py = [&](double lat) { return r.y + (top - lat) / (top - bottom) * r.h; };
  // A zone is 15 degrees wide and centred on its meridian, hence the half-zone start at -172.5.
  // Every second zone is tinted: z = 12 covers 7.5 to 22.5 degrees east, while the GMT zone around
  // 0 stays plain.
  for (int z = 0; z < 24; z += 2) p.FillRect(px(-172.5 + z * 15), r.y, r.w / 24.0, r.h, {1, 1, 1, 0.035});
  for (const auto& shape : Continents()) {
    for (size_t i = 0; i < shape.size(); ++i) {
      const double x = px(shape[i].first), y = py(shape[i].second);
      if (i == 0) {
        // Starting a new outline here keeps the continents apart, although they share one path and
        // are filled and stroked together.
        cairo_move_to(cr, x, y);
      } else {
        cairo_line_to(cr, x, y);
      }
    }
    cairo_close_path(cr);
  }
  p.SetColour({0.42, 0.62, 0.36, 1});
  cairo_fill_preserve(cr);
  p.SetColour({0.65, 0.8, 0.55, 1});
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  p.SetColour({1, 1, 1, 0.12});
  cairo_set_line_width(cr, 0.6);
  // Gives the parallels at -60, -30, 0, 30 and 60 degrees, gathered into one path for a single
  // stroke.
  for (int lat = -60; lat <= 80; lat += 30) {
    cairo_move_to(cr, r.x, py(lat));
    cairo_line_to(cr, r.x + r.w, py(lat));
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

// Each rectangle gets a complete map of its own, scaled to fit; the names are not used here.
bool LookMap(Job& j) {
  for (const auto& nr : j.rects) WorldMap(j.p, nr.rect);
  return true;
}

// The time-zone lens: see-through in the middle, darker towards the sides, a marker line.
bool LookLens(Job& j) {
  cairo_t* cr = j.p.Cr();
  const double w = j.spec.width, h = j.spec.height;
  cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, 0);
  // The four stops share one colour and differ in alpha alone: 0.6 at both sides, fading to
  // nothing between 38 and 62 percent of the width.
  cairo_pattern_add_color_stop_rgba(g, 0, 0.02, 0.03, 0.06, 0.6);
  cairo_pattern_add_color_stop_rgba(g, 0.38, 0.02, 0.03, 0.06, 0);
  cairo_pattern_add_color_stop_rgba(g, 0.62, 0.02, 0.03, 0.06, 0);
  cairo_pattern_add_color_stop_rgba(g, 1, 0.02, 0.03, 0.06, 0.6);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
  // The height limits the lens on wide, low pictures. At 400 by 60 the width is min(88, 54) = 54,
  // and with a height of 54 and a radius of 27 the outline is a circle.
  const double lensW = std::min(w * 0.22, h * 0.9);
  j.p.RoundedPath(w / 2 - lensW / 2, 3, lensW, h - 6, lensW / 2);
  j.p.SetColour({1, 0.85, 0.3, 0.85});
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  j.p.SetColour({1, 0.85, 0.3, 0.6});
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, w / 2, 6);
  cairo_line_to(cr, w / 2, h - 6);
  cairo_stroke(cr);
  return true;
}

// See-through overlays: the language wheel's rows and its selection band.
bool LookRows(Job& j) {
  // Also the default look for pictures that have rectangles but neither look= nor an opaque mode.
  // The inset leaves a gap between neighbouring rows.
  for (const auto& nr : j.rects) {
    const Rect r = nr.rect;
    j.p.RoundedPath(r.x + 2, r.y + 1, r.w - 4, r.h - 2, 6);
    j.p.SetColour({1, 1, 1, 0.05});
    cairo_fill(j.p.Cr());
  }
  return true;
}

bool LookBand(Job& j) {
  for (const auto& nr : j.rects) {
    const Rect r = nr.rect;
    j.p.RoundedPath(r.x + 1.5, r.y + 1.5, r.w - 3, r.h - 3, 7);
    // The accent at low alpha lets whatever lies under the band show through; the brighter outline
    // below marks its border.
    j.p.SetColour({j.accent.r, j.accent.g, j.accent.b, 0.28});
    cairo_fill_preserve(j.p.Cr());
    j.p.SetColour(Shade(j.accent, 1.4));
    cairo_set_line_width(j.p.Cr(), 2);
    cairo_stroke(j.p.Cr());
  }
  return true;
}

// A translucent panel (the FM key pad's).
bool LookPanel(Job& j) {
  // The panels come first, so the entry field drawn afterwards lies on top of them.
  for (const auto& nr : j.rects) {
    const Rect r = nr.rect;
    j.p.Body(r.x, r.y, r.w, r.h, 12, {0.16, 0.19, 0.25, 0.96}, {0.08, 0.1, 0.14, 0.96}, Mix(kEdge, j.accent, 0.4));
  }
  int x = 0, y = 0, w = 0, h = 0;
  // entry=x,y,w,h is optional. The field is drawn just when four numbers can be read, and the
  // panel is complete without it.
  if (j.a.Has("entry") && std::sscanf(j.a.Get("entry").c_str(), "%d,%d,%d,%d", &x, &y, &w, &h) == 4) {
    j.p.Body(x, y, w, h, 6, {0.03, 0.04, 0.06, 1}, {0.07, 0.08, 0.11, 1}, {0.4, 0.45, 0.52, 1});
  }
  return true;
}

// The volume dial: a semicircle of ten segments around the dial centre; lit at full volume.
void Dial(Painter& p, double cx, double cy, double radius, bool lit, Colour accent) {
  cairo_t* cr = p.Cr();
  for (int i = 0; i < 10; ++i) {
    // Angle pi is the left end and the angles run clockwise over the top to the right end. A
    // segment spans 18 degrees, less 0.03 radians at either side for the gaps.
    const double a0 = kPi + i * kPi / 10 + 0.03, a1 = kPi + (i + 1) * kPi / 10 - 0.03;
    // The outer edge grows along the dial while the inner one stays put: with a radius of 150 it
    // goes from 142.5 at the first segment to 158.7 at the last.
    const double inner = radius * 0.62, outer = radius * (0.95 + i * 0.012);
    cairo_arc(cr, cx, cy, outer, a0, a1);
    // Running back along the inner radius in the opposite direction closes the shape into a piece
    // of a ring instead of a pie slice.
    cairo_arc_negative(cr, cx, cy, inner, a1, a0);
    cairo_close_path(cr);
    // The lit colours go from light blue at the first segment to the full accent at the last,
    // where i / 9.0 reaches 1.
    const Colour c = lit ? Mix(Colour{0.3, 0.75, 0.95, 1}, accent, i / 9.0) : Colour{1, 1, 1, 0.08};
    p.SetColour(c);
    cairo_fill(cr);
  }
  p.Glyph("volume", cx, cy - radius * 0.28, radius * 0.42, lit ? kInk : Colour{1, 1, 1, 0.35});
}

// Opaque backgrounds: the gradient, plain panels where the programs draw, and the things the
// background itself shows.
bool LookBackground(Job& j) {
  // Paints the page and then the rectangles in list order, so a later one covers an earlier one
  // where they overlap. A rectangle's name decides how it is drawn.
  Painter& p = j.p;
  const double w = j.spec.width, h = j.spec.height;
  // One background for every page, so that pictures shown in parts over another match it.
  p.VerticalGradient(0, 0, w, h, kBackTop, kBackBottom);
  const std::string art = j.a.Get("art");
  for (const auto& nr : j.rects) {
    const Rect r = nr.rect;
    // The '+' test comes before the name tests, so such a rectangle is a button face whatever
    // follows the sign.
    if (!nr.name.empty() && nr.name[0] == '+') {
      Face(p, r.x, r.y, r.w, r.h, 8, State::Normal, j.accent);
      continue;
    }
    if (nr.name == "title" || nr.name == "status" || nr.name == "top" || nr.name == "bottom") {
      p.VerticalGradient(r.x, r.y, r.w, r.h, {0.2, 0.24, 0.31, 1}, {0.12, 0.15, 0.2, 1});
      // The line goes on the side that faces the page: the upper edge for "bottom", the lower edge
      // for the other bars.
      p.FillRect(r.x, nr.name == "bottom" ? r.y : r.y + r.h - 1, r.w, 1, Mix(kEdge, j.accent, 0.5));
    } else if (nr.name == "tabs") {
      p.VerticalGradient(r.x, r.y, r.w, r.h, {0.1, 0.12, 0.16, 1}, {0.06, 0.07, 0.1, 1});
      p.FillRect(r.x, r.y, 1, r.h, {1, 1, 1, 0.1});
    } else if (nr.name == "video" || nr.name == "photo" || nr.name == "preview") {
      p.FillRect(r.x, r.y, r.w, r.h, {0, 0, 0, 1});
    } else if (nr.name == "map") {
      p.FillRect(r.x, r.y, r.w, r.h, {0.05, 0.16, 0.3, 1});
    } else if (nr.name == "band") {
      // The dial's plate: the program reveals the lit one from the level's height down.
      p.RoundedPath(r.x + 0.5, r.y + 0.5, r.w - 1, r.h + 14, 14);
      // The path ends 14.5 px below the rectangle, so the two lower corners fall outside it and
      // the plate has rounded corners at the top alone.
      p.SetColour(art == "lit" ? Colour{j.accent.r, j.accent.g, j.accent.b, 0.14} : Colour{1, 1, 1, 0.04});
      cairo_fill(p.Cr());
      // The dial's centre and radius are coordinates of the picture, not of the rectangle. Moving
      // the band therefore means changing dialx= and dialy= too, in the lit and the unlit picture
      // alike, or the two no longer line up.
      Dial(p, std::stod(j.a.Get("dialx", "237")), std::stod(j.a.Get("dialy", "254")),
           std::stod(j.a.Get("dialr", "150")), art == "lit", j.accent);
    } else if (nr.name == "lines") {
      // The calibration target's guide: a faint frame.
      p.RoundedPath(r.x, r.y, r.w, r.h, 10);
      p.SetColour({1, 1, 1, 0.08});
      cairo_set_line_width(p.Cr(), 1);
      cairo_stroke(p.Cr());
    } else if (nr.name == "exit") {
      // The applets draw their exit picture only while it is pressed: the page shows it.
      Face(p, r.x + 1, r.y + 1, r.w - 2, r.h - 2, 6, State::Normal, j.accent);
      p.Glyph("back", r.x + r.w / 2.0, r.y + r.h / 2.0, std::min(r.w, r.h) * 0.7, kInk);
    } else if (nr.name == "close" || nr.name == "return" || nr.name == "page" || nr.name == "caption" ||
               nr.name == "message" || nr.name == "button") {
      // Program-drawn: left as the background.
    } else {
      // Any other name, and an unnamed rectangle, ends up here as a translucent panel. A new kind
      // of area that a program paints itself has to join the list above, or it gets this panel.
      p.RoundedPath(r.x + 0.5, r.y + 0.5, r.w - 1, r.h - 1, 8);
      p.SetColour(kPanel);
      // The path is kept for the edge. The half-pixel inset puts the 1-px line on whole pixels, so
      // it stays sharp.
      cairo_fill_preserve(p.Cr());
      p.SetColour(kPanelEdge);
      cairo_set_line_width(p.Cr(), 1);
      cairo_stroke(p.Cr());
    }
  }
  return true;
}

// A card of the confirm boxes and popups: the dark page with a raised card.
bool LookCard(Job& j) {
  Painter& p = j.p;
  const double w = j.spec.width, h = j.spec.height;
  p.VerticalGradient(0, 0, w, h, kBackTop, kBackBottom);
  int x = 0, y = 0, cw = 0, ch = 0;
  // Without a readable card= the picture is just the page gradient.
  if (std::sscanf(j.a.Get("card").c_str(), "%d,%d,%d,%d", &x, &y, &cw, &ch) == 4) {
    // The shadow is drawn first, 3 px to the right and 4 px down, so the card covers all but its
    // lower right rim.
    p.RoundedPath(x + 3, y + 4, cw, ch, 14);
    p.SetColour({0, 0, 0, 0.45});
    cairo_fill(p.Cr());
    p.Body(x, y, cw, ch, 14, {0.2, 0.24, 0.31, 1}, {0.13, 0.15, 0.2, 1}, Mix(kEdge, j.accent, 0.5));
    // The accent strip begins and ends 14 px in, the card's corner radius, so it does not run into
    // the round corners.
    p.FillRect(x + 14, y + 1, cw - 28, 3, j.accent);
  }
  return true;
}

// The brightness levels: the sun getting brighter from frame to frame.
bool LookLevels(Job& j) {
  cairo_t* cr = j.p.Cr();
  for (int f = 0; f < j.spec.frames; ++f) {
    const Rect r = j.Frame(f);
    // Five frames give 0, 0.25, 0.5, 0.75 and 1. A single frame counts as full brightness, which
    // also avoids dividing by zero.
    const double level = j.spec.frames > 1 ? f / double(j.spec.frames - 1) : 1;
    const double cx = r.x + r.w / 2.0, cy = r.y + r.h / 2.0, s = std::min(r.w, r.h);
    const Colour c = Mix(Colour{0.35, 0.37, 0.4, 1}, Colour{1, 0.85, 0.3, 1}, level);
    Face(j.p, r.x + 2, r.y + 2, r.w - 4, r.h - 4, 8, State::Normal, j.accent);
    cairo_arc(cr, cx, cy, s * 0.2, 0, 2 * kPi);
    j.p.SetColour(c);
    cairo_fill(cr);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const int rays = 8;
    for (int i = 0; i < rays; ++i) {
      const double a = i * 2 * kPi / rays;
      // Rays start at a fixed distance and grow outwards with the level, from short stubs of 0.02
      // to 0.14 of the frame's shorter side.
      const double r0 = s * 0.28, r1 = s * (0.3 + 0.12 * level);
      cairo_move_to(cr, cx + r0 * std::cos(a), cy + r0 * std::sin(a));
      cairo_line_to(cr, cx + r1 * std::cos(a), cy + r1 * std::sin(a));
    }
    cairo_stroke(cr);
  }
  return true;
}

// A bright scene for the brightness preview and the effects' pictures.
bool LookScene(Job& j) {
  Painter& p = j.p;
  const double w = j.spec.width, h = j.spec.height;
  // Any value other than "night", or none, gives the day scene.
  const bool night = j.a.Get("scene") == "night";
  if (night) {
    p.VerticalGradient(0, 0, w, h * 0.62, {0.05, 0.07, 0.2, 1}, {0.2, 0.22, 0.45, 1});
    p.VerticalGradient(0, h * 0.62, w, h * 0.38, {0.1, 0.2, 0.15, 1}, {0.04, 0.1, 0.06, 1});
  } else {
    p.VerticalGradient(0, 0, w, h * 0.62, {0.35, 0.62, 0.95, 1}, {0.75, 0.88, 1, 1});
    p.VerticalGradient(0, h * 0.62, w, h * 0.38, {0.3, 0.6, 0.3, 1}, {0.16, 0.4, 0.18, 1});
  }
  cairo_t* cr = p.Cr();
  // The moon stands on the left at night and the sun on the right by day, at the same height and
  // size.
  cairo_arc(cr, night ? w * 0.22 : w * 0.78, h * 0.25, std::min(w, h) * 0.1, 0, 2 * kPi);
  p.SetColour(night ? Colour{0.92, 0.92, 0.85, 1} : Colour{1, 0.9, 0.4, 1});
  cairo_fill(cr);
  // The ridge's foot lies at 0.7 of the height, below the horizon at 0.62, so it covers the seam
  // between sky and ground wherever it stands.
  cairo_move_to(cr, 0, h * 0.66);
  cairo_line_to(cr, w * 0.25, h * 0.35);
  cairo_line_to(cr, w * 0.45, h * 0.62);
  cairo_line_to(cr, w * 0.6, h * 0.45);
  cairo_line_to(cr, w, h * 0.68);
  cairo_line_to(cr, w, h * 0.7);
  cairo_line_to(cr, 0, h * 0.7);
  cairo_close_path(cr);
  p.SetColour({0.3, 0.38, 0.48, 1});
  cairo_fill(cr);
  return true;
}

// The album's cell frame, its highlight and the picture it shows for an unreadable file.
bool LookCell(Job& j) {
  Painter& p = j.p;
  const double w = j.spec.width, h = j.spec.height;
  // "frame" and "highlight" are the named kinds; any other value, or none, gives the picture for
  // an unreadable file.
  const std::string kind = j.a.Get("cell");
  if (kind == "frame") {
    p.FillRect(0, 0, w, h, {0.07, 0.08, 0.11, 1});
    p.RoundedPath(1.5, 1.5, w - 3, h - 3, 4);
    p.SetColour({0.75, 0.78, 0.84, 1});
    cairo_set_line_width(p.Cr(), 2);
    cairo_stroke(p.Cr());
  } else if (kind == "highlight") {
    // An outline without a fill, so the middle stays clear. The 4-px line is centred 2 px in and
    // so reaches exactly to the picture's border.
    p.RoundedPath(2, 2, w - 4, h - 4, 9);
    p.SetColour({j.accent.r, j.accent.g, j.accent.b, 1});
    cairo_set_line_width(p.Cr(), 4);
    cairo_stroke(p.Cr());
  } else {
    p.RoundedPath(4, 4, w - 8, h - 8, 4);
    p.SetColour({0.2, 0.22, 0.27, 1});
    cairo_fill(p.Cr());
    const double side = std::min(w, h) * 0.6;
    // A missing theme icon fails the whole picture; RenderPicture adds the path to the message if
    // it is not there yet.
    if (!p.Icon("file-unknown", (w - side) / 2, (h - side) / 2, side, false, j.error)) return false;
  }
  return true;
}

// The plain band across a file picture's middle, where the explorer writes the file's kind.
const Colour kCaptionBand{0.1, 0.12, 0.16, 1};

// A clip with no picture of its own: a strip of film, its holes along both edges, the frame plain.
void FilmClip(Job& j, const Rect& r) {
  cairo_t* cr = j.p.Cr();
  // The strip is centred in the frame, with 12 percent of the height free above and below and a
  // side margin of at least one pixel.
  const double m = std::max(1.0, r.w * 0.06), x = r.x + m, y = r.y + r.h * 0.12, w = r.w - 2 * m, h = r.h * 0.76;
  j.p.Body(x, y, w, h, std::max(2.0, h * 0.08), {0.16, 0.17, 0.2, 1}, {0.07, 0.08, 0.1, 1}, Shade(j.accent, 1.1));
  const double rail = h * 0.2, hole = rail * 0.5;
  // One hole for about every 2.2 hole widths, but at least three. A frame of 100 by 100 gives w =
  // 88 and a hole of 7.6, so 88 / 16.72 = 5 holes, and the pitch of 17.6 then spreads them evenly.
  const int holes = std::max(3, static_cast<int>(w / (hole * 2.2)));
  const double pitch = w / holes;
  for (int i = 0; i < holes; ++i) {
    // The two tops centre a hole in the upper and in the lower rail.
    for (const double top : {y + (rail - hole) / 2, y + h - rail + (rail - hole) / 2}) {
      j.p.RoundedPath(x + i * pitch + (pitch - hole) / 2, top, hole, hole, hole * 0.25);
      j.p.SetColour({0.82, 0.85, 0.9, 1});
      cairo_fill(cr);
    }
  }
  j.p.FillRect(x + m, y + rail, w - 2 * m, h - 2 * rail, kCaptionBand);
}

// A strip of file-type icons, one per frame. A file's picture keeps a plain band across its
// middle for the kind the explorer writes there.
bool LookIcons(Job& j) {
  // Icon names are matched to frames by position. Frames without a name stay empty, and names
  // beyond the last frame are ignored.
  const std::vector<std::string> icons = SplitList(j.a.Get("icons"), '|');
  for (int f = 0; f < j.spec.frames && f < static_cast<int>(icons.size()); ++f) {
    const Rect r = j.Frame(f);
    const std::string& icon = icons[static_cast<size_t>(f)];
    // "clip" is not looked up in the icon theme but drawn here, and FilmClip paints its own
    // caption band.
    if (icon == "clip") {
      FilmClip(j, r);
      continue;
    }
    const double side = std::min(r.w, r.h) * 0.9;
    if (!j.p.Icon(icon, r.x + (r.w - side) / 2, r.y + (r.h - side) / 2, side, false, j.error)) return false;
    // True for names that begin with "file-"; other icons, such as folders, keep their middle
    // uncovered.
    if (icon.rfind("file-", 0) == 0) {
      const double band = r.h * 0.34;
      j.p.RoundedPath(r.x + r.w * 0.14, r.y + (r.h - band) / 2, r.w * 0.72, band, band * 0.2);
      j.p.SetColour(kCaptionBand);
      cairo_fill(j.p.Cr());
    }
  }
  return true;
}

// Slider parts: the channel (horizontal or vertical) and the thumb.
bool LookChannel(Job& j) {
  const double w = j.spec.width, h = j.spec.height;
  // The longer side gives the direction; a square picture counts as horizontal.
  const bool vertical = h > w;
  // The channel's thickness in pixels. Half of it is used as the corner radius, which rounds the
  // ends fully.
  const double t = 6;
  if (vertical) {
    j.p.Body((w - t) / 2, 0, t, h, t / 2, {0.05, 0.06, 0.08, 1}, {0.12, 0.14, 0.18, 1}, {0.45, 0.5, 0.58, 1});
  } else {
    j.p.Body(0, (h - t) / 2, w, t, t / 2, {0.05, 0.06, 0.08, 1}, {0.12, 0.14, 0.18, 1}, {0.45, 0.5, 0.58, 1});
  }
  return true;
}

// One knob per frame. Just the pressed state changes it, by darkening the top so that the shine
// disappears.
bool LookThumb(Job& j) {
  for (int f = 0; f < j.spec.frames; ++f) {
    const Rect r = j.Frame(f);
    const State s = StateOf(j.State(f));
    const Colour top = s == State::Pressed ? Shade(j.accent, 0.7) : Shade(j.accent, 1.2);
    // The radius is half the shorter side of the inset body, so a square frame gives a circle: 24
    // by 24 makes a body of 22 with radius 11.
    j.p.Body(r.x + 1, r.y + 1, r.w - 2, r.h - 2, std::min(r.w, r.h) / 2.0 - 1, top, Shade(j.accent, 0.6),
             {1, 1, 1, 0.85});
  }
  return true;
}

// Level strip (the player's battery): a horizontal battery per frame.
bool LookPower(Job& j) {
  cairo_t* cr = j.p.Cr();
  for (int f = 0; f < j.spec.frames; ++f) {
    const Rect r = j.Frame(f);
    // Three pixels stay free on the left and six on the right, where the battery's cap needs its
    // room.
    const double x = r.x + 3, y = r.y + r.h * 0.2, w = r.w - 9, h = r.h * 0.6;
    j.p.RoundedPath(x + 0.5, y + 0.5, w, h, 2);
    j.p.SetColour({0.85, 0.88, 0.92, 1});
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    j.p.FillRect(x + w + 1, y + h * 0.3, 2.5, h * 0.4, {0.85, 0.88, 0.92, 1});
    // The frame number itself is the level, so states= has no effect here. With five frames there
    // are four cells: frame 0 is empty and frame 4 full.
    const int level = f;
    // The inner conditional stands in for the divisor when there is a single frame, which would
    // otherwise divide by zero.
    const double cell = (w - 3) / (j.spec.frames - 1 > 0 ? j.spec.frames - 1 : 1);
    for (int i = 0; i < level; ++i)
      j.p.FillRect(x + 2.5 + i * cell, y + 2.5, cell - 1, h - 3,
                   level <= 1 ? Colour{0.9, 0.3, 0.25, 1} : Colour{0.35, 0.85, 0.45, 1});
  }
  return true;
}

// A two-state switch: the knob on the right and the track lit when on; a sun for daylight.
bool LookSwitch(Job& j) {
  // Reads the first state alone and lays the switch out over the whole picture, so on and off are
  // separate pictures.
  const bool on = j.State(0) == "on";
  const double w = j.spec.width, h = j.spec.height;
  // The track stands 3 px from the right edge. Its length is 1.9 times its height but at most 52
  // percent of the width, which leaves the left side for the sun.
  const double th = h * 0.62, tw = std::min(w * 0.52, th * 1.9), tx = w - tw - 3, ty = (h - th) / 2;
  j.p.Body(tx, ty, tw, th, th / 2, on ? Shade(j.accent, 1.1) : Colour{0.2, 0.22, 0.26, 1},
           on ? Shade(j.accent, 0.7) : Colour{0.13, 0.14, 0.17, 1}, on ? Shade(j.accent, 1.4) : kEdge);
  // The knob's centre is half the track height from its end, the same centre as the track's round
  // end, so an even 2-px rim remains around it.
  const double kr = th / 2 - 2, kx = on ? tx + tw - th / 2 : tx + th / 2;
  cairo_arc(j.p.Cr(), kx, ty + th / 2, kr, 0, 2 * kPi);
  j.p.SetColour({0.95, 0.96, 0.98, 1});
  cairo_fill(j.p.Cr());
  // The sun takes the space left of the track, limited by the height. At 100 by 40 the track
  // starts at 49.88, so s = min(47.88, 36) = 36.
  const double s = std::min(tx - 2, h * 0.9);
  cairo_t* cr = j.p.Cr();
  const double cx = s / 2 + 1, cy = h / 2;
  const Colour c = on ? Colour{1, 0.82, 0.3, 1} : Colour{0.5, 0.52, 0.56, 1};
  cairo_arc(cr, cx, cy, s * 0.2, 0, 2 * kPi);
  j.p.SetColour(c);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1.6);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int i = 0; i < 8; ++i) {
    const double a = i * kPi / 4;
    cairo_move_to(cr, cx + s * 0.28 * std::cos(a), cy + s * 0.28 * std::sin(a));
    cairo_line_to(cr, cx + s * 0.4 * std::cos(a), cy + s * 0.4 * std::sin(a));
  }
  cairo_stroke(cr);
  return true;
}

// Scale text (the equaliser's decibel and frequency marks): text at the named rectangles.
bool LookScale(Job& j) {
  // The rectangle's name is the text to print, so a mark cannot contain ':' or ';', which separate
  // the entries. The text is 2 px smaller than the rectangle's height and at most 14.
  for (const auto& nr : j.rects)
    j.labels.push_back({nr.rect, nr.name, std::min(14, nr.rect.h - 2), Rgba{240, 244, 250, 255}});
  return true;
}

// A small bar of the equaliser's level meter.
bool LookBar(Job& j) {
  j.p.RoundedPath(0, 0, j.spec.width, j.spec.height, std::min(j.spec.width, j.spec.height) / 2.0);
  j.p.SetColour(j.accent);
  cairo_fill(j.p.Cr());
  return true;
}

}  // namespace

// Accepts exactly six hex digits in either case, without a leading '#'. On failure the output is
// left untouched; on success the alpha is 255.
bool ParseColour(const std::string& hex, Rgba* out) {
  if (hex.size() != 6) return false;
  unsigned v = 0;
  for (char ch : hex) {
    const int d = ch >= '0' && ch <= '9'   ? ch - '0'
                  : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                  : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                           : -1;
    if (d < 0) return false;
    // Each digit moves the earlier ones up by four bits, so "3D8CF2" ends with red 61, green 140
    // and blue 242 in the three low bytes.
    v = v * 16 + static_cast<unsigned>(d);
  }
  *out = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 255};
  return true;
}

// Checks the settings that every look depends on, so the looks can rely on at least one frame and
// on frames that fit the picture. On failure it returns nothing and sets the error, if there is
// one, to the path and the reason.
std::optional<PictureSpec> ReadPictureSpec(const Asset& a, std::string* error) {
  PictureSpec s;
  auto fail = [&](const std::string& why) -> std::optional<PictureSpec> {
    if (error != nullptr) *error = a.path + ": " + why;
    return std::nullopt;
  };
  if (!ParseSize(a.Get("size"), &s.width, &s.height)) return fail("size=WxH missing or malformed");
  // std::stoi throws on text that is not a number or is too large; one handler covers the four
  // settings.
  try {
    s.frames = std::stoi(a.Get("frames", "1"));
    s.gap = std::stoi(a.Get("gap", "0"));
    // Without fw= the width left after the gaps is shared out evenly: 100 pixels, 3 frames and a
    // gap of 2 give (100 - 4) / 3 = 32. The max prevents a division by zero, since frames is not
    // checked until further down.
    s.frameWidth = a.Has("fw") ? std::stoi(a.Get("fw")) : (s.width - (s.frames - 1) * s.gap) / std::max(1, s.frames);
    s.frameHeight = a.Has("fh") ? std::stoi(a.Get("fh")) : s.height;
  } catch (const std::exception&) {
    return fail("frames, fw, fh and gap must be numbers");
  }
  if (s.frameHeight < 1 || s.frameHeight > s.height) return fail("fh must lie within the height");
  // The limit of 64 frames is tested before the products, and || stops at the first true part, so
  // a huge frame count never reaches the multiplication.
  if (s.frames < 1 || s.frames > 64 || s.gap < 0 || s.frameWidth < 1 ||
      s.frames * s.frameWidth + (s.frames - 1) * s.gap > s.width) {
    return fail("frames do not fit the width");
  }
  const std::string mode = a.Get("mode", "alpha");
  if (mode == "opaque") {
    s.mode = BackgroundMode::Opaque;
  } else if (mode == "alpha") {
    s.mode = BackgroundMode::Alpha;
  } else if (mode.rfind("key:", 0) == 0 && ParseColour(mode.substr(4), &s.key)) {
    s.mode = BackgroundMode::Key;
  } else {
    return fail("mode must be opaque, alpha or key:RRGGBB");
  }
  // Alpha is the default mode, so a BMP asset has to name opaque or key:RRGGBB itself.
  if (a.kind == "bmp" && s.mode == BackgroundMode::Alpha) return fail("a BMP has no alpha channel");
  return s;
}

// Renders one asset, or returns nothing and leaves the reason in error when that is not null. The
// fonts are used just for the labels the looks have queued.
std::optional<Canvas> RenderPicture(const Asset& a, Fonts& fonts, std::string* error) {
  auto spec = ReadPictureSpec(a, error);
  if (!spec) return std::nullopt;
  Rgba accentRgba{};
  Colour accent = FamilyColour(a.Get("family"));
  // An explicit color= replaces the family's accent; a malformed one is an error and does not fall
  // back to the family.
  if (a.Has("color")) {
    if (!ParseColour(a.Get("color"), &accentRgba)) {
      if (error != nullptr) *error = a.path + ": color must be RRGGBB";
      return std::nullopt;
    }
    accent = FromRgba(accentRgba);
  }
  Painter painter(spec->width, spec->height);
  // The states come from states=, or from labels= when that is absent. Rectangles and labels start
  // empty and are filled by ParseRects and by the look.
  Job job{a, *spec, painter, accent, SplitList(a.Get("states", a.Get("labels")), '|'), {}, error, {}};
  if (a.Has("rects") && !ParseRects(a.Get("rects"), &job.rects)) {
    if (error != nullptr) *error = a.path + ": rects must be [name:]x,y,w,h;...";
    return std::nullopt;
  }
  // Without look= the choice follows the picture: opaque ones are backgrounds, others with
  // rectangles are rows, and the rest are buttons.
  const std::string look = a.Get("look", spec->mode == BackgroundMode::Opaque ? "background"
                                         : job.rects.empty()                  ? "button"
                                                                              : "rows");
  bool ok = false;
  try {
    if (look == "tile") {
      ok = LookTile(job);
    } else if (look == "tab" || look == "button" || look == "key") {
      // A "key" gets 3-px corners, while tabs and buttons round theirs in proportion to their
      // size.
      ok = LookFaces(job, look != "key");
    } else if (look == "symbol") {
      // A bare icon or glyph, no face.
      ok = true;
      // Stops at the first frame that fails, so the error from that frame is the one reported.
      for (int f = 0; f < spec->frames && ok; ++f) {
        const Rect r = job.Frame(f);
        ok = Symbol(job, r.x + r.w / 2.0, r.y + r.h / 2.0, std::min(r.w, r.h) * std::stod(a.Get("scale", "0.9")),
                    StateOf(job.State(f)));
      }
    } else if (look == "battery") {
      ok = LookBattery(job);
    } else if (look == "bluetooth") {
      ok = LookBluetooth(job);
    } else if (look == "fm") {
      ok = LookFm(job);
    } else if (look == "star") {
      ok = LookStar(job);
    } else if (look == "deletex") {
      ok = LookDeleteX(job);
    } else if (look == "warning") {
      ok = LookWarning(job);
    } else if (look == "cursor") {
      ok = LookCursor(job);
    } else if (look == "dot") {
      ok = LookDot(job);
    } else if (look == "map") {
      ok = LookMap(job);
    } else if (look == "lens") {
      ok = LookLens(job);
    } else if (look == "rows") {
      ok = LookRows(job);
    } else if (look == "band") {
      ok = LookBand(job);
    } else if (look == "panel") {
      ok = LookPanel(job);
    } else if (look == "background") {
      ok = LookBackground(job);
    } else if (look == "card") {
      ok = LookCard(job);
    } else if (look == "levels") {
      ok = LookLevels(job);
    } else if (look == "scene") {
      ok = LookScene(job);
    } else if (look == "cell") {
      ok = LookCell(job);
    } else if (look == "icons") {
      ok = LookIcons(job);
    } else if (look == "channel") {
      ok = LookChannel(job);
    } else if (look == "thumb") {
      ok = LookThumb(job);
    } else if (look == "power") {
      ok = LookPower(job);
    } else if (look == "switch") {
      ok = LookSwitch(job);
    } else if (look == "scale") {
      ok = LookScale(job);
    } else if (look == "bar") {
      ok = LookBar(job);
    } else {
      if (error != nullptr) *error = a.path + ": unknown look \"" + look + "\"";
      return std::nullopt;
    }
  } catch (const std::exception&) {
    // The looks convert their numeric settings with std::stoi and std::stod, and the exceptions
    // from those calls end here.
    if (error != nullptr) *error = a.path + ": caption, inset, scale and step must be numbers";
    return std::nullopt;
  }
  if (!ok) {
    // Messages from the icon loader may lack the asset's path, while Symbol's glyph message
    // already has it; the search avoids naming it twice.
    if (error != nullptr && error->find(a.path) == std::string::npos) *error = a.path + ": " + *error;
    return std::nullopt;
  }
  // Takes the pixels once the shapes are done; from here on the picture is changed through the
  // canvas and no longer through cairo.
  Canvas c = painter.Finish();
  const bool hard = spec->mode == BackgroundMode::Key;
  // Text has to come before the pass below, so that its soft edges are blended and keyed like
  // those of the shapes.
  for (const auto& l : job.labels) fonts.bold.DrawCentred(c, l.r, l.text, l.size, l.colour, false);
  if (hard) {
    // Anti-aliased edges are blended to the colour the picture stands on, then the outside
    // becomes the exact key; no visible pixel may equal it.
    Rgba on{24, 28, 36, 255};
    // on= names the colour the picture will stand on. A wrong guess shows as a fringe around the
    // edges, since the blended pixels keep that colour.
    if (a.Has("on") && !ParseColour(a.Get("on"), &on)) {
      if (error != nullptr) *error = a.path + ": on must be RRGGBB";
      return std::nullopt;
    }
    Rgba nudged = spec->key;
    // Flipping the lowest bit of blue gives a colour one step away from the key, such as FF00FE
    // for FF00FF, which the eye cannot tell apart but a key comparison can.
    nudged.b = static_cast<uint8_t>(nudged.b ^ 1);
    for (int y = 0; y < c.Height(); ++y) {
      for (int x = 0; x < c.Width(); ++x) {
        const Rgba p = c.At(x, y);
        // A key has no partial transparency, so pixels less than about half covered become the key
        // and the others become solid.
        if (p.a < 128) {
          c.Set(x, y, spec->key);
          continue;
        }
        // Ordinary blending over the backdrop, with 127 added so the division rounds to the
        // nearest value: s = 100, d = 24 and alpha 200 give 83.6, stored as 84.
        auto mix = [&](int s, int d) { return static_cast<uint8_t>((s * p.a + d * (255 - p.a) + 127) / 255); };
        Rgba out{mix(p.r, on.r), mix(p.g, on.g), mix(p.b, on.b), 255};
        // A drawn pixel that happens to match the key would turn into a hole, so it takes the
        // neighbouring colour instead.
        if (out == spec->key) out = nudged;
        c.Set(x, y, out);
      }
    }
  } else if (spec->mode == BackgroundMode::Opaque) {
    // Makes the pixels solid without touching their colours. Pictures in alpha mode skip both
    // passes and keep the alpha they were drawn with.
    for (int y = 0; y < c.Height(); ++y) {
      for (int x = 0; x < c.Width(); ++x) {
        Rgba p = c.At(x, y);
        p.a = 255;
        c.Set(x, y, p);
      }
    }
  }
  return c;
}

}  // namespace imagegen
