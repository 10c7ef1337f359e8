// Placeholder artwork: flat shapes on the key colour 0xFE00FE, written as 24-bit BMP files.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "media/tunedeck/app/artwork_table.h"

namespace tunedeck {
namespace {

// The members stand in r, g, b order, while a BMP stores blue first. WriteBmp pushes the three
// bytes one by one, so the layout here does not have to match the file.
struct Rgb {
  uint8_t r, g, b;
};
// Draw fills a new canvas with this colour, so what the shapes leave uncovered keeps it in the
// file: the two-pixel border and cut corners of a button, or the surroundings of an icon.
constexpr Rgb kKey{0xFE, 0x00, 0xFE};

// Pixels lie row by row from the top, so (x, y) is px[y * w + x]. WriteBmp relies on this when it
// turns the rows over.
struct Canvas {
  int32_t w, h;
  std::vector<Rgb> px;
  Canvas(int32_t width, int32_t height, Rgb fill)
      : w(width), h(height), px(static_cast<size_t>(width * height), fill) {}
  // Points outside the canvas are dropped. The shapes all paint through here, so they may run over
  // an edge without a check of their own.
  void Set(int32_t x, int32_t y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y * w + x)] = c;
  }
  // x1 and y1 are excluded: Rect(0, h - 1, w, h, c) paints just the bottom row, and a range with
  // x1 <= x0 paints nothing.
  void Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Rgb c) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) Set(x, y, c);
  }
  void RoundRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r, Rgb c) {
    for (int32_t y = y0; y < y1; ++y) {
      for (int32_t x = x0; x < x1; ++x) {
        // How far the pixel reaches into a corner zone, 0 between the zones. With x0 = 2, x1 = 63
        // and r = 12, x = 2 gives 12, x = 13 gives 1, x = 14 to 50 give 0 and x = 62 gives 12
        // again, so both sides curve alike.
        const int32_t dx = x < x0 + r ? x0 + r - x : (x >= x1 - r ? x - (x1 - r - 1) : 0);
        const int32_t dy = y < y0 + r ? y0 + r - y : (y >= y1 - r ? y - (y1 - r - 1) : 0);
        if (dx * dx + dy * dy <= r * r) Set(x, y, c);
      }
    }
  }
  void Circle(double cx, double cy, double r, Rgb c) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r) Set(x, y, c);
  }
  // A triangle pointing right (dir 1) or left (dir -1) centred at cx, cy with half-size s.
  void Triangle(double cx, double cy, double s, int dir, Rgb c) {
    for (int32_t y = 0; y < h; ++y) {
      const double dy = std::fabs(y + 0.5 - cy);
      if (dy > s) continue;
      const double half = s - dy;
      for (int32_t x = 0; x < w; ++x) {
        const double dx = (x + 0.5 - cx) * dir;
        // The upright base lies 0.8 s behind the centre and the row's length is 1.8 times half, so
        // the middle row ends s ahead of the centre. Multiplying by dir mirrors the shape without
        // a second formula.
        if (dx >= -s * 0.8 && dx <= -s * 0.8 + 2 * half * 0.9) Set(x, y, c);
      }
    }
  }
};

// Glyphs scale with the shorter side of the picture: 65x60 gives s = 60 * 0.28 = 16.8 around the
// centre (32.5, 30).
void DrawGlyph(Canvas& c, Glyph g, Rgb ink) {
  const double cx = c.w / 2.0, cy = c.h / 2.0, s = std::min(c.w, c.h) * 0.28;
  // Rounds a coordinate of either axis to a whole pixel; it serves for y as well as x.
  const auto x = [&](double v) { return static_cast<int32_t>(std::lround(v)); };
  switch (g) {
    case Glyph::kPlay:
      c.Triangle(cx, cy, s, 1, ink);
      break;
    case Glyph::kPause:
      // On a 65x60 button the left bar covers columns 19 to 27 and the right one 37 to 45, both in
      // rows 13 to 46.
      c.Rect(x(cx - s * 0.8), x(cy - s), x(cx - s * 0.25), x(cy + s), ink);
      c.Rect(x(cx + s * 0.25), x(cy - s), x(cx + s * 0.8), x(cy + s), ink);
      break;
    case Glyph::kStop:
      c.Rect(x(cx - s * 0.8), x(cy - s * 0.8), x(cx + s * 0.8), x(cy + s * 0.8), ink);
      break;
    case Glyph::kNext:
      // The smaller triangle moves 0.3 s to the left, which puts its tip at 0.5 s, just short of
      // the bar that begins at 0.6 s.
      c.Triangle(cx - s * 0.3, cy, s * 0.8, 1, ink);
      c.Rect(x(cx + s * 0.6), x(cy - s * 0.8), x(cx + s * 0.85), x(cy + s * 0.8), ink);
      break;
    case Glyph::kPrev:
      c.Triangle(cx + s * 0.3, cy, s * 0.8, -1, ink);
      c.Rect(x(cx - s * 0.85), x(cy - s * 0.8), x(cx - s * 0.6), x(cy + s * 0.8), ink);
      break;
    case Glyph::kBack:
      c.Triangle(cx, cy, s, -1, ink);
      break;
    case Glyph::kClose:
      for (int32_t i = -x(s); i <= x(s); ++i) {
        // Steps along both diagonals with 3x3 squares; neighbouring squares overlap, which gives a
        // thick line without gaps.
        c.Rect(x(cx + i) - 1, x(cy + i) - 1, x(cx + i) + 2, x(cy + i) + 2, ink);
        c.Rect(x(cx + i) - 1, x(cy - i) - 1, x(cx + i) + 2, x(cy - i) + 2, ink);
      }
      break;
    case Glyph::kRandom:
      for (int32_t i = -x(s); i <= x(s); ++i) {
        c.Set(x(cx + i), x(cy + i * 0.6), ink);
        c.Set(x(cx + i), x(cy - i * 0.6), ink);
        c.Set(x(cx + i), x(cy + i * 0.6) + 1, ink);
        c.Set(x(cx + i), x(cy - i * 0.6) + 1, ink);
      }
      break;
    case Glyph::kRepeat:
      c.Circle(cx, cy, s, ink);
      // The hole is a second disc in a fixed dark colour, so it has to be painted after the outer
      // one.
      c.Circle(cx, cy, s * 0.6, {40, 40, 48});
      break;
    case Glyph::kSongs:
    case Glyph::kNote:
      c.Circle(cx - s * 0.3, cy + s * 0.5, s * 0.4, ink);
      c.Rect(x(cx), x(cy - s), x(cx + s * 0.15), x(cy + s * 0.5), ink);
      break;
    case Glyph::kAlbums:
    case Glyph::kDisc:
      c.Circle(cx, cy, s, ink);
      c.Circle(cx, cy, s * 0.25, {40, 40, 48});
      break;
    case Glyph::kAuthors:
      c.Circle(cx, cy - s * 0.4, s * 0.4, ink);
      c.RoundRect(x(cx - s * 0.7), x(cy + s * 0.1), x(cx + s * 0.7), x(cy + s), 4, ink);
      break;
    case Glyph::kPlaylist:
      for (int i = 0; i < 3; ++i)
        c.Rect(x(cx - s), x(cy - s + i * s * 0.75), x(cx + s), x(cy - s + i * s * 0.75 + 3), ink);
      break;
    case Glyph::kNone:
      break;
  }
}

Canvas Draw(const ArtworkEntry& e) {
  const bool pressed = e.variant == 'p';
  const bool disabled = e.variant == 'd';
  Rgb face = disabled ? Rgb{70, 70, 74} : (pressed ? Rgb{70, 120, 200} : Rgb{44, 52, 70});
  // Disabled pictures keep the grey face in the device variant too; only the normal and pressed
  // faces turn amber.
  if (e.deviceVariant && !disabled) face = pressed ? Rgb{220, 150, 40} : Rgb{120, 64, 24};  // warm amber
  const Rgb ink = disabled ? Rgb{120, 120, 124} : Rgb{235, 240, 250};
  Canvas c(e.width, e.height, kKey);
  switch (e.kind) {
    case ArtKind::kPlayBg:
    case ArtKind::kListBg:
      for (int32_t y = 0; y < c.h; ++y)
        c.Rect(0, y, c.w, y + 1, {static_cast<uint8_t>(16 + y / 12), 20, static_cast<uint8_t>(34 + y / 8)});
      if (e.kind == ArtKind::kPlayBg) {  // the picture area: a large disc
        const double r = c.h * 0.3;
        c.Circle(c.w * 0.42, c.h * 0.5, r, {36, 44, 66});
        c.Circle(c.w * 0.42, c.h * 0.5, r * 0.2, {16, 20, 34});
      }
      break;
    case ArtKind::kButton:
    case ArtKind::kTab:
    case ArtKind::kToggle:
      c.RoundRect(2, 2, c.w - 2, c.h - 2, std::min(c.w, c.h) / 5, face);
      DrawGlyph(c, e.glyph, ink);
      break;
    case ArtKind::kPicture:
      if (e.glyph == Glyph::kNote) {  // a narrow note left of the title: no face, head and stem
        // A 7x22 note has r = 1.8 and its head at (2.8, 15.36). The stem takes columns 3 and 4
        // from row 3 to 14, and the flag is cut at c.w - 1, so it ends in column 5.
        const Rgb note = disabled ? ink : (pressed ? Rgb{120, 170, 240} : (e.deviceVariant ? Rgb{255, 190, 90} : ink));
        const double r = (c.w - 2) * 0.36;
        const double headX = 1 + r, headY = c.h * 0.78 - r;
        c.Circle(headX, headY, r, note);
        const int32_t stem = static_cast<int32_t>(std::lround(headX + r)) - 2;
        c.Rect(stem, c.h / 6, stem + 2, static_cast<int32_t>(headY), note);
        c.Rect(stem, c.h / 6, std::min(stem + 2 + c.w / 4, c.w - 1), c.h / 6 + 2, note);  // the flag
        break;
      }
      c.RoundRect(2, 2, c.w - 2, c.h - 2, std::min(c.w, c.h) / 5, face);
      DrawGlyph(c, e.glyph, ink);
      break;
    case ArtKind::kIcon:
      DrawGlyph(c, e.glyph, e.deviceVariant ? Rgb{255, 190, 90} : Rgb{120, 200, 255});
      break;
    case ArtKind::kRow:
      if (e.deviceVariant)
        c.Rect(0, 0, c.w, c.h, e.variant == 'e' ? Rgb{52, 36, 28} : Rgb{64, 44, 34});
      else
        c.Rect(0, 0, c.w, c.h, e.variant == 'e' ? Rgb{30, 36, 52} : Rgb{38, 46, 64});
      c.Rect(0, c.h - 1, c.w, c.h, {60, 70, 96});
      break;
    case ArtKind::kTrack:
      c.Rect(0, 0, c.w, c.h, {22, 26, 40});
      c.Rect(4, c.h / 2 - 2, c.w - 4, c.h / 2 + 2, {120, 130, 150});
      break;
    case ArtKind::kThumb:
      c.Circle(c.w / 2.0, c.h / 2.0, std::min(c.w, c.h) / 2.0 - 1, pressed ? Rgb{255, 200, 80} : Rgb{230, 230, 240});
      break;
  }
  return c;
}

// Appends the low bytes first, as BMP headers need: 54 in four bytes becomes 54, 0, 0, 0.
void Le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool WriteBmp(const std::filesystem::path& path, const Canvas& c) {
  // BMP rows are padded to a multiple of four bytes: 65 pixels take 195 bytes and a stride of 196,
  // 7 pixels take 21 and 24.
  const uint32_t stride = (static_cast<uint32_t>(c.w) * 3 + 3) & ~3u;
  const uint32_t size = stride * static_cast<uint32_t>(c.h);
  std::vector<uint8_t> f;
  f.push_back('B');
  f.push_back('M');
  // The pixels start after 54 bytes of headers, 14 for the file and 40 for the picture, so the
  // file size is 54 + size.
  Le(f, 54 + size, 4);
  Le(f, 0, 4);
  Le(f, 54, 4);
  Le(f, 40, 4);
  Le(f, static_cast<uint32_t>(c.w), 4);
  Le(f, static_cast<uint32_t>(c.h), 4);
  Le(f, 1, 2);
  Le(f, 24, 2);
  Le(f, 0, 4);
  Le(f, size, 4);
  Le(f, 2835, 4);
  Le(f, 2835, 4);
  Le(f, 0, 4);
  Le(f, 0, 4);
  // A positive height in the header means that the bottom row comes first, hence the loop from the
  // last row up.
  for (int32_t y = c.h - 1; y >= 0; --y) {
    for (int32_t x = 0; x < c.w; ++x) {
      const Rgb p = c.px[static_cast<size_t>(y * c.w + x)];
      f.push_back(p.b);
      f.push_back(p.g);
      f.push_back(p.r);
    }
    for (uint32_t pad = static_cast<uint32_t>(c.w) * 3; pad < stride; ++pad) f.push_back(0);
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(f.data(), 1, f.size(), file) == f.size();
  // fclose comes first in the expression so that the file is closed after a short write too, and
  // an error while flushing also counts as failure.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

bool WriteArtwork(const std::filesystem::path& folder) {
  std::error_code ec;
  // The error code is not looked at: a folder that could not be made shows up when WriteBmp fails
  // to open its first file.
  std::filesystem::create_directories(folder, ec);
  for (const ArtworkEntry& e : ArtworkEntries()) {
    // The file name is the bare identifier, the same name that MakeResources puts into the device
    // path. The first failure ends the run, and pictures already written stay.
    if (!WriteBmp(folder / (std::to_string(e.id) + ".bmp"), Draw(e))) return false;
  }
  return true;
}

}  // namespace tunedeck
