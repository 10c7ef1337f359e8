#include "tools/imagegen/src/picture.h"

#include <algorithm>
#include <cstdio>

namespace imagegen {
namespace {

Rgba FamilyColour(const std::string& family) {
  if (family == "sys") return {46, 107, 198, 255};
  if (family == "ent") return {224, 123, 31, 255};
  if (family == "com") return {46, 158, 79, 255};
  if (family == "tab") return {122, 122, 122, 255};
  if (family == "status") return {32, 150, 160, 255};
  if (family == "popup") return {192, 57, 43, 255};
  if (family == "applet") return {125, 76, 176, 255};
  if (family == "cursor") return {230, 190, 30, 255};
  if (family == "gui") return {40, 130, 190, 255};
  if (family == "player") return {70, 90, 120, 255};
  return {90, 100, 110, 255};
}

Rgba Darker(Rgba c) {
  return {static_cast<uint8_t>(c.r * 3 / 5), static_cast<uint8_t>(c.g * 3 / 5), static_cast<uint8_t>(c.b * 3 / 5), c.a};
}

Rgba Grey(Rgba c) {
  const auto v = static_cast<uint8_t>((c.r + c.g + c.b) / 3 / 2 + 60);
  return {v, v, v, c.a};
}

bool IsPressedState(const std::string& s) { return s == "P" || s == "sel" || s == "pressed" || s == "on"; }
bool IsDisabledState(const std::string& s) { return s == "D" || s == "disabled"; }

struct NamedRect {
  std::string name;
  Rect rect;
};

bool ParseRects(const std::string& text, std::vector<NamedRect>* out) {
  for (const std::string& part : SplitList(text, ';')) {
    NamedRect nr;
    std::string coords = part;
    if (const size_t colon = part.find(':'); colon != std::string::npos) {
      nr.name = part.substr(0, colon);
      coords = part.substr(colon + 1);
    }
    int v[4];
    if (std::sscanf(coords.c_str(), "%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3]) != 4 || v[2] <= 0 || v[3] <= 0) {
      return false;
    }
    nr.rect = {v[0], v[1], v[2], v[3]};
    out->push_back(nr);
  }
  return true;
}

std::string StemOf(const std::string& path) {
  std::string base = BaseName(path);
  const size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

// The name written inside a picture: the stem without the screen-size prefix, which the
// picture's size already tells.
std::string InPictureName(const Asset& a) {
  if (a.Has("label")) return a.Get("label");
  std::string stem = StemOf(a.path);
  for (const char* prefix : {"480X272", "480x272", "320X240", "480X320"}) {
    if (stem.rfind(prefix, 0) == 0 && stem.size() > 7) return stem.substr(7);
  }
  return stem;
}

// A frame's body: the shape in the family colour with a light outline.
void DrawBody(Canvas& c, Rect r, const std::string& shape, Rgba body) {
  const Rgba edge{240, 240, 240, 255};
  if (shape == "disc" || shape == "ring") {
    const int radius = std::max(1, std::min(r.w, r.h) / 2 - 1);
    const int cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    c.Disc(cx, cy, radius, edge);
    c.Disc(cx, cy, radius - 1, body);
    if (shape == "ring" && radius > 8) c.Disc(cx, cy, radius / 2, Darker(body));
    return;
  }
  if (shape == "triangle") {
    for (int y = 0; y < r.h; ++y) {
      const int half = (y * r.w / 2) / std::max(1, r.h - 1);
      for (int x = r.x + r.w / 2 - half; x <= r.x + r.w / 2 + half; ++x) {
        const bool border = y == r.h - 1 || x == r.x + r.w / 2 - half || x == r.x + r.w / 2 + half;
        c.Set(x, r.y + y, border ? edge : body);
      }
    }
    return;
  }
  const int cut = std::min({4, r.w / 4, r.h / 4});
  c.FillBevel(r, cut, edge);
  c.FillBevel({r.x + 1, r.y + 1, r.w - 2, r.h - 2}, std::max(0, cut - 1), body);
}

// Full-screen or page background: gradient, faint 10-px grid, outlined rectangles, name.
void DrawOpaque(Canvas& c, const Asset& a, Fonts& fonts, Rgba family, const std::vector<NamedRect>& rects) {
  const Rgba top{static_cast<uint8_t>(family.r / 4), static_cast<uint8_t>(family.g / 4),
                 static_cast<uint8_t>(family.b / 4), 255};
  c.Gradient({0, 0, c.Width(), c.Height()}, top, Rgba{12, 12, 16, 255});
  const Rgba grid{255, 255, 255, 28};
  for (int x = 10; x < c.Width(); x += 10) {
    for (int y = 0; y < c.Height(); ++y) c.Blend(x, y, grid, 255);
  }
  for (int y = 10; y < c.Height(); y += 10) {
    for (int x = 0; x < c.Width(); ++x) c.Blend(x, y, grid, 255);
  }
  const Rgba outline{255, 214, 64, 255};
  int index = 1;
  for (const auto& nr : rects) {
    if (!nr.name.empty() && nr.name[0] == '+') {
      // A control the background itself shows (drawn in its normal state).
      DrawBody(c, nr.rect, "bevel", family);
      fonts.bold.DrawCentred(c, nr.rect, nr.name.substr(1), 16, Rgba{255, 255, 255, 255}, false);
      continue;
    }
    c.Outline(nr.rect, outline);
    const std::string tag = nr.name.empty() ? std::to_string(index) : nr.name;
    fonts.regular.Draw(c, nr.rect.x + 2, nr.rect.y + 1, tag, 9, outline, false);
    ++index;
  }
  const std::string label = a.Get("label", StemOf(a.path));
  const std::string size = std::to_string(c.Width()) + "x" + std::to_string(c.Height());
  fonts.bold.Draw(c, 3, c.Height() - 18, label + "  " + size, 14, Rgba{255, 255, 255, 255}, false);
}

}  // namespace

bool ParseColour(const std::string& hex, Rgba* out) {
  if (hex.size() != 6) return false;
  unsigned v = 0;
  for (char ch : hex) {
    const int d = ch >= '0' && ch <= '9'   ? ch - '0'
                  : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                  : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                           : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  *out = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v), 255};
  return true;
}

std::optional<PictureSpec> ReadPictureSpec(const Asset& a, std::string* error) {
  PictureSpec s;
  auto fail = [&](const std::string& why) -> std::optional<PictureSpec> {
    if (error != nullptr) *error = a.path + ": " + why;
    return std::nullopt;
  };
  if (!ParseSize(a.Get("size"), &s.width, &s.height)) return fail("size=WxH missing or malformed");
  try {
    s.frames = std::stoi(a.Get("frames", "1"));
    s.gap = std::stoi(a.Get("gap", "0"));
    s.frameWidth = a.Has("fw") ? std::stoi(a.Get("fw")) : (s.width - (s.frames - 1) * s.gap) / std::max(1, s.frames);
  } catch (const std::exception&) {
    return fail("frames, fw and gap must be numbers");
  }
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
  if (a.kind == "bmp" && s.mode == BackgroundMode::Alpha) return fail("a BMP has no alpha channel");
  return s;
}

std::optional<Canvas> RenderPicture(const Asset& a, Fonts& fonts, std::string* error) {
  auto spec = ReadPictureSpec(a, error);
  if (!spec) return std::nullopt;
  Rgba family = FamilyColour(a.Get("family"));
  if (a.Has("color") && !ParseColour(a.Get("color"), &family)) {
    if (error != nullptr) *error = a.path + ": color must be RRGGBB";
    return std::nullopt;
  }
  std::vector<NamedRect> rects;
  if (a.Has("rects") && !ParseRects(a.Get("rects"), &rects)) {
    if (error != nullptr) *error = a.path + ": rects must be [name:]x,y,w,h;...";
    return std::nullopt;
  }
  const bool hard = spec->mode != BackgroundMode::Alpha;
  Canvas c(spec->width, spec->height, Rgba{0, 0, 0, 0});
  if (spec->mode == BackgroundMode::Opaque) {
    DrawOpaque(c, a, fonts, family, rects);
  } else if (!rects.empty()) {
    // Overlay or keyed map: only the rectangles are visible.
    const int fillAlpha = hard ? 255 : 150;
    int stripes = 0;
    try {
      stripes = std::stoi(a.Get("stripes", "0"));
    } catch (const std::exception&) {}
    for (const auto& nr : rects) {
      Rgba body = family;
      body.a = static_cast<uint8_t>(fillAlpha);
      c.Fill(nr.rect, body);
      if (stripes > 1) {
        for (int x = nr.rect.x, i = 0; x < nr.rect.x + nr.rect.w; x += stripes, ++i) {
          if (i % 2 == 1)
            c.Fill({x, nr.rect.y, std::min(stripes, nr.rect.x + nr.rect.w - x), nr.rect.h}, Darker(family));
        }
      }
      c.Outline(nr.rect, Rgba{240, 240, 240, 255});
      if (!nr.name.empty())
        fonts.regular.Draw(c, nr.rect.x + 3, nr.rect.y + 2, nr.name, 10, Rgba{255, 255, 255, 255}, hard);
    }
    const Rect first = rects.front().rect;
    fonts.bold.DrawCentred(c, {first.x, first.y + first.h / 2 - 10, first.w, 20}, InPictureName(a), 14,
                           Rgba{255, 255, 255, 255}, hard);
  } else {
    const std::vector<std::string> labels = SplitList(a.Get("labels"), '|');
    int caption = 0;
    try {
      caption = std::stoi(a.Get("caption", "0"));
    } catch (const std::exception&) {}
    const std::string name = InPictureName(a);
    const std::string shape = a.Get("shape", "bevel");
    int boxW = spec->frameWidth, boxH = spec->height;
    if (a.Has("box") && !ParseSize(a.Get("box"), &boxW, &boxH)) {
      if (error != nullptr) *error = a.path + ": box must be WxH";
      return std::nullopt;
    }
    for (int f = 0; f < spec->frames; ++f) {
      const std::string state = f < static_cast<int>(labels.size()) ? labels[static_cast<size_t>(f)] : "";
      const Rect r{f * (spec->frameWidth + spec->gap), 0, std::min(boxW, spec->frameWidth),
                   std::min(boxH, spec->height)};
      Rgba body = IsPressedState(state) ? Darker(family) : IsDisabledState(state) ? Grey(family) : family;
      DrawBody(c, r, shape, body);
      const Rgba ink{255, 255, 255, 255};
      const int textH = r.h - caption;
      if (spec->frames == 1 && !state.empty() && r.w >= 30 && textH >= 20) {
        // One state per file (control faces): the name large, the state in the corner.
        fonts.bold.DrawCentred(c, {r.x + 2, r.y + 2, r.w - 4, textH - 4}, name, std::min(16, textH / 2), ink, hard);
        const int size = std::max(8, std::min(11, textH / 3));
        fonts.bold.Draw(c, r.x + r.w - fonts.bold.Measure(state, size) - 3, r.y + textH - size - 3, state, size,
                        Rgba{255, 255, 160, 255}, hard);
      } else if (r.w >= 40 && textH >= 30) {
        // A triangle has room for the name only in its lower part.
        const int nameY = shape == "triangle" ? r.y + textH * 2 / 3 : r.y + 3;
        fonts.regular.DrawCentred(c, {r.x + 2, nameY, r.w - 4, std::min(14, textH / 3)}, name, 12, ink, hard);
        if (!state.empty())
          fonts.bold.DrawCentred(c, {r.x + 2, r.y + textH / 3, r.w - 4, textH / 2}, state, 22, ink, hard);
      } else {
        // Small icons: the state when there are several frames, else the name.
        const std::string text = spec->frames > 1 && !state.empty() ? state : name;
        fonts.bold.DrawCentred(c, {r.x + 1, r.y + 1, r.w - 2, std::max(1, textH - 2)}, text, std::min(11, textH), ink,
                               hard);
      }
    }
  }
  if (spec->mode == BackgroundMode::Key) {
    // Transparent parts become the exact key; no visible pixel may equal it.
    Rgba nudged = spec->key;
    nudged.b = static_cast<uint8_t>(nudged.b ^ 1);
    for (int y = 0; y < c.Height(); ++y) {
      for (int x = 0; x < c.Width(); ++x) {
        Rgba p = c.At(x, y);
        if (p.a < 128) {
          p = spec->key;
        } else {
          p.a = 255;
          if (p == spec->key) p = nudged;
        }
        c.Set(x, y, p);
      }
    }
  } else if (spec->mode == BackgroundMode::Opaque) {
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
