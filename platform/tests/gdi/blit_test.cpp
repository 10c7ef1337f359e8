/*
 * Checks bit-block transfers, blends and simple fills pixel by pixel on very small bitmaps. Each
 * test starts a drawing device and does its GDI work inside Run: it builds source and destination,
 * draws, and compares what ReadPixels returns with a list of colours in rows from the top left.
 * Most tests go through a table of cases and name the current one with SCOPED_TRACE. Destinations
 * start with known colours, so a pixel that should have been left alone shows up as well as one
 * drawn wrongly.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/tests/gdi/gdi_test_support.h"

namespace ce {
namespace {

using test::DcWith;
using test::MakeDib32;
using test::ReadPixels;

// Source and destination of the 2x2 raster-operation table; the brush is kPattern.
const std::vector<COLORREF> kSource = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0x12, 0x34, 0x56)};
const std::vector<COLORREF> kDest = {RGB(0, 0, 255), RGB(0x80, 0x80, 0x80), RGB(255, 255, 255), RGB(0x0F, 0xF0, 0x55)};
constexpr COLORREF kPattern = RGB(0x33, 0x66, 0x99);

// The expected pixels are the 2x2 result in rows, in the same order as kSource and kDest.
struct RopCase {
  const char* name;
  DWORD rop;
  std::vector<COLORREF> expected;
};

// Each operation works bit by bit on source, destination and pattern. For the last pixel,
// SRCINVERT gives 0x12 ^ 0x0F = 0x1D, 0x34 ^ 0xF0 = 0xC4 and 0x56 ^ 0x55 = 0x03. MERGECOPY ands
// source and pattern: 0x12 & 0x33 = 0x12, 0x34 & 0x66 = 0x24, 0x56 & 0x99 = 0x10. The mixed bytes
// of that pixel tell apart operations that agree on pure colours.
const std::vector<RopCase> kRops = {
    {"SRCCOPY", SRCCOPY, kSource},
    {"SRCPAINT", SRCPAINT, {RGB(255, 0, 255), RGB(128, 255, 128), RGB(255, 255, 255), RGB(0x1F, 0xF4, 0x57)}},
    {"SRCAND", SRCAND, {RGB(0, 0, 0), RGB(0, 128, 0), RGB(0, 0, 255), RGB(0x02, 0x30, 0x54)}},
    {"SRCINVERT", SRCINVERT, {RGB(255, 0, 255), RGB(128, 127, 128), RGB(255, 255, 0), RGB(0x1D, 0xC4, 0x03)}},
    {"NOTSRCCOPY", NOTSRCCOPY, {RGB(0, 255, 255), RGB(255, 0, 255), RGB(255, 255, 0), RGB(0xED, 0xCB, 0xA9)}},
    {"SRCERASE", SRCERASE, {RGB(255, 0, 0), RGB(0, 127, 0), RGB(0, 0, 0), RGB(0x10, 0x04, 0x02)}},
    {"NOTSRCERASE", NOTSRCERASE, {RGB(0, 255, 0), RGB(127, 0, 127), RGB(0, 0, 0), RGB(0xE0, 0x0B, 0xA8)}},
    {"MERGECOPY", MERGECOPY, {RGB(0x33, 0, 0), RGB(0, 0x66, 0), RGB(0, 0, 0x99), RGB(0x12, 0x24, 0x10)}},
    {"MERGEPAINT", MERGEPAINT, {RGB(0, 255, 255), RGB(255, 128, 255), RGB(255, 255, 255), RGB(0xEF, 0xFB, 0xFD)}},
    {"PATCOPY", PATCOPY, {kPattern, kPattern, kPattern, kPattern}},
    {"PATPAINT", PATPAINT, {RGB(0x33, 255, 255), RGB(255, 0xE6, 255), RGB(255, 255, 255), RGB(255, 255, 0xFD)}},
    {"PATINVERT",
     PATINVERT,
     {RGB(0x33, 0x66, 0x66), RGB(0xB3, 0xE6, 0x19), RGB(0xCC, 0x99, 0x66), RGB(0x3C, 0x96, 0xCC)}},
    {"DSTINVERT", DSTINVERT, {RGB(255, 255, 0), RGB(127, 127, 127), RGB(0, 0, 0), RGB(0xF0, 0x0F, 0xAA)}},
    {"BLACKNESS", BLACKNESS, {0, 0, 0, 0}},
    {"WHITENESS", WHITENESS, {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)}},
};

// A 24-bit bottom-up DIB: rows padded to 4 bytes, the top row last in memory.
HBITMAP MakeDib24BottomUp(int width, int height, const std::vector<COLORREF>& pixels) {
  BITMAPINFO info{};
  // A positive height is what makes the bitmap bottom-up; a negative one would put the top row
  // first.
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Rounds the row up to a multiple of 4 bytes: width 2 needs 6 bytes and gets 8, width 3 needs 9
  // and gets 12.
  const int stride = (width * 3 + 3) / 4 * 4;
  for (int y = 0; y < height; ++y) {
    // Row 0 of the picture goes to the last row in memory, at (height - 1) * stride.
    BYTE* row = static_cast<BYTE*>(bits) + (height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const COLORREF c = pixels[static_cast<size_t>(y * width + x)];
      // A 24-bit DIB stores blue first, whereas a COLORREF has red in its lowest byte.
      row[3 * x] = GetBValue(c);
      row[3 * x + 1] = GetGValue(c);
      row[3 * x + 2] = GetRValue(c);
    }
  }
  // The bits belong to the bitmap, so the caller needs just the handle.
  return bitmap;
}

enum class SourceKind { Dib32TopDown, Dib24BottomUp, Compatible };
enum class DestKind { MemoryDib32, Screen };

// Gives the same picture in three storage forms, so a blit must yield the same pixels from each.
// The caller deletes the DC.
HDC MakeSourceDc(SourceKind kind, int w, int h, const std::vector<COLORREF>& pixels) {
  switch (kind) {
    case SourceKind::Dib32TopDown:
      return DcWith(MakeDib32(w, h, pixels));
    case SourceKind::Dib24BottomUp:
      return DcWith(MakeDib24BottomUp(w, h, pixels));
    case SourceKind::Compatible: {
      const HDC dc = DcWith(CreateCompatibleBitmap(nullptr, w, h));
      // A compatible bitmap gives no pointer to its bits, so it is filled through the DC; index 3
      // at width 2 lands on (1, 1).
      for (int i = 0; i < w * h; ++i) SetPixel(dc, i % w, i / w, pixels[static_cast<size_t>(i)]);
      return dc;
    }
  }
  return nullptr;
}

// Runs 15 operations from 3 kinds of source to 2 kinds of destination, 90 blits in all.
TEST(Blits, RasterOperationsOnTwoByTwoEveryPixel) {
  test::DrawingDevice d;
  d.Run([] {
    for (SourceKind source : {SourceKind::Dib32TopDown, SourceKind::Dib24BottomUp, SourceKind::Compatible}) {
      for (DestKind dest : {DestKind::MemoryDib32, DestKind::Screen}) {
        for (const RopCase& c : kRops) {
          SCOPED_TRACE(std::string(c.name) + " source " + std::to_string(static_cast<int>(source)) + " dest " +
                       std::to_string(static_cast<int>(dest)));
          const HDC src = MakeSourceDc(source, 2, 2, kSource);
          const bool on_screen = dest == DestKind::Screen;
          // The destination is set up anew for each operation, since many results depend on what
          // was there before.
          const HDC dst = on_screen ? GetDC(nullptr) : DcWith(MakeDib32(2, 2, kDest));
          const int x = on_screen ? 100 : 0, y = on_screen ? 50 : 0;
          if (on_screen) {
            // The screen keeps the last result, so its four pixels at (100, 50) are put back to
            // kDest first.
            for (int i = 0; i < 4; ++i) SetPixel(dst, x + i % 2, y + i / 2, kDest[static_cast<size_t>(i)]);
          }
          const HBRUSH brush = CreateSolidBrush(kPattern);
          // The pattern operations take their colour from the brush selected into the destination,
          // not from the source.
          SelectObject(dst, brush);
          ASSERT_TRUE(BitBlt(dst, x, y, 2, 2, src, 0, 0, c.rop));
          EXPECT_EQ(ReadPixels(dst, x, y, 2, 2), c.expected);
          DeleteDC(src);
          // A DC from GetDC is released and a memory DC is deleted. Either comes before the brush
          // is deleted, because the brush is still selected until then.
          on_screen ? ReleaseDC(nullptr, dst) : DeleteDC(dst);
          DeleteObject(brush);
        }
      }
    }
  });
}

// Source pixels A..I of a 3x3 fixture.
constexpr COLORREF A = RGB(10, 0, 0), B = RGB(20, 0, 0), C = RGB(30, 0, 0), D = RGB(40, 0, 0), E = RGB(50, 0, 0),
                   F = RGB(60, 0, 0), G = RGB(70, 0, 0), H = RGB(80, 0, 0), I = RGB(90, 0, 0);
constexpr COLORREF Z = RGB(1, 2, 3);  // destination before the blit

// The first four numbers are the destination rectangle, the last four the source rectangle; either
// may reach outside its bitmap.
struct StretchCase {
  const char* name;
  int x, y, w, h, sx, sy, sw, sh;
  std::vector<COLORREF> expected;  // the 3x3 destination afterwards
};

TEST(Blits, StretchedAndClippedOnThreeByThree) {
  // A destination pixel takes the source pixel at its offset * source size / destination size,
  // rounded down. Shrinking 3 to 2 gives columns 0 and 1, growing 2 to 3 gives 0, 0 and 1. In the
  // huge case the offset is 1000000000, times 3 over 2000000000 makes 1.5, so column 1; the
  // product 3000000000 does not fit a signed 32-bit int. In the last two cases the far edge,
  // 4000000000, does not fit either.
  const std::vector<StretchCase> cases = {
      {"copy", 0, 0, 3, 3, 0, 0, 3, 3, {A, B, C, D, E, F, G, H, I}},
      {"shrink 3x3 to 2x2", 0, 0, 2, 2, 0, 0, 3, 3, {A, B, Z, D, E, Z, Z, Z, Z}},
      {"grow 2x2 to 3x3", 0, 0, 3, 3, 0, 0, 2, 2, {A, A, B, A, A, B, D, D, E}},
      {"destination partly outside", -1, -1, 3, 3, 0, 0, 3, 3, {E, F, Z, H, I, Z, Z, Z, Z}},
      {"source partly outside", 0, 0, 3, 3, 1, 1, 3, 3, {E, F, Z, H, I, Z, Z, Z, Z}},
      {"source wholly outside", 0, 0, 3, 3, 5, -7, 3, 3, {Z, Z, Z, Z, Z, Z, Z, Z, Z}},
      {"huge destination: its middle shows source pixel (1, 1)",
       -1000000000,
       -1000000000,
       2000000000,
       2000000000,
       0,
       0,
       3,
       3,
       {E, E, E, E, E, E, E, E, E}},
      {"destination past the largest coordinate",
       2000000000,
       0,
       2000000000,
       3,
       0,
       0,
       3,
       3,
       {Z, Z, Z, Z, Z, Z, Z, Z, Z}},
      {"source past the largest coordinate", 0, 0, 3, 3, 2000000000, 0, 2000000000, 3, {Z, Z, Z, Z, Z, Z, Z, Z, Z}},
  };
  test::DrawingDevice d;
  d.Run([&] {
    // From a 24-bit source pixel by pixel; from a 32-bit one (the destination's format) an
    // unstretched copy goes by whole rows, to the same pixels.
    for (const bool sameFormat : {false, true}) {
      for (const StretchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (sameFormat ? ", 32-bit source" : ", 24-bit source"));
        const std::vector<COLORREF> pixels = {A, B, C, D, E, F, G, H, I};
        const HDC src = DcWith(sameFormat ? MakeDib32(3, 3, pixels) : MakeDib24BottomUp(3, 3, pixels));
        const HDC dst = DcWith(MakeDib32(3, 3, std::vector<COLORREF>(9, Z)));
        // The call succeeds even where nothing is drawn; pixels without a source pixel inside the
        // bitmap keep Z.
        EXPECT_TRUE(StretchBlt(dst, c.x, c.y, c.w, c.h, src, c.sx, c.sy, c.sw, c.sh, SRCCOPY));
        EXPECT_EQ(ReadPixels(dst, 0, 0, 3, 3), c.expected);
        DeleteDC(src);
        DeleteDC(dst);
      }
    }
  });
}

TEST(Blits, ClipRegionOfTheDestinationAndRefusedSizes) {
  test::DrawingDevice d;
  d.Run([] {
    const HDC src = DcWith(MakeDib32(3, 3, {A, B, C, D, E, F, G, H, I}));
    const HDC dst = DcWith(MakeDib32(3, 3, std::vector<COLORREF>(9, Z)));
    // Clip: the left column and the centre pixel.
    const HRGN clip = CreateRectRgn(0, 0, 1, 3);
    const HRGN centre = CreateRectRgn(1, 1, 2, 2);
    // The right and bottom edges of a region are exclusive, so this joins the three pixels of
    // column 0 with the single pixel (1, 1). That is no rectangle, hence COMPLEXREGION.
    CombineRgn(clip, clip, centre, RGN_OR);
    EXPECT_EQ(SelectClipRgn(dst, clip), COMPLEXREGION);
    EXPECT_TRUE(BitBlt(dst, 0, 0, 3, 3, src, 0, 0, SRCCOPY));
    // Reading through the DC is clipped too: pixels outside the region come back as CLR_INVALID,
    // not as their colour.
    EXPECT_EQ(ReadPixels(dst, 0, 0, 3, 3),
              (std::vector<COLORREF>{A, CLR_INVALID, CLR_INVALID, D, E, CLR_INVALID, G, CLR_INVALID, CLR_INVALID}));
    // Without the clip the readback shows that the pixels outside it still hold Z.
    SelectClipRgn(dst, nullptr);
    EXPECT_EQ(ReadPixels(dst, 0, 0, 3, 3), (std::vector<COLORREF>{A, Z, Z, D, E, Z, G, Z, Z}));
    // Mirroring sizes are refused and change nothing.
    EXPECT_FALSE(StretchBlt(dst, 2, 0, -3, 3, src, 0, 0, 3, 3, SRCCOPY));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(BitBlt(dst, 0, 0, 3, 3, HDC(12345u), 0, 0, SRCCOPY));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // An overlapping move within one bitmap reads the pixels as they were.
    EXPECT_TRUE(BitBlt(src, 1, 0, 2, 3, src, 0, 0, SRCCOPY));
    // The first row A, B, C becomes A, A, B. Copying from left to right in place would have read
    // the A just written and given A, A, A.
    EXPECT_EQ(ReadPixels(src, 0, 0, 3, 3), (std::vector<COLORREF>{A, A, B, D, D, E, G, G, H}));
  });
}

// Differs from M by one step in red and in blue, which is enough to tell the two apart at 24 bits
// but not in RGB565.
constexpr COLORREF K = RGB(254, 0, 254);  // the skins' key colour
constexpr COLORREF M = RGB(255, 0, 255);

struct KeyCase {
  const char* name;
  bool rgb565;
  COLORREF key;
  int w, h;  // destination size, from the whole 3x3 source
  std::vector<COLORREF> expected;
};

// In RGB565 red and blue keep their top 5 bits, and 254 and 255 both become 31, so the key M also
// matches K. The folding concerns the comparison alone: B is still copied with its red of 20. The
// shrunk case samples columns and rows 0 and 1, so it sees K, B, M and E.
TEST(Blits, TransparentImageSkipsExactlyTheKey) {
  const std::vector<COLORREF> source = {K, B, K, M, E, F, K, H, M};
  const std::vector<KeyCase> cases = {
      {"exact key", false, K, 3, 3, {Z, B, Z, M, E, F, Z, H, M}},
      {"near key is not the key", false, M, 3, 3, {K, B, K, Z, E, F, K, H, Z}},
      {"rgb565 folds the two keys", true, M, 3, 3, {Z, B, Z, Z, E, F, Z, H, Z}},
      {"shrunk", false, K, 2, 2, {Z, B, Z, M, E, Z, Z, Z, Z}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::DrawingDevice d;
    // The option belongs to the device, so each case makes a new one and sets it before drawing.
    sim::SetDrawingOptions(d.device(), sim::DrawingOptions{c.rgb565, false});
    d.Run([&] {
      const HDC src = DcWith(MakeDib24BottomUp(3, 3, source));
      const HDC dst = DcWith(MakeDib32(3, 3, std::vector<COLORREF>(9, Z)));
      EXPECT_TRUE(TransparentImage(dst, 0, 0, c.w, c.h, src, 0, 0, 3, 3, c.key));
      EXPECT_EQ(ReadPixels(dst, 0, 0, 3, 3), c.expected);
    });
  }
}

TEST(Blits, TransparentImageStretchedFromASixteenBitSource) {
  test::DrawingDevice d;
  d.Run([] {
    // Without initial bits the content is not set, so all four pixels are written before the blit.
    const HDC src = DcWith(CreateBitmap(2, 2, 1, 16, nullptr));
    SetPixel(src, 0, 0, M);  // RGB565 holds magenta exactly
    SetPixel(src, 1, 0, RGB(0, 255, 0));
    SetPixel(src, 0, 1, RGB(255, 255, 255));
    SetPixel(src, 1, 1, M);
    const HDC dst = DcWith(MakeDib32(4, 4, std::vector<COLORREF>(16, Z)));
    EXPECT_TRUE(TransparentImage(dst, 0, 0, 4, 4, src, 0, 0, 2, 2, M));
    const COLORREF g = RGB(0, 255, 0), w = RGB(255, 255, 255);
    // Each source pixel covers a 2x2 block. The two magenta ones, top left and bottom right, leave
    // the destination at Z.
    EXPECT_EQ(ReadPixels(dst, 0, 0, 4, 4), (std::vector<COLORREF>{Z, Z, g, g, Z, Z, g, g, w, w, Z, Z, w, w, Z, Z}));
  });
}

// The format tells whether the source's own alpha counts; the constant scales the whole source,
// where 255 leaves it as it is.
struct AlphaCase {
  const char* name;
  BYTE format;
  BYTE constant;
  std::vector<COLORREF> expected;
};

TEST(Blits, AlphaBlendPremultipliedAndConstant) {
  // Premultiplied 32-bit source: opaque red, transparent, red at alpha 128, green at alpha 64.
  const std::vector<uint32_t> source = {0xFFFF0000u, 0x00000000u, 0x80800000u, 0x40004000u};
  const COLORREF blue = RGB(0, 0, 200);
  // The result is source + destination * (255 - alpha) / 255, rounded. For alpha 128 the blue is
  // 200 * 127 / 255, about 100, and for 64 it is 200 * 191 / 255, about 150. A constant of 128
  // first scales colour and alpha alike: 128 becomes 64, which gives RGB(64, 0, 150). With format
  // 0 the source's alpha is ignored, so even the transparent pixel darkens the blue to 100.
  const std::vector<AlphaCase> cases = {
      {"per pixel", AC_SRC_ALPHA, 255, {RGB(255, 0, 0), blue, RGB(128, 0, 100), RGB(0, 64, 150)}},
      {"per pixel and constant 128", AC_SRC_ALPHA, 128, {RGB(128, 0, 100), blue, RGB(64, 0, 150), RGB(0, 32, 175)}},
      {"constant 128 only", 0, 128, {RGB(128, 0, 100), RGB(0, 0, 100), RGB(64, 0, 100), RGB(0, 32, 100)}},
      {"constant 0", 0, 0, {blue, blue, blue, blue}},
  };
  test::DrawingDevice d;
  d.Run([&] {
    for (const AlphaCase& c : cases) {
      SCOPED_TRACE(c.name);
      uint32_t* bits = nullptr;
      const HDC src = DcWith(MakeDib32(2, 2, {0, 0, 0, 0}, &bits));
      // The pixels are written straight into the bits, because a COLORREF has no place for alpha.
      std::copy(source.begin(), source.end(), bits);
      const HDC dst = DcWith(MakeDib32(2, 2, std::vector<COLORREF>(4, blue)));
      EXPECT_TRUE(AlphaBlend(dst, 0, 0, 2, 2, src, 0, 0, 2, 2, BLENDFUNCTION{AC_SRC_OVER, 0, c.constant, c.format}));
      EXPECT_EQ(ReadPixels(dst, 0, 0, 2, 2), c.expected);
    }
  });
}

TEST(Blits, AlphaBlendStretchedClippedAndFromAnOpaqueSource) {
  test::DrawingDevice d;
  d.Run([] {
    uint32_t* bits = nullptr;
    const HDC src = DcWith(MakeDib32(2, 2, {0, 0, 0, 0}, &bits));
    const uint32_t half_red = 0x80800000u;
    std::fill(bits, bits + 4, 0u);
    // The other three source pixels stay fully transparent, so the blend leaves the destination
    // blue wherever they fall.
    bits[0] = half_red;
    uint32_t* dst_bits = nullptr;
    const HDC dst = DcWith(MakeDib32(3, 3, std::vector<COLORREF>(9, RGB(0, 0, 200)), &dst_bits));
    // Source pixel (0, 0) covers destination 2x2 at (-1, -1): only (0, 0) is inside.
    EXPECT_TRUE(AlphaBlend(dst, -1, -1, 4, 4, src, 0, 0, 2, 2, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
    const COLORREF mixed = RGB(128, 0, 100), blue = RGB(0, 0, 200);
    EXPECT_EQ(ReadPixels(dst, 0, 0, 3, 3),
              (std::vector<COLORREF>{mixed, blue, blue, blue, blue, blue, blue, blue, blue}));
    EXPECT_EQ(dst_bits[0] >> 24, 128u);  // destination alpha: 128 + 0
    // A 24-bit source counts as opaque even when per-pixel alpha is asked for.
    const HDC opaque = DcWith(MakeDib24BottomUp(1, 1, {RGB(9, 8, 7)}));
    EXPECT_TRUE(AlphaBlend(dst, 2, 2, 1, 1, opaque, 0, 0, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
    // With opaque alpha the destination's blue does not show through.
    EXPECT_EQ(GetPixel(dst, 2, 2), RGB(9, 8, 7));
    // The first field is the blend operation, and a value other than AC_SRC_OVER is refused.
    EXPECT_FALSE(AlphaBlend(dst, 0, 0, 1, 1, opaque, 0, 0, 1, 1, BLENDFUNCTION{1, 0, 255, 0}));
  });
}

TEST(Fills, RectangleLinesAndRefusedFarCoordinates) {
  test::DrawingDevice d;
  d.Run([] {
    constexpr COLORREF o = RGB(0, 0, 0), p = RGB(255, 0, 0), b = RGB(0, 0, 255);
    const HDC dc = DcWith(MakeDib32(5, 4, std::vector<COLORREF>(20, o)));
    SelectObject(dc, CreatePen(PS_SOLID, 1, p));
    SelectObject(dc, CreateSolidBrush(b));
    // The border takes the outermost pixels of (0,0)-(4,4); the brush fills inside.
    EXPECT_TRUE(Rectangle(dc, 0, 0, 4, 4));
    // The right and bottom edges are exclusive, so the border lies on columns and rows 0 to 3 and
    // column 4 keeps the background.
    EXPECT_EQ(ReadPixels(dc, 0, 0, 5, 4),
              (std::vector<COLORREF>{p, p, p, p, o, p, b, b, p, o, p, b, b, p, o, p, p, p, p, o}));
    // A line leaves out its last point.
    const RECT all{0, 0, 5, 4};
    // Paints the bitmap black again, so the line is checked without the rectangle behind it.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    POINT previous{};
    EXPECT_TRUE(MoveToEx(dc, 0, 3, &previous));
    EXPECT_TRUE(LineTo(dc, 3, 0));
    // The line sets (0, 3), (1, 2) and (2, 1); its end (3, 0) stays black.
    EXPECT_EQ(ReadPixels(dc, 0, 0, 5, 4),
              (std::vector<COLORREF>{o, o, o, o, o, o, o, p, o, o, o, p, o, o, o, p, o, o, o, o}));
    // Far ends are refused instead of walked.
    EXPECT_FALSE(LineTo(dc, 2000000000, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(Rectangle(dc, -100000, 0, 3, 3));
    // A fill far outside the bitmap touches nothing.
    const RECT far{-2000000000, -2000000000, -1999999990, -1999999990};
    // FillRect reports success although the rectangle lies wholly outside, unlike the line and
    // rectangle above, which are refused.
    EXPECT_EQ(FillRect(dc, &far, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 1);
    EXPECT_EQ(GetPixel(dc, 0, 0), o);
  });
}

}  // namespace
}  // namespace ce
