/*
 * Checks the drawing API's regions, pens, brushes, device contexts, bitmaps and handles by calling
 * them as a guest process would and comparing the results with expectations written out here. Most
 * tests build a fresh DrawingDevice, pass a lambda to Run, draw through a memory DC and read
 * pixels back. The expected values come from literal tables or from simple per-pixel models, so
 * the drawing code is never its own judge. One test differs: it passes a bitmap handle between two
 * processes through a shared section and checks the captured screen.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "ce/sim/process_local.h"
#include "platform/tests/gdi/gdi_test_support.h"

namespace ce {
namespace {

using test::DcWith;
using test::MakeDib32;
using test::ReadPixels;

// Asks twice: the call with no buffer returns the rectangle count, which sizes the vector, and the
// second call fills it. The region must not change in between. The order is kept as delivered,
// because callers compare it.
std::vector<RECT> RectsOf(HRGN region) {
  std::vector<RECT> rects(GetRegionRects(region, 0, nullptr));
  GetRegionRects(region, static_cast<DWORD>(rects.size()), rects.data());
  return rects;
}

// One CombineRgn call on the same two squares: the mode, the region kind it must return, and the
// exact rectangles, listed top band first and left to right within a band.
struct CombineCase {
  int mode;
  int kind;
  std::vector<RECT> rects;
};

// The squares share rows 2 to 4, where a spans x 0 to 4 and b spans 2 to 6. That band becomes 0 to
// 6 for OR, the two pieces 0 to 2 and 4 to 6 for XOR, and 0 to 2 for DIFF, which is a without b.
// COPY takes a and ignores b.
TEST(Regions, CombineTwoOverlappingSquares) {
  // a = (0,0)-(4,4), b = (2,2)-(6,6).
  const std::vector<CombineCase> cases = {
      {RGN_AND, SIMPLEREGION, {{2, 2, 4, 4}}},
      {RGN_OR, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}},
      {RGN_XOR, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 2, 4}, {4, 2, 6, 4}, {2, 4, 6, 6}}},
      {RGN_DIFF, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 2, 4}}},
      {RGN_COPY, SIMPLEREGION, {{0, 0, 4, 4}}},
  };
  test::DrawingDevice d;
  d.Run([&] {
    const HRGN a = CreateRectRgn(0, 0, 4, 4);
    const HRGN b = CreateRectRgn(2, 2, 6, 6);
    for (const CombineCase& c : cases) {
      SCOPED_TRACE(c.mode);
      // CombineRgn writes into an existing region, so the destination starts as an empty one and
      // is made anew for each mode.
      const HRGN out = CreateRectRgn(0, 0, 0, 0);
      EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.kind);
      EXPECT_EQ(RectsOf(out), c.rects);
      DeleteObject(out);
    }
    // Disjoint AND is empty; offset moves every rectangle.
    const HRGN far = CreateRectRgn(10, 10, 12, 12);
    const HRGN none = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(none, a, far, RGN_AND), NULLREGION);
    // Moves b from (2,2)-(6,6) to (0,3)-(4,7). The table above is finished with b by now, so
    // changing it in place does no harm.
    EXPECT_EQ(OffsetRgn(b, -2, 1), SIMPLEREGION);
    RECT box{};
    EXPECT_EQ(GetRgnBox(b, &box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{0, 3, 4, 7}));
    // Left and top edges belong to a region, right and bottom edges do not: x = 0 is inside, x = 4
    // is already outside.
    EXPECT_TRUE(PtInRegion(b, 0, 3));
    EXPECT_FALSE(PtInRegion(b, 4, 3));
    // The number 999 stands for no region made here, so the call must report ERROR, which is
    // distinct from the NULLREGION of a valid but empty result.
    EXPECT_EQ(CombineRgn(none, a, HRGN(999u), RGN_OR), ERROR);
  });
}

TEST(Regions, ManyRectanglesAsAShapeFromAPicture) {
  test::DrawingDevice d;
  d.Run([] {
    // A 32x32 checkerboard made pixel by pixel, then its complement within the square.
    const HRGN board = CreateRectRgn(0, 0, 0, 0);
    for (int y = 0; y < 32; ++y) {
      // Starting at y & 1 picks the pixels whose x + y is even, 16 in each of the 32 rows.
      for (int x = (y & 1); x < 32; x += 2) {
        const HRGN pixel = CreateRectRgn(x, y, x + 1, y + 1);
        // The board is both source and destination, so the combine must finish reading its old
        // rectangles before replacing them.
        CombineRgn(board, board, pixel, RGN_OR);
        DeleteObject(pixel);
      }
    }
    // 32 rows of 16 pixels give 512 rectangles. None can merge: neighbours in a row have a gap
    // between them, and adjacent rows hold different columns.
    EXPECT_EQ(GetRegionRects(board, 0, nullptr), 512u);
    const HRGN square = CreateRectRgn(0, 0, 32, 32);
    const HRGN rest = CreateRectRgn(0, 0, 0, 0);
    // The board lies wholly within the square, so XOR removes exactly its pixels and leaves the
    // other 512.
    EXPECT_EQ(CombineRgn(rest, square, board, RGN_XOR), COMPLEXREGION);
    EXPECT_EQ(GetRegionRects(rest, 0, nullptr), 512u);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const bool on_board = ((x + y) & 1) == 0;
        ASSERT_EQ(PtInRegion(board, x, y) != FALSE, on_board) << x << "," << y;
        ASSERT_EQ(PtInRegion(rest, x, y) != FALSE, !on_board) << x << "," << y;
      }
    }
    const HRGN whole = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(whole, rest, board, RGN_OR), SIMPLEREGION);  // merged back into one
    EXPECT_TRUE(EqualRgn(whole, square));
  });
}

TEST(Regions, CombinedShapesMatchEveryPixelOfTheirParts) {
  // Overlapping, edge-sharing and nested rectangles of random lists, every mode, checked pixel by
  // pixel against the parts; the bands of the result are also kept apart and in order.
  test::DrawingDevice d;
  d.Run([] {
    // A fixed seed repeats the same shapes on each run, so a reported round can be reproduced.
    std::mt19937 random(20261214);
    // Edges reach 23 at most and are exclusive on the right and bottom, so column 23 and row 23 of
    // the 24 x 24 grid stay uncovered and check that nothing spills over.
    std::uniform_int_distribution<int> edge(0, 23);
    constexpr int kSize = 24;
    for (int round = 0; round < 60; ++round) {
      HRGN parts[2];
      // The plain model of both parts: one flag per pixel, set directly from the rectangle edges
      // and never from a region call.
      std::array<std::array<bool, kSize * kSize>, 2> inside{};
      for (int p = 0; p < 2; ++p) {
        parts[p] = CreateRectRgn(0, 0, 0, 0);
        // Cycles through 1 to 9 rectangles per part, so that simple and crowded shapes both occur.
        const int count = 1 + round % 9;
        for (int k = 0; k < count; ++k) {
          int l = edge(random), r = edge(random), t = edge(random), b = edge(random);
          // Puts the edges in order. Equal edges are left alone: they make an empty rectangle,
          // which adds nothing to the region and runs no step of the loop below.
          if (l > r) std::swap(l, r);
          if (t > b) std::swap(t, b);
          const HRGN piece = CreateRectRgn(l, t, r, b);
          CombineRgn(parts[p], parts[p], piece, RGN_OR);
          DeleteObject(piece);
          for (int y = t; y < b; ++y) {
            for (int x = l; x < r; ++x) inside[p][y * kSize + x] = true;
          }
        }
      }
      for (const int mode : {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF}) {
        const HRGN result = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(result, parts[0], parts[1], mode);
        for (int y = 0; y < kSize; ++y) {
          for (int x = 0; x < kSize; ++x) {
            const bool a = inside[0][y * kSize + x], b = inside[1][y * kSize + x];
            // The final branch is RGN_DIFF, the one mode left: in the first part and not in the
            // second.
            const bool want = mode == RGN_AND ? a && b : mode == RGN_OR ? a || b : mode == RGN_XOR ? a != b : a && !b;
            ASSERT_EQ(PtInRegion(result, x, y) != FALSE, want)
                << "round " << round << " mode " << mode << " at " << x << "," << y;
          }
        }
        // Pixels alone cannot show needless splits or a wrong order, so the rectangle list is
        // checked as well.
        const std::vector<RECT> rects = RectsOf(result);
        for (size_t i = 1; i < rects.size(); ++i) {
          const RECT& p = rects[i - 1];
          const RECT& q = rects[i];
          const bool same_band = p.top == q.top && p.bottom == q.bottom;
          // Within a band a strict gap is required, since rectangles that touch should have been
          // joined. Bands may touch but not overlap, so there equality is allowed.
          EXPECT_TRUE(same_band ? p.right < q.left : p.bottom <= q.top) << "round " << round << " mode " << mode;
        }
        DeleteObject(result);
      }
      DeleteObject(parts[0]);
      DeleteObject(parts[1]);
    }
  });
}

// The region is the left column plus the pixel (3,1). In a 4 x 2 picture read row by row these are
// entries 0, 4 and 7, the ones that change in both expected lists.
TEST(Regions, FillAndClipWithAComplexRegion) {
  test::DrawingDevice d;
  d.Run([] {
    constexpr COLORREF w = RGB(255, 255, 255), r = RGB(200, 0, 0), k = RGB(0, 0, 0);
    const HDC dc = DcWith(MakeDib32(4, 2, std::vector<COLORREF>(8, w)));
    const HRGN region = CreateRectRgn(0, 0, 1, 2);
    const HRGN right = CreateRectRgn(3, 1, 4, 2);
    CombineRgn(region, region, right, RGN_OR);
    const HBRUSH red = CreateSolidBrush(r);
    EXPECT_TRUE(FillRgn(dc, region, red));
    EXPECT_EQ(ReadPixels(dc, 0, 0, 4, 2), (std::vector<COLORREF>{r, w, w, w, r, w, w, r}));
    // The same region as clip: a black fill of everything reaches only its pixels.
    SelectObject(dc, region);
    RECT clip_box{};
    EXPECT_EQ(GetClipBox(dc, &clip_box), COMPLEXREGION);
    // The box encloses both pieces, so it covers the whole bitmap although the clip itself holds
    // three pixels.
    EXPECT_EQ(clip_box, (RECT{0, 0, 4, 2}));
    const RECT all{0, 0, 4, 2};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Takes (0,0) out of the clip and leaves (0,1) and (3,1), two separate pixels, hence still
    // complex. It follows the fill, so the picture is unaffected.
    EXPECT_EQ(ExcludeClipRect(dc, 0, 0, 1, 1), COMPLEXREGION);
    // The clip must go before the read-back, because GetPixel answers CLR_INVALID for a point
    // outside it.
    SelectClipRgn(dc, nullptr);
    EXPECT_EQ(ReadPixels(dc, 0, 0, 4, 2), (std::vector<COLORREF>{k, w, w, w, k, w, w, k}));
  });
}

TEST(Pens, ADashedPenLeavesGapsAlongTheLine) {
  test::DrawingDevice d;
  d.Run([] {
    constexpr COLORREF w = RGB(255, 255, 255), b = RGB(0, 0, 200);
    struct Case {
      int style;
      POINT from, to;
      std::vector<int> drawn;  // the steps along the line that carry ink (of 50)
    };
    std::vector<int> solid(50), dashed;
    for (int i = 0; i < 50; ++i) {
      solid[static_cast<size_t>(i)] = i;
      // The dash pattern is 18 steps of ink and 6 of gap. Over 50 steps the ink falls on 0 to 17,
      // 24 to 41, and 48 and 49.
      if (i % 24 < 18) dashed.push_back(i);
    }
    const Case cases[] = {
        {PS_SOLID, {0, 0}, {50, 0}, solid},
        {PS_DASH, {0, 0}, {50, 0}, dashed},
        {PS_DASH, {0, 0}, {0, 50}, dashed},
        {PS_DASH, {49, 0}, {-1, 0}, dashed},  // drawn right to left: the pattern starts at the right
    };
    for (const Case& c : cases) {
      // A fresh white bitmap for each case keeps ink from an earlier line out of the count.
      const HDC dc = DcWith(MakeDib32(50, 50, std::vector<COLORREF>(2500, w)));
      const HPEN pen = CreatePen(c.style, 1, b);
      SelectObject(dc, pen);
      MoveToEx(dc, c.from.x, c.from.y, nullptr);
      LineTo(dc, c.to.x, c.to.y);
      std::vector<int> inked;
      for (int i = 0; i < 50; ++i) {
        // Turns step i into a pixel along the line's own direction. From 49 towards -1, step 0 is
        // x = 49 and step 49 is x = 0; the end point is never drawn.
        const int x = c.from.x + (c.to.x > c.from.x ? i : c.to.x < c.from.x ? -i : 0);
        const int y = c.from.y + (c.to.y > c.from.y ? i : 0);
        if (GetPixel(dc, x, y) == b) inked.push_back(i);
      }
      EXPECT_EQ(inked, c.drawn) << c.style << " to " << c.to.x << "," << c.to.y;
      // The pen is still selected, so the DC goes first and the pen after it.
      DeleteDC(dc);
      DeleteObject(pen);
    }
  });
}

// Every outline primitive draws a dashed pen dashed. The figure's pixels in drawing order
// (a walk written out here, not taken from the code) carry ink at steps i % 24 < 18: one
// pattern around a polyline's and a rectangle's corners; LineTo starts it again on each call;
// a pen wider than one pixel draws solid, as the platform's dashed pens are thin only.
TEST(Pens, EveryOutlineDrawsADashedPenDashed) {
  test::DrawingDevice d;
  d.Run([] {
    constexpr COLORREF w = RGB(255, 255, 255), ink = RGB(0, 0, 200);
    // The pixels from a to b, b excluded, along a horizontal or vertical run.
    auto run = [](std::vector<POINT>& walk, POINT a, POINT b) {
      // Each axis moves by -1, 0 or 1 until the point equals b. A slanted run with unequal extents
      // would step past b and never end, so corners must differ along one axis only.
      const int sx = b.x > a.x ? 1 : b.x < a.x ? -1 : 0, sy = b.y > a.y ? 1 : b.y < a.y ? -1 : 0;
      for (POINT p = a; p.x != b.x || p.y != b.y; p.x += sx, p.y += sy) walk.push_back(p);
    };
    enum class Shape { LineTos, Polyline, Rectangle };
    struct Case {
      const char* name;
      Shape shape;
      int width;
      std::vector<POINT> corners;  // the points handed over (Rectangle: left-top, right-bottom)
      bool restartEachSegment;     // the pattern starts again at each corner
      bool solid;
    };
    const Case cases[] = {
        {"polyline around a corner", Shape::Polyline, 1, {{2, 2}, {22, 2}, {22, 40}}, false, false},
        {"two LineTo calls", Shape::LineTos, 1, {{2, 2}, {22, 2}, {22, 40}}, true, false},
        {"rectangle", Shape::Rectangle, 1, {{2, 2}, {32, 22}}, false, false},
        {"wide dashed pen", Shape::Polyline, 3, {{5, 5}, {45, 5}}, false, true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const HDC dc = DcWith(MakeDib32(50, 50, std::vector<COLORREF>(2500, w)));
      const HPEN pen = CreatePen(PS_DASH, c.width, ink);
      const HGDIOBJ oldPen = SelectObject(dc, pen);
      // With no brush the rectangle's inside is left alone, and the pen is the one thing that
      // writes.
      SelectObject(dc, GetStockObject(NULL_BRUSH));
      std::vector<std::vector<POINT>> segments;
      if (c.shape == Shape::Rectangle) {
        // Rectangle leaves out its right and bottom edge: given (2,2) and (32,22), the outline's
        // far corner is (31,21).
        const POINT a = c.corners[0], b = {c.corners[1].x - 1, c.corners[1].y - 1};
        ASSERT_TRUE(Rectangle(dc, a.x, a.y, c.corners[1].x, c.corners[1].y));
        // Clockwise from the left-top and back to it. The runs are 29, 19, 29 and 19 pixels, each
        // corner counted once, in the run that starts there.
        const POINT ring[] = {a, {b.x, a.y}, b, {a.x, b.y}, a};
        for (size_t i = 1; i < 5; ++i) run(segments.emplace_back(), ring[i - 1], ring[i]);
      } else {
        if (c.shape == Shape::Polyline) {
          ASSERT_TRUE(Polyline(dc, c.corners.data(), static_cast<int>(c.corners.size())));
        } else {
          MoveToEx(dc, c.corners[0].x, c.corners[0].y, nullptr);
          for (size_t i = 1; i < c.corners.size(); ++i) ASSERT_TRUE(LineTo(dc, c.corners[i].x, c.corners[i].y));
        }
        for (size_t i = 1; i < c.corners.size(); ++i) run(segments.emplace_back(), c.corners[i - 1], c.corners[i]);
      }
      int step = 0, expectedInk = 0;
      for (const std::vector<POINT>& segment : segments) {
        // Shows at the corner (22,2) after a first run of 20 pixels. A polyline reaches it at step
        // 20, in a gap that lasts to step 23; a new LineTo starts at step 0 with ink.
        if (c.restartEachSegment) step = 0;
        for (const POINT p : segment) {
          const bool inked = c.solid || step % 24 < 18;
          EXPECT_EQ(GetPixel(dc, p.x, p.y) == ink, inked) << "step " << step << " at " << p.x << "," << p.y;
          expectedInk += inked ? 1 : 0;
          ++step;
        }
      }
      // A wide pen also inks pixels beside the walked line, so the total can be compared for the
      // one-pixel pens only.
      if (c.width == 1) {
        int total = 0;
        for (COLORREF p : ReadPixels(dc, 0, 0, 50, 50)) total += p == ink ? 1 : 0;
        EXPECT_EQ(total, expectedInk) << "ink only on the outline";
      }
      SelectObject(dc, oldPen);
      DeleteDC(dc);
      DeleteObject(pen);
    }
  });
}

// Hatched brushes: each style's 8 x 8 cell (independent of the code: the lines as the styles
// name them), repeated from the DC's origin whatever the fill's corner; the gaps take the
// background colour when opaque and keep the pixels when transparent; every brush fill draws
// them alike.
TEST(Brushes, HatchesDrawTheirLinesInEveryFill) {
  test::DrawingDevice d;
  d.Run([] {
    constexpr COLORREF w = RGB(255, 255, 255), ink = RGB(0, 0, 200), back = RGB(250, 220, 0);
    struct Style {
      int style;
      std::array<const char*, 8> cell;  // '#' the brush's colour
    };
    const Style styles[] = {
        {HS_HORIZONTAL,
         {"########", "........", "........", "........", "........", "........", "........", "........"}},
        {HS_VERTICAL, {"#.......", "#.......", "#.......", "#.......", "#.......", "#.......", "#.......", "#......."}},
        {HS_FDIAGONAL,
         {"#.......", ".#......", "..#.....", "...#....", "....#...", ".....#..", "......#.", ".......#"}},
        {HS_BDIAGONAL,
         {".......#", "......#.", ".....#..", "....#...", "...#....", "..#.....", ".#......", "#......."}},
        {HS_CROSS, {"########", "#.......", "#.......", "#.......", "#.......", "#.......", "#.......", "#......."}},
        {HS_DIAGCROSS,
         {"#......#", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.", "#......#"}},
    };
    // The ways to fill the same area: FillRect and FillRgn take the brush as an argument, while
    // PatBlt and Rectangle use the selected one.
    enum class Fill { Rect, Pattern, Region, Rectangle };
    for (const Style& st : styles) {
      for (const Fill fill : {Fill::Rect, Fill::Pattern, Fill::Region, Fill::Rectangle}) {
        for (const bool opaque : {true, false}) {
          const HDC dc = DcWith(MakeDib32(24, 24, std::vector<COLORREF>(576, w)));
          const HBRUSH brush = CreateHatchBrush(st.style, ink);
          ASSERT_TRUE(brush);
          SelectObject(dc, brush);
          // Keeps Rectangle from drawing an outline over the hatch at the area's edge.
          SelectObject(dc, GetStockObject(NULL_PEN));
          SetBkColor(dc, back);
          SetBkMode(dc, opaque ? OPAQUE : TRANSPARENT);
          const RECT area{3, 3, 21, 21};  // not on a cell's corner
          switch (fill) {
            case Fill::Rect:
              FillRect(dc, &area, brush);
              break;
            case Fill::Pattern:
              PatBlt(dc, 3, 3, 18, 18, PATCOPY);
              break;
            case Fill::Region: {
              const HRGN region = CreateRectRgnIndirect(&area);
              FillRgn(dc, region, brush);
              DeleteObject(region);
              break;
            }
            case Fill::Rectangle:
              Rectangle(dc, 3, 3, 22, 22);  // without a pen: one pixel short on the right and bottom
              break;
          }
          int wrong = 0;
          for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
              const bool inside = x >= 3 && x < 21 && y >= 3 && y < 21;
              // Indexing by the DC's coordinates, not the area's, is the point here: with
              // HS_HORIZONTAL the first line inside the area is at y = 8, not at its top row y =
              // 3.
              const bool line = st.cell[static_cast<size_t>(y % 8)][x % 8] == '#';
              const COLORREF want = !inside ? w : line ? ink : opaque ? back : w;
              // The counter rises on each mismatch, but just the first three are reported, so a
              // broken style does not flood the log with hundreds of pixels.
              if (GetPixel(dc, x, y) != want && ++wrong <= 3) {
                ADD_FAILURE() << "style " << st.style << " fill " << static_cast<int>(fill) << " opaque " << opaque
                              << " at " << x << "," << y;
              }
            }
          }
          EXPECT_EQ(wrong, 0);
          DeleteDC(dc);
          DeleteObject(brush);
        }
      }
    }
    LOGBRUSH read{};
    const HBRUSH cross = CreateHatchBrush(HS_DIAGCROSS, ink);
    EXPECT_EQ(GetObject(cross, sizeof read, &read), static_cast<int>(sizeof read));
    EXPECT_EQ(read.lbStyle, BS_HATCHED);
    EXPECT_EQ(read.lbHatch, HS_DIAGCROSS);
    EXPECT_EQ(read.lbColor, ink);
    DeleteObject(cross);
    // The hatch styles run from 0 to 5, so these are the nearest values outside on either side.
    for (const int bad : {-1, 6}) {
      EXPECT_FALSE(CreateHatchBrush(bad, ink)) << bad;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
  });
}

TEST(DeviceContexts, SaveAndRestoreTheSelectedObjectsAndColours) {
  test::DrawingDevice d;
  d.Run([] {
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const HGDIOBJ stock_brush = SelectObject(dc, red);
    // SelectObject returns the object it replaces, which shows that a new DC starts with the white
    // stock brush.
    EXPECT_EQ(stock_brush, GetStockObject(WHITE_BRUSH));
    SetTextColor(dc, RGB(1, 2, 3));
    const int level = SaveDC(dc);
    EXPECT_EQ(level, 1);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SetTextColor(dc, RGB(9, 9, 9));
    SetBkMode(dc, TRANSPARENT);
    // Empties the clip, so the restore has a clip to bring back besides the objects and colours.
    IntersectClipRect(dc, 0, 0, 0, 0);
    EXPECT_EQ(SaveDC(dc), 2);
    // A positive argument names a level outright. Level 1 is the state at the first SaveDC: the
    // red brush, text colour (1,2,3) and the default opaque background mode.
    EXPECT_TRUE(RestoreDC(dc, 1));  // drops level 2 as well
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), HGDIOBJ(red));
    EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    RECT box{};
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);  // the 1x1 bitmap again
    // A negative argument counts back from the latest save. The restore to level 1 used up both
    // saves, so nothing is left to go back to.
    EXPECT_FALSE(RestoreDC(dc, -1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  });
}

TEST(Bitmaps, KeepTheirDeclaredFormatAndDescribeIt) {
  test::DrawingDevice d;
  d.Run([] {
    BITMAP bm{};
    const HBITMAP ddb = CreateBitmap(3, 2, 1, 24, nullptr);
    EXPECT_EQ(GetObject(ddb, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_EQ(bm.bmHeight, 2);
    // Three pixels of 24 bits take 9 bytes, rounded up to 10 here and to 12 for the DIB section
    // below, whose two rows then give an image size of 24.
    EXPECT_EQ(bm.bmWidthBytes, 10);  // device bitmap rows: 2-byte aligned
    EXPECT_EQ(bm.bmBitsPixel, 24);
    EXPECT_EQ(bm.bmBits, nullptr);

    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The test stops here on failure, because the code below writes through the bits pointer.
    ASSERT_TRUE(dib);
    DIBSECTION ds{};
    EXPECT_EQ(GetObject(dib, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 12);  // DIB rows: 4-byte aligned
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biHeight, 2);  // bottom-up, as declared
    EXPECT_EQ(ds.dsBmih.biSizeImage, 24u);
    // Bottom-up: the first row in memory is the bottom row on screen.
    static_cast<BYTE*>(bits)[2] = 0xFF;  // red of pixel (0, 1)
    const HDC dc = DcWith(dib);
    // Pixels of 24 bits are stored blue, green, red, so byte 2 is the red of the first pixel in
    // memory, shown at y = 1.
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 3, 0), CLR_INVALID);
    // Reading a bitmap back as top-down 32-bit rows.
    BITMAPINFO out{};
    // The negative height asks for top-down rows, so pixel (x, y) lands in words[y * 3 + x] as
    // 0x00RRGGBB, and the red pixel (0,1) is words[3].
    out.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint32_t words[6] = {};
    EXPECT_EQ(GetDIBits(dc, dib, 0, 2, words, &out, DIB_RGB_COLORS), 2);
    EXPECT_EQ(words[3], 0x00FF0000u);
    EXPECT_EQ(words[0], 0u);

    // An 8-bit DIB draws through its colour table.
    struct {
      BITMAPINFOHEADER header;
      // BITMAPINFO declares room for one colour, so this struct sets two directly behind the
      // header, matching the colour count of 2 in it. RGBQUAD runs blue, green, red: {10, 20, 30}
      // is RGB(30, 20, 10).
      RGBQUAD colours[2];
    } paletted{{sizeof(BITMAPINFOHEADER), 2, -1, 1, 8, BI_RGB, 0, 0, 0, 2, 0}, {{10, 20, 30, 0}, {200, 100, 50, 0}}};
    void* indexes = nullptr;
    const HBITMAP eight =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&paletted), DIB_RGB_COLORS, &indexes, nullptr, 0);
    ASSERT_TRUE(eight);
    // Sets the second pixel to entry 1; the first keeps index 0 from the section's zeroed memory.
    static_cast<BYTE*>(indexes)[1] = 1;
    const HDC from = DcWith(eight);
    const HDC to = DcWith(MakeDib32(2, 1, {0, 0}));
    EXPECT_TRUE(BitBlt(to, 0, 0, 2, 1, from, 0, 0, SRCCOPY));
    EXPECT_EQ(ReadPixels(to, 0, 0, 2, 1), (std::vector<COLORREF>{RGB(30, 20, 10), RGB(50, 100, 200)}));

    // Refused shapes.
    info.bmiHeader.biBitCount = 7;
    EXPECT_FALSE(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // The pointer still held the earlier section's memory, so this proves that a refused call
    // clears it.
    EXPECT_EQ(bits, nullptr);
    EXPECT_FALSE(CreateBitmap(0, 5, 1, 32, nullptr));
    // At 4 bytes a pixel this would need 40,000,000,000 bytes, more than a 32-bit size can hold.
    EXPECT_FALSE(CreateBitmap(100000, 100000, 1, 32, nullptr));
    EXPECT_FALSE(CreateCompatibleBitmap(nullptr, -1, 1));
  });
}

TEST(Handles, AreNeverReusedAndStaleOnesFailCleanly) {
  test::DrawingDevice d;
  d.Run([] {
    const HBITMAP first = CreateBitmap(2, 2, 1, 32, nullptr);
    const HDC dc = DcWith(first);
    EXPECT_TRUE(DeleteObject(first));  // still selected: the DC keeps drawing into it
    EXPECT_FALSE(DeleteObject(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(SetPixel(dc, 1, 1, RGB(5, 6, 7)), RGB(5, 6, 7));
    const HBITMAP second = CreateBitmap(2, 2, 1, 32, nullptr);
    // Compares the raw numbers: a new bitmap must not take over the deleted one's value, or a
    // stale handle would quietly name the wrong object.
    EXPECT_NE(second.value, first.value);
    // The DC still draws into the first bitmap, yet its handle is dead and cannot be selected
    // again.
    EXPECT_FALSE(SelectObject(dc, first));
    EXPECT_EQ(GetObjectType(first), 0u);
    EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC);
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));  // stock objects stay
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), OBJ_BRUSH);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(dc));
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
  });
}

sim::SharedSection<uint32_t> g_shared_bitmap;  // a bitmap handle in a shared data section

TEST(Bitmaps, MadeInOneProcessAreDrawnByAnotherThroughTheHandle) {
  // Declared before the device, so the directory is removed after the device is gone.
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  auto loader = device.NewProcess(u"loader");
  auto viewer = device.NewProcess(u"viewer");
  loader->Run([] {
    const HBITMAP picture = MakeDib32(2, 1, {RGB(0, 128, 255), RGB(255, 255, 0)});
    *g_shared_bitmap = picture.value;
  });
  // The loader is fully gone before the viewer starts, so the bitmap has to outlive the process
  // that made it.
  loader->Terminate(0);
  loader->WaitForExit();
  viewer->Run([] {
    const HDC memory = CreateCompatibleDC(nullptr);
    // Rebuilds the handle from the bare number in the shared section; nothing else passes from one
    // process to the other.
    ASSERT_TRUE(SelectObject(memory, HBITMAP(*g_shared_bitmap)));
    const HDC screen = GetDC(nullptr);
    EXPECT_TRUE(BitBlt(screen, 10, 20, 2, 1, memory, 0, 0, SRCCOPY));
    ReleaseDC(nullptr, screen);
  });
  const sim::Image shot = sim::CaptureScreen(device);
  // The capture holds 0xAARRGGBB with full alpha, so RGB(0, 128, 255) reads 0xFF0080FF. The pixel
  // at x = 12 lies just past the two copied ones and must still be black.
  EXPECT_EQ(shot.At(10, 20), 0xFF0080FFu);
  EXPECT_EQ(shot.At(11, 20), 0xFFFFFF00u);
  EXPECT_EQ(shot.At(12, 20), 0xFF000000u);
}

}  // namespace
}  // namespace ce
