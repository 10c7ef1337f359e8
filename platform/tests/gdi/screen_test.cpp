/*
 * Checks the simulated screen from both ends: guest code draws through GDI calls inside Run, then
 * the host side captures the screen as an Image and compares pixels. Window DCs get their origin
 * and visible region from a callback that the first test installs before it draws. The screenshot
 * tests carry such captures, or small hand-made images, through the PNG and BMP writers and back.
 * DrawScene paints the scene held as the golden image, which the truncation test also uses as its
 * source of valid PNG bytes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/tests/gdi/gdi_test_support.h"
#include "platform/tests/golden.h"

namespace ce {
namespace {

// Captured pixels are 0xAARRGGBB, whereas a COLORREF keeps red in its low byte, so RGB(255, 0, 0)
// drawn by the guest is compared with 0xFFFF0000 here.
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFFFF0000u;

TEST(Screen, WindowDcsDrawAtTheirOriginInsideTheirVisibleRegion) {
  test::DrawingDevice d;
  // The window system's answer for window 7: origin (10, 5), its lower half covered.
  // The window system's answer for window 7: client origin (10, 5), its lower half covered;
  // the whole window starts one pixel further up and left.
  sim::SetDcSurfaceSource(d.device(), [](HWND window, bool client) -> std::optional<sim::DcSurface> {
    // No surface for any other window: GetDC and CaptureWindow on window 8 below must both fail
    // because of this.
    if (window != HWND(7u)) return std::nullopt;
    // The members are the origin, the visible rectangles and the full rectangle, all in screen
    // coordinates. The full one is 22 x 12, but only rows 4 to 9 of it are visible.
    if (!client) return sim::DcSurface{POINT{9, 4}, {RECT{9, 4, 31, 10}}, RECT{9, 4, 31, 16}};
    return sim::DcSurface{POINT{10, 5}, {RECT{10, 5, 30, 10}}, RECT{10, 5, 30, 15}};
  });
  d.Run([] {
    const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Far larger than the screen, so the DC's visible region alone decides which pixels a fill
    // reaches.
    const RECT everything{-1000, -1000, 1000, 1000};
    // An L-shaped visible region at (100, 50).
    const HDC dc = sim::CreateScreenDC(POINT{100, 50}, {RECT{100, 50, 140, 70}, RECT{100, 70, 120, 90}});
    RECT box{};
    EXPECT_EQ(GetClipBox(dc, &box), COMPLEXREGION);
    // The box is in the DC's own coordinates: the region spans 100..140 by 50..90 on the screen,
    // less the origin (100, 50).
    EXPECT_EQ(box, (RECT{0, 0, 40, 40}));
    FillRect(dc, &everything, red);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    // Screen point (130, 80) lies inside the bounding box but right of the lower arm, which ends
    // at x 120. Clipping to the box alone would miss this.
    EXPECT_EQ(GetPixel(dc, 30, 30), CLR_INVALID);  // covered
    // The window moved: the same DC follows it.
    EXPECT_TRUE(sim::SetScreenDCSurface(dc, POINT{0, 200}, {RECT{0, 200, 2, 202}}));
    // Paints only the 2 x 2 square at (0, 200); the L drawn before the move stays on the screen,
    // and the probes below look for both.
    FillRect(dc, &everything, red);
    ReleaseDC(nullptr, dc);

    const HDC window = GetDC(HWND(7u));
    ASSERT_TRUE(window);
    FillRect(window, &everything, red);
    // A control copies the pixels under it: a blit from the window's DC reads the screen at
    // the window's origin.
    const HDC copy = test::DcWith(test::MakeDib32(2, 1, {RGB(9, 9, 9), RGB(9, 9, 9)}));
    // Source x 19 is screen column 29, the last one painted; x 20 is column 30, just past the
    // client area, and must come back black rather than leave the 9, 9, 9 in place.
    EXPECT_TRUE(BitBlt(copy, 0, 0, 2, 1, window, 19, 0, SRCCOPY));
    EXPECT_EQ(test::ReadPixels(copy, 0, 0, 2, 1), (std::vector<COLORREF>{RGB(255, 0, 0), RGB(0, 0, 0)}));
    ReleaseDC(HWND(7u), window);
    const HDC frame = GetWindowDC(HWND(7u));
    // The frame's DC starts at screen (9, 4), which nothing painted; its (1, 1) is screen (10, 5),
    // the first client pixel.
    EXPECT_EQ(GetPixel(frame, 0, 0), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(frame, 1, 1), RGB(255, 0, 0));
    ReleaseDC(HWND(7u), frame);
    EXPECT_FALSE(GetDC(HWND(8u)));
  });
  const sim::Image shot = sim::CaptureScreen(d.device());
  ASSERT_EQ(shot.width, 480);
  ASSERT_EQ(shot.height, 272);
  struct Probe {
    int x, y;
    uint32_t expected;
  };
  // The probes sit on both sides of the edges, as right and bottom are exclusive: (139, 69) is the
  // last pixel of the upper arm and (140, 50) is outside, (29, 9) is in the last visible row and
  // (29, 10) in the first covered one.
  for (const Probe& p : std::vector<Probe>{{100, 50, kRed},
                                           {139, 69, kRed},
                                           {119, 89, kRed},
                                           {140, 50, kBlack},
                                           {120, 80, kBlack},
                                           {99, 50, kBlack},
                                           {1, 201, kRed},
                                           {2, 201, kBlack},
                                           {10, 5, kRed},
                                           {29, 9, kRed},
                                           {29, 10, kBlack},
                                           {9, 5, kBlack}}) {
    EXPECT_EQ(shot.At(p.x, p.y), p.expected) << p.x << "," << p.y;
  }
  // The window's whole rectangle, its covered part included.
  const auto window = sim::CaptureWindow(d.device(), HWND(7u));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->width, 22);
  EXPECT_EQ(window->height, 12);
  EXPECT_EQ(window->At(1, 1), kRed);
  // Screen point (10, 11), in the covered half: the fill was clipped there, yet the capture still
  // includes the row.
  EXPECT_EQ(window->At(1, 7), kBlack);
  EXPECT_FALSE(sim::CaptureWindow(d.device(), HWND(8u)));
  // Reaches past the screen's edges, so the capture is cut to 480 - 470 = 10 by 272 - 260 = 12.
  const RECT part{470, 260, 500, 300};
  const sim::Image corner = sim::CaptureScreen(d.device(), &part);
  EXPECT_EQ(corner.width, 10);
  EXPECT_EQ(corner.height, 12);
}

TEST(Screen, SizeIsChosenBeforeTheFirstDrawing) {
  test::DrawingDevice d;
  // A zero width is refused, and the refusal does not use up the chance to set a valid size next.
  EXPECT_FALSE(sim::ConfigureScreen(d.device(), 0, 240));
  EXPECT_TRUE(sim::ConfigureScreen(d.device(), 320, 240));
  d.Run([] {
    const HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 320);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 240);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    ReleaseDC(nullptr, screen);
  });
  // Once the screen has been used its size is fixed; the refused call must leave 320 x 240 as it
  // was.
  EXPECT_FALSE(sim::ConfigureScreen(d.device(), 480, 272));
  EXPECT_EQ(sim::ScreenSize(d.device()), (SIZE{320, 240}));
}

// A scene in the test font: fills, a rectangle, lines, text, an alpha blend and a keyed image.
void DrawScene() {
  // Any change to the drawing here changes the golden image, which then has to be written again.
  const HDC screen = GetDC(nullptr);
  const RECT all{0, 0, 480, 272};
  const HBRUSH navy = CreateSolidBrush(RGB(0, 0, 96));
  FillRect(screen, &all, navy);
  SelectObject(screen, CreatePen(PS_SOLID, 3, RGB(255, 200, 0)));
  SelectObject(screen, CreateSolidBrush(RGB(40, 120, 40)));
  Rectangle(screen, 20, 20, 200, 120);
  MoveToEx(screen, 0, 271, nullptr);
  LineTo(screen, 479, 140);
  SelectObject(screen, CreateFont(16, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 5, 0, kTestFontFace));
  SetTextColor(screen, RGB(255, 255, 255));
  SetBkMode(screen, TRANSPARENT);
  RECT text{20, 20, 200, 120};
  // The ampersand underlines the N. The 44 characters left take 352 pixels in 8-pixel cells, so
  // they wrap in the 180-pixel box.
  DrawText(screen, u"&Navigation ready, route to the next waypoint", -1, &text, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
  uint32_t* bits = nullptr;
  const HDC glass = test::DcWith(test::MakeDib32(2, 2, {0, 0, 0, 0}, &bits));
  // Written through the bits pointer because a COLORREF carries no alpha. The colours are
  // premultiplied, as AC_SRC_ALPHA expects: 0x80808080 is white at about half strength, not grey.
  bits[0] = 0x80808080u;
  bits[1] = 0x40000040u;
  bits[2] = 0xFF00FF00u;
  bits[3] = 0x00000000u;
  AlphaBlend(screen, 240, 30, 200, 200, glass, 0, 0, 2, 2, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  const HDC icon = test::DcWith(
      test::MakeDib32(3, 3,
                      {RGB(254, 0, 254), RGB(255, 0, 0), RGB(254, 0, 254), RGB(255, 0, 0), RGB(255, 255, 255),
                       RGB(255, 0, 0), RGB(254, 0, 254), RGB(255, 0, 0), RGB(254, 0, 254)}));
  // Each source pixel becomes a 20 x 20 block; the four corners have the key colour and stay
  // unpainted, leaving a red cross with a white centre.
  TransparentImage(screen, 60, 160, 60, 60, icon, 0, 0, 3, 3, RGB(254, 0, 254));
  ReleaseDC(nullptr, screen);
}

TEST(Screenshots, PngRoundTripAndGoldenScene) {
  test::TempDir dir;
  test::DrawingDevice d;
  d.Run(DrawScene);
  const sim::Image shot = sim::CaptureScreen(d.device());
  const RECT changed_area{0, 0, 10, 10};
  const auto file = dir.path() / "scene.png";
  std::string error;
  ASSERT_TRUE(sim::WritePng(file, shot, &error)) << error;
  const auto back = sim::ReadPng(file, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->width, shot.width);
  EXPECT_EQ(back->height, shot.height);
  EXPECT_EQ(back->argb, shot.argb);

  test::ExpectGolden(shot, "platform/tests/gdi/data", "scene");
  const auto expected =
      sim::ReadPng(std::filesystem::path(NAV_SOURCE_DIR) / "platform/tests/gdi/data/scene.png", &error);
  // A fatal failure inside ExpectGolden returns only from that helper, so the golden is checked
  // here again before it is dereferenced.
  ASSERT_TRUE(expected) << error;
  sim::Image changed = shot;
  // Flips the lowest blue bit of one pixel: the smallest possible difference must still count.
  changed.argb[1234] ^= 1;
  EXPECT_EQ(sim::CountDifferentPixels(changed, *expected), 1);
  // A 10 x 10 shot against 480 x 272 gives -1, which keeps a size mismatch apart from a count of
  // pixels.
  EXPECT_EQ(sim::CountDifferentPixels(sim::CaptureScreen(d.device(), &changed_area), *expected), -1);
}

TEST(Screenshots, ReadsPngsWrittenElsewhereAndKeepsAlpha) {
  // Written by a small zlib script, not by libpng.
  const std::filesystem::path corpus = std::filesystem::path(NAV_SOURCE_DIR) / "platform/tests/gdi/corpus/png";
  std::string error;
  const auto rgba = sim::ReadPng(corpus / "rgba_2x2.png", &error);
  ASSERT_TRUE(rgba) << error;
  // The third pixel has zero alpha but keeps its blue, so colours are neither premultiplied nor
  // cleared on reading; the round trip below asks the same of the writer.
  EXPECT_EQ(rgba->argb, (std::vector<uint32_t>{0x80FF0000u, 0xFF00FF00u, 0x000000FFu, 0x40090909u}));
  const auto grey = sim::ReadPng(corpus / "grey_3x1.png", &error);
  ASSERT_TRUE(grey) << error;
  EXPECT_EQ(grey->argb, (std::vector<uint32_t>{0xFF000000u, 0xFF808080u, 0xFFFFFFFFu}));
  test::TempDir dir;
  ASSERT_TRUE(sim::WritePng(dir.path() / "alpha.png", *rgba, &error)) << error;
  const auto back = sim::ReadPng(dir.path() / "alpha.png", &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->argb, rgba->argb);
}

TEST(Screenshots, BadPngFilesAreReportedNotRead) {
  test::TempDir dir;
  std::string error;
  EXPECT_FALSE(sim::ReadPng(dir.path() / "missing.png", &error));
  EXPECT_FALSE(error.empty());
  const std::filesystem::path golden = std::filesystem::path(NAV_SOURCE_DIR) / "platform/tests/gdi/data/scene.png";
  std::ifstream in(golden, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Stops here if the golden is missing or tiny; otherwise the cuts at 8 and 40 bytes would not be
  // real truncations.
  ASSERT_GT(bytes.size(), 100u);
  // Eight bytes are the PNG signature alone; 40 end just after the 25-byte header chunk, inside
  // the next one.
  for (size_t keep : {size_t{8}, size_t{40}, bytes.size() / 2}) {
    const auto cut = dir.path() / ("cut" + std::to_string(keep) + ".png");
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // ReadPng opens it.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(keep));
    error.clear();
    EXPECT_FALSE(sim::ReadPng(cut, &error)) << keep;
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(sim::WritePng(dir.path() / "empty.png", sim::Image{}, &error));
}

// A 3 x 2 picture: bottom row first, each row padded to 12 bytes, BGR, alpha dropped.
TEST(Screenshots, Bmp24BytesAreBottomUpPaddedAndWithoutAlpha) {
  const sim::Image image{3, 2, {0xFF102030u, 0x80405060u, 0x00708090u, 0xFFA0B0C0u, 0xFFD0E0F0u, 0xFF010203u}};
  // Two rows of 12 bytes make 24, and with 54 bytes of headers the file size is 78. The pixels
  // begin with C0 B0 A0, which is 0xFFA0B0C0, the first pixel of the lower row.
  const std::vector<uint8_t> want = {
      'B',  'M',  78,   0,    0, 0, 0,    0,    0,    0,    54,   0,    0,    0,    40,   0,    0,    0,    3,    0,
      0,    0,    2,    0,    0, 0, 1,    0,    24,   0,    0,    0,    0,    0,    24,   0,    0,    0,    0x13, 0x0B,
      0,    0,    0x13, 0x0B, 0, 0, 0,    0,    0,    0,    0,    0,    0,    0,    0xC0, 0xB0, 0xA0, 0xF0, 0xE0, 0xD0,
      0x03, 0x02, 0x01, 0,    0, 0, 0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70, 0,    0,    0};
  EXPECT_EQ(sim::EncodeBmp24(image), want);
  // Three pixels for a 2 x 2 image: a size that disagrees with the pixel count gives no bytes at
  // all.
  EXPECT_TRUE(sim::EncodeBmp24(sim::Image{2, 2, {1, 2, 3}}).empty());
  test::TempDir dir;
  std::string error;
  EXPECT_FALSE(sim::WriteBmp(dir.path() / "empty.bmp", sim::Image{}, &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  // The writer does not create missing folders; it reports the failure.
  EXPECT_FALSE(sim::WriteBmp(dir.path() / "no" / "such" / "folder.bmp", image, &error));
  EXPECT_FALSE(error.empty());
}

// ffmpeg reads a written picture back pixel for pixel, at widths with every row padding.
TEST(Screenshots, WrittenBmpsReadBackThroughFfmpeg) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  test::TempDir dir;
  // Rows of 15, 18, 21 and 24 bytes need 1, 2, 3 and 0 bytes of padding.
  for (int width : {5, 6, 7, 8}) {
    SCOPED_TRACE(width);
    sim::Image image{width, 3, {}};
    // The largest index is 23, and 23 * 0x0B1D2F still fits in 24 bits, so the product never
    // spills into the alpha byte.
    for (int i = 0; i < width * 3; ++i) image.argb.push_back(0xFF000000u | static_cast<uint32_t>(i * 0x0B1D2F));
    const auto bmp = dir.path() / "picture.bmp";
    const auto raw = dir.path() / "picture.rgb";
    std::string error;
    ASSERT_TRUE(sim::WriteBmp(bmp, image, &error)) << error;
    // The -y matters because each width reuses the same file names; without it ffmpeg would not
    // overwrite the earlier output.
    const std::string cmd =
        "ffmpeg -v error -y -i '" + bmp.string() + "' -f rawvideo -pix_fmt rgb24 '" + raw.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(raw, std::ios::binary);
    const std::string rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(rgb.size(), image.argb.size() * 3);
    for (size_t i = 0; i < image.argb.size(); ++i) {
      // The casts to uint8_t keep bytes of 0x80 and above from being sign-extended into the other
      // channels where char is signed.
      const uint32_t got =
          static_cast<uint32_t>(static_cast<uint8_t>(rgb[i * 3]) << 16 | static_cast<uint8_t>(rgb[i * 3 + 1]) << 8 |
                                static_cast<uint8_t>(rgb[i * 3 + 2]));
      EXPECT_EQ(got, image.argb[i] & 0xFFFFFFu) << i;
    }
  }
}

}  // namespace
}  // namespace ce
