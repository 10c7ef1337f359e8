// The pixel converters, the fit into the box and the brightness test.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/miniframe/pixel/rgb565_scaler.h"
#include "media/miniframe/pixel/yuv_to_rgb565.h"
#include "media/miniframe/thumbnail/box_fit.h"
#include "media/miniframe/thumbnail/frame_grabber.h"
#include "media/miniframe/thumbnail/thumbnail_bitmap.h"

namespace miniframe {
namespace {

// A picture whose pixel value encodes its position: x in the low byte, y in the high byte.
std::vector<uint16_t> PositionPicture(int w, int h) {
  // Both coordinates have to stay below 256 to fit their byte. Pixel (2, 142) becomes 0x8E02.
  std::vector<uint16_t> p(static_cast<size_t>(w * h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) p[static_cast<size_t>(y * w + x)] = static_cast<uint16_t>(y << 8 | x);
  }
  return p;
}

// dw and dh give the size before turning. For 90 and 270 degrees the result is dh pixels wide and
// dw high, so only the stride changes and the buffer size stays the same.
std::vector<uint16_t> Scale(int sw, int sh, int dw, int dh, int rotation, const std::vector<uint16_t>& src) {
  CRgb565Scaler scaler;
  EXPECT_EQ(scaler.Init(sw, sh, sw, sh, dw, dh, rotation), 1);
  const bool turned = rotation == 90 || rotation == 270;
  // The fill value lies outside the positions used by these pictures, so a pixel the scaler
  // skipped shows up as a mismatch.
  std::vector<uint16_t> out(static_cast<size_t>(dw * dh), 0xDEAD);
  // Strides are in bytes, two per RGB565 pixel.
  const int stride = 2 * (turned ? dh : dw);
  EXPECT_EQ(scaler.Convert({reinterpret_cast<const uint8_t*>(src.data()), 2 * sw},
                           {reinterpret_cast<uint8_t*>(out.data()), stride}),
            1);
  return out;
}

TEST(Rgb565ScalerTest, RotationZeroTurnsRowsAndSamplesNearest) {
  struct Case {
    int sw, sh, dw, dh;
  };
  // The sizes cover a half, three quarters, unequal ratios in the two directions, 5/8, an unscaled
  // copy and a threefold enlargement.
  for (const Case& c : {Case{176, 144, 88, 72}, Case{176, 144, 132, 108}, Case{200, 100, 100, 75},
                        Case{160, 120, 100, 75}, Case{100, 80, 100, 80}, Case{50, 40, 150, 120}}) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    const std::vector<uint16_t> out = Scale(c.sw, c.sh, c.dw, c.dh, 0, PositionPicture(c.sw, c.sh));
    for (int y = 0; y < c.dh; ++y) {
      // Output row 0 comes from the bottom of the source. For 144 rows to 108 it is 107 * 1.333 =
      // 142.67, cut to row 142. The ratio is formed before the multiplication; another order could
      // round differently near whole numbers.
      const int sy = static_cast<int>((c.dh - 1 - y) * (static_cast<double>(c.sh) / c.dh));
      for (int x = 0; x < c.dw; ++x) {
        const int sx = static_cast<int>(x * (static_cast<double>(c.sw) / c.dw));
        ASSERT_EQ(out[static_cast<size_t>(y * c.dw + x)], static_cast<uint16_t>(sy << 8 | sx)) << x << "," << y;
      }
    }
  }
}

TEST(Rgb565ScalerTest, HalfTakesEverySecondPixelOfSourceRow142First) {
  const std::vector<uint16_t> out = Scale(176, 144, 88, 72, 0, PositionPicture(176, 144));
  // Output row 0 reads source row 71 * 2 = 142, and output column 1 reads column 2. The last pixel
  // comes from row 0, column 87 * 2 = 174.
  EXPECT_EQ(out[0], 142 << 8 | 0);
  EXPECT_EQ(out[1], 142 << 8 | 2);
  EXPECT_EQ(out[71 * 88 + 87], 0 << 8 | 174);
}

TEST(Rgb565ScalerTest, ThreeQuartersDropsEveryFourthRow) {
  const std::vector<uint16_t> out = Scale(176, 144, 132, 108, 0, PositionPicture(176, 144));
  std::vector<bool> used(144, false);
  // Column 0 is enough, since the high byte of each pixel names its source row. The rows int(k * 4
  // / 3) run 0, 1, 2, 4, 5, 6, 8, so 3, 7, 11 and so on are left out.
  for (int y = 0; y < 108; ++y) used[static_cast<size_t>(out[static_cast<size_t>(y * 132)] >> 8)] = true;
  for (int r = 0; r < 144; ++r) EXPECT_EQ(used[static_cast<size_t>(r)], r % 4 != 3) << r;
}

TEST(Rgb565ScalerTest, IndexModeWhenShrinkingMoreThanHalfElseRuns) {
  CRgb565Scaler index;
  ASSERT_EQ(index.Init(320, 240, 320, 240, 100, 75, 0), 1);
  EXPECT_FALSE(index.UsesRuns());
  ASSERT_EQ(index.ColumnTable().size(), 100u);
  // The entries are byte offsets, not columns: with a ratio of 3.2, i = 1 gives column 3 and so
  // offset 6.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(index.ColumnTable()[static_cast<size_t>(i)], 2 * static_cast<int>(i * 3.2));

  CRgb565Scaler runs;
  ASSERT_EQ(runs.Init(160, 120, 160, 120, 100, 75, 0), 1);
  ASSERT_TRUE(runs.UsesRuns());
  // Columns int(i * 1.6): 0 1 3 4 6 8 9 11 ...: a run breaks wherever a column is skipped.
  ASSERT_GE(runs.Runs().size(), 3u);
  // A run is a byte count and a source byte offset. Columns 0 and 1 give (4, 0), columns 3 and 4
  // give (4, 6), and column 6 stands alone as (2, 12) because 8 follows it.
  EXPECT_EQ(runs.Runs()[0], std::make_pair(4, 0));
  EXPECT_EQ(runs.Runs()[1], std::make_pair(4, 6));
  EXPECT_EQ(runs.Runs()[2], std::make_pair(2, 12));
  int total = 0;
  for (const auto& run : runs.Runs()) total += run.first;
  // Together the runs must fill exactly one destination row: 100 pixels of 2 bytes.
  EXPECT_EQ(total, 200);
}

TEST(Rgb565ScalerTest, RotationsMapPixels) {
  const int w = 4;
  const int h = 2;
  const std::vector<uint16_t> src = PositionPicture(w, h);
  const std::vector<uint16_t> r180 = Scale(w, h, w, h, 180, src);
  EXPECT_EQ(r180[0], 0 << 8 | 3);  // rows keep their order, mirrored
  EXPECT_EQ(r180[static_cast<size_t>(w + 3)], 1 << 8 | 0);
  // 90: (x, y) -> column DH-1-y, row DW-1-x; the destination is DH wide.
  const std::vector<uint16_t> r90 = Scale(w, h, w, h, 90, src);
  // The turned picture is 2 wide and 4 high. Source (0, 0) lands in row 3, column 1, index 7, and
  // source (3, 1) in row 0, column 0.
  EXPECT_EQ(r90[static_cast<size_t>((w - 1 - 0) * h + (h - 1 - 0))], 0 << 8 | 0);
  EXPECT_EQ(r90[static_cast<size_t>((w - 1 - 3) * h + (h - 1 - 1))], 1 << 8 | 3);
  // 270: (x, y) -> column y, row x.
  const std::vector<uint16_t> r270 = Scale(w, h, w, h, 270, src);
  // Source (2, 1) goes to row 2, column 1, index 5, and keeps its value 0x0102.
  EXPECT_EQ(r270[static_cast<size_t>(2 * h + 1)], 1 << 8 | 2);
  CRgb565Scaler bad;
  // Rotation is checked in Init: an angle of 45 returns 0.
  EXPECT_EQ(bad.Init(4, 2, 4, 2, 4, 2, 45), 0);
}

TEST(YuvToRgb565Test, ClampedExtremesAndColourWeights) {
  struct Case {
    int y, u, v;
    uint16_t pixel;  // first pixel of an even row
  };
  // The last argument of the call below is dither index 0, which adds 2 to red and 1 to blue. A
  // neutral 128 still gives (128 + 2) >> 3 = 16, so the dither does not disturb the expected
  // channels.
  const Case cases[] = {
      {255, 128, 128, 0xEF5D},  // 29, 58, 29: never full white
      {0, 128, 128, 0x1082},    // 2, 4, 2: never black
      // Red from V (x 1.403): 128 + 178 clamps at 29; green 128 - 90 = 38 -> 9; blue stays 16.
      {128, 128, 255, static_cast<uint16_t>(29 << 11 | 9 << 5 | 16)},
      // Blue from U (x 1.773) clamps at 29; green 128 - 43 = 85 -> 21; red stays 16.
      {128, 255, 128, static_cast<uint16_t>(16 << 11 | 21 << 5 | 29)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << "," << c.u << "," << c.v);
    EXPECT_EQ(YuvToRgb565Pixel(c.y, c.u, c.v, 0), c.pixel);
  }
}

TEST(YuvToRgb565Test, ChromaOfEachLayoutAndUnknownLayout) {
  // 4 x 4 luma of 100; chroma planes whose value names their sample.
  std::vector<uint8_t> y(16, 100);
  std::vector<uint8_t> u(16), v(16);
  for (int i = 0; i < 16; ++i) {
    // U rises by 8 per sample, up to 248 for sample 15, which keeps neighbours apart after the cut
    // to RGB565. V stays neutral, so U alone decides the colour.
    u[static_cast<size_t>(i)] = static_cast<uint8_t>(128 + 8 * i);
    v[static_cast<size_t>(i)] = 128;
  }
  CYuvToRgb565 converter;
  ASSERT_EQ(converter.Init(4, 4, 4, 4), 1);
  struct Case {
    int layout;
    int chromaStride;
    int sampleOfPixel3x3;  // chroma index used by pixel (3, 3)
  };
  // Layout 0 has one chroma sample per pixel, 1 halves the columns, 2 halves the rows and 3 halves
  // both. Pixel (3, 3) therefore uses row 3 or 1 and column 3 or 1 of the plane, at the given
  // stride.
  for (const Case& c : {Case{0, 4, 15}, Case{1, 2, 3 * 2 + 1}, Case{2, 4, 1 * 4 + 3}, Case{3, 2, 1 * 2 + 1}}) {
    SCOPED_TRACE(c.layout);
    std::vector<uint16_t> out(16, 0);
    ASSERT_EQ(converter.Convert(c.layout, y.data(), u.data(), v.data(), 4, c.chromaStride,
                                reinterpret_cast<uint8_t*>(out.data())),
              1);
    // Pixel (3, 3) is the second of its pair in an odd row, which is dither index 3.
    EXPECT_EQ(out[15], YuvToRgb565Pixel(100, u[static_cast<size_t>(c.sampleOfPixel3x3)], 128, 3));
  }
  std::vector<uint16_t> untouched(16, 0x1234);
  // An unknown layout must be refused before anything is written, so a caller's buffer keeps its
  // contents.
  EXPECT_EQ(converter.Convert(4, y.data(), u.data(), v.data(), 4, 4, reinterpret_cast<uint8_t*>(untouched.data())), 0);
  EXPECT_EQ(untouched, std::vector<uint16_t>(16, 0x1234));
}

TEST(YuvToRgb565Test, DitherByRowParityAndPixelOfThePair) {
  // Y 100, neutral chroma: blue and red 100 + d >> 3, green 100 + d >> 2.
  const int dither[4][3] = {{1, 0, 2}, {-3, -3, 3}, {2, -4, 1}, {3, -1, -3}};
  for (int d = 0; d < 4; ++d) {
    // The table columns are blue, green and red. For d = 0 that gives 101 >> 3 = 12, 100 >> 2 = 25
    // and 102 >> 3 = 12, which is 0x632C; for d = 1 green falls to 97 >> 2 = 24.
    const uint16_t expected = static_cast<uint16_t>((100 + dither[d][0]) >> 3 | ((100 + dither[d][1]) >> 2) << 5 |
                                                    ((100 + dither[d][2]) >> 3) << 11);
    EXPECT_EQ(YuvToRgb565Pixel(100, 128, 128, d), expected) << d;
  }
}

TEST(BoxFitTest, Table) {
  struct Case {
    int W, H, w, h;
    BoxFit fit;  // target width, height, canvas row, top, left, right, bottom
  };
  // Left + target width + right is the canvas row, and top + target height + bottom is the box
  // height. 320 x 240 in 100 x 100 leaves 25 rows, split 12 above and 13 below. For 240 x 320 the
  // width of 75 is lowered to the even 74, with 13 on each side. A box width of 101 gets a canvas
  // row of 102.
  const Case cases[] = {
      {320, 240, 100, 100, {100, 75, 100, 12, 0, 0, 13}},
      {240, 320, 100, 100, {74, 100, 100, 0, 13, 13, 0}},
      {320, 240, 101, 100, {100, 75, 102, 12, 1, 1, 13}},
      {175, 144, 175, 144, {174, 144, 176, 0, 1, 1, 0}},  // box 0 x 0 of an odd picture width
      {176, 144, 176, 144, {176, 144, 176, 0, 0, 0, 0}},
      {176, 144, 88, 72, {88, 72, 88, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " in " << c.w << "x" << c.h);
    const BoxFit f = FitToBox(c.W, c.H, c.w, c.h);
    EXPECT_EQ(f.targetWidth, c.fit.targetWidth);
    EXPECT_EQ(f.targetHeight, c.fit.targetHeight);
    EXPECT_EQ(f.canvasRow, c.fit.canvasRow);
    EXPECT_EQ(f.top, c.fit.top);
    EXPECT_EQ(f.left, c.fit.left);
    EXPECT_EQ(f.right, c.fit.right);
    EXPECT_EQ(f.bottom, c.fit.bottom);
  }
}

TEST(BoxFitTest, CanvasPlacesPictureBetweenFillBorders) {
  const BoxFit fit = FitToBox(175, 144, 175, 144);
  const std::vector<uint16_t> picture(static_cast<size_t>(174 * 144), 0x1111);
  const std::vector<uint16_t> canvas = ComposeCanvas(fit, 144, picture.data(), 0xF800);
  // The canvas has 176 columns for a bitmap 175 wide, so its size comes from the canvas row and
  // not from the visible width.
  ASSERT_EQ(canvas.size(), 176u * 144u);
  EXPECT_EQ(canvas[0], 0xF800);  // one fill column on the left
  EXPECT_EQ(canvas[1], 0x1111);
  EXPECT_EQ(canvas[174], 0x1111);  // the bitmap's last visible column is the picture's
  EXPECT_EQ(canvas[175], 0xF800);  // the second fill column lies in the row padding
}

TEST(BoxFitTest, FillColours) {
  struct Case {
    uint32_t fill;
    uint16_t rgb565;
  };
  // The fill is 0xRRGGBB and the low bits are cut off. 0x123456 gives 0x12 >> 3 = 2, 0x34 >> 2 =
  // 13 and 0x56 >> 3 = 10, packed as 0x11AA.
  for (const Case& c : {Case{0xFF0000, 0xF800}, Case{0x0000FF, 0x001F}, Case{0x00FF00, 0x07E0}, Case{0xFFFFFF, 0xFFFF},
                        Case{0x000000, 0x0000}, Case{0x123456, 0x11AA}}) {
    EXPECT_EQ(FillToRgb565(c.fill), c.rgb565) << std::hex << c.fill;
  }
}

TEST(ThumbnailBitmapTest, HeaderBlockIs52BytesTopDownWithMasks) {
  const ThumbnailHeader h = MakeThumbnailHeader(101, 100);
  // 40 bytes of BITMAPINFOHEADER plus three 4-byte masks.
  EXPECT_EQ(h.header.biSize, 52u);
  // A negative height marks the rows as top-down.
  EXPECT_EQ(h.header.biHeight, -100);
  EXPECT_EQ(h.header.biBitCount, 16);
  EXPECT_EQ(h.header.biCompression, 3u);
  // Bitmap rows end on a 4-byte boundary: 101 pixels take 202 bytes and are padded to 204, the
  // same as 102 pixels.
  EXPECT_EQ(h.header.biSizeImage, 102u * 100u * 2u);
  EXPECT_EQ(h.masks[0], 0xF800u);
  EXPECT_EQ(h.masks[1], 0x07E0u);
  EXPECT_EQ(h.masks[2], 0x001Fu);
}

TEST(BrightnessTest, ThresholdLimitAndMissingPictures) {
  // 1024 x 1024 bytes of 1 sum to 0x100000; one byte less of value gives exactly 0xFFFFF.
  std::vector<uint8_t> rows(1024 * 1024, 1);
  {
    CBrightnessTest test(50);
    EXPECT_TRUE(test.Offer(rows.data(), 1024, 1024, 1024, true));
    rows[0] = 0;
    EXPECT_TRUE(test.Offer(rows.data(), 1024, 1024, 1024, true)) << "exactly the threshold passes";
    rows[1] = 0;
    // Two bytes are now 0, so the sum is 0xFFFFE, one below the threshold. The limit of 50
    // pictures is far off and does not let it pass.
    EXPECT_FALSE(test.Offer(rows.data(), 1024, 1024, 1024, true));
    EXPECT_FALSE(test.Offer(nullptr, 0, 0, 0, true));
    EXPECT_TRUE(test.Offer(nullptr, 0, 0, 0, false)) << "test off: counted, passes";
    // All five offers count, including the two without a picture and those that passed.
    EXPECT_EQ(test.Count(), 5);
  }
  {
    std::vector<uint8_t> black(64 * 64, 0);
    CBrightnessTest test(3);
    EXPECT_FALSE(test.Offer(black.data(), 64, 64, 64, true));
    EXPECT_FALSE(test.Offer(black.data(), 64, 64, 64, true));
    // Reaching the limit accepts a picture whatever its brightness, so a film that is dark
    // throughout still comes to an end of the search.
    EXPECT_TRUE(test.Offer(black.data(), 64, 64, 64, true)) << "the third picture reaches the limit";
  }
  {
    // Rows are read at their stride, only rowBytes of each.
    std::vector<uint8_t> padded(2 * 2048, 0);
    std::memset(padded.data() + 1024, 255, 1024);  // padding of row 0
    CBrightnessTest test(50);
    EXPECT_FALSE(test.Offer(padded.data(), 1024, 2048, 2, true));
  }
}

}  // namespace
}  // namespace miniframe
