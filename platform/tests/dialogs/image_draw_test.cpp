/*
 * Checks picture decoding and bitmap loading by comparing pixels after they have gone through GDI.
 * One test draws a PNG made in memory onto small 32-bit canvases and compares the result with
 * hand-worked values and with a reference blend. The other writes BMP files into the device's file
 * system, registers one as a bitmap resource, and reads the loaded bitmaps back pixel by pixel.
 * The guest calls run inside program_->Run, so the files and the resource table must be in place
 * before it is called.
 */
#include <cstring>
#include <fstream>

#include "ce/dibfile.h"
#include "imaging/imaging.h"
#include "platform/tests/dialogs/dialog_test_support.h"
#include "platform/tests/services/image_fixtures.h"

namespace ce {
namespace {

// A 32-bit top-down DIB section filled with one value, selected into a memory DC.
struct Canvas {
  Canvas(int w, int h, uint32_t fill) : width(w) {
    BITMAPINFO info{};
    // The negative height makes row 0 the top one, which At relies on. At 32 bits a pixel the rows
    // need no padding, so y * width + x finds a pixel directly.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    for (int i = 0; i < w * h; ++i) bits[i] = fill;
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    // The bitmap has to be selected out of the DC before it is deleted, since GDI does not delete
    // a bitmap that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  uint32_t At(int x, int y) const { return bits[y * width + x]; }
  int width;
  // This memory belongs to the DIB section and is gone once the bitmap is deleted.
  uint32_t* bits = nullptr;
  HBITMAP bitmap;
  HDC dc;
  HGDIOBJ old;
};

// Adding 127 before the division rounds to the nearest value. For 0x80FF0000 over 0xFF204060,
// alpha is 128 and red gives (255 * 128 + 32 * 127 + 127) / 255 = 144; green gives 32 and blue 48,
// so the result is 0xFF902030.
uint32_t Over(uint32_t src, uint32_t dst) {  // straight-alpha source over an opaque destination
  const uint32_t a = src >> 24;
  uint32_t out = 0xFF000000u;
  for (int shift : {0, 8, 16}) {
    const uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

class ImageDrawTest : public test::DialogDevice {};

TEST_F(ImageDrawTest, PngWithAlphaGivesPremultipliedPixelsAndBlendsOverABackground) {
  // Row by row: half-transparent red, a fully transparent pixel that still carries a colour,
  // opaque green, and white at about a quarter.
  const std::vector<uint32_t> argb = {0x80FF0000, 0x00123456, 0xFF00FF00, 0x40FFFFFF};
  const std::string png = imaging::test::MakePng(2, 2, argb, true);
  program_->Run([&] {
    imaging::ImagingFactory factory;
    std::unique_ptr<imaging::Image> image;
    ASSERT_EQ(factory.CreateImageFromBuffer(png.data(), png.size(), &image), S_OK);

    // Into a fresh 32-bit bitmap: premultiplied colours, alpha kept.
    Canvas fresh(2, 2, 0);
    const RECT all{0, 0, 2, 2};
    ASSERT_EQ(image->Draw(fresh.dc, &all, nullptr), S_OK);
    // Each colour is multiplied by its alpha: 255 * 128 / 255 = 0x80 for the red. The colour of
    // the fully transparent pixel vanishes altogether.
    EXPECT_EQ(fresh.At(0, 0), 0x80800000u);
    EXPECT_EQ(fresh.At(1, 0), 0x00000000u);
    EXPECT_EQ(fresh.At(0, 1), 0xFF00FF00u);
    EXPECT_EQ(fresh.At(1, 1), 0x40404040u);

    // Over a known opaque background, directly and through a per-pixel AlphaBlend.
    constexpr uint32_t kBack = 0xFF204060;
    Canvas direct(2, 2, kBack), blended(2, 2, kBack);
    ASSERT_EQ(image->Draw(direct.dc, &all, nullptr), S_OK);
    // A constant alpha of 255 leaves the per-pixel alpha as it is. AC_SRC_ALPHA takes its source
    // as premultiplied, so this blend comes out right only if the first Draw left such pixels in
    // fresh.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(blended.dc, 0, 0, 2, 2, fresh.dc, 0, 0, 2, 2, blend));
    for (int i = 0; i < 4; ++i) {
      const uint32_t want = Over(argb[i], kBack);
      for (int shift : {0, 8, 16, 24}) {
        // Index i is column i % 2 of row i / 2, so 2 is the pixel at (0, 1). A difference of 1 is
        // allowed for other ways of rounding.
        EXPECT_NEAR((direct.At(i % 2, i / 2) >> shift) & 0xFF, (want >> shift) & 0xFF, 1) << i;
        EXPECT_NEAR((blended.At(i % 2, i / 2) >> shift) & 0xFF, (want >> shift) & 0xFF, 1) << i;
      }
    }

    // Scaled into a larger rectangle: each source pixel covers 2x2.
    Canvas large(4, 4, 0);
    const RECT big{0, 0, 4, 4};
    ASSERT_EQ(image->Draw(large.dc, &big, nullptr), S_OK);
    // Halving the coordinates gives the source pixel: (3, 3) comes from (1, 1) and (1, 2) from (0,
    // 1).
    EXPECT_EQ(large.At(3, 3), 0x40404040u);
    EXPECT_EQ(large.At(1, 2), 0xFF00FF00u);
  });
}

TEST_F(ImageDrawTest, DibFilesAndBitmapResourcesLoadWithTheirPixels) {
  std::filesystem::create_directories(device_.FileSystemRoot() / "Windows");
  // The top row is red, green and blue, made by shifting 0xFF0000 right by 8 bits per column; the
  // other row is one uneven colour that shows up swapped channels. The temporary stream closes at
  // the end of the statement, so the file is complete before the program opens it.
  std::ofstream(device_.FileSystemRoot() / "Windows" / "calibration480.bmp", std::ios::binary)
      << imaging::test::MakeBmp({3, 2, 24, 0, {}, {}},
                                [](int x, int y) { return y == 0 ? 0xFF0000u >> (8 * x) : 0x123456u; });
  // Three bytes: the signature is there, but the file ends long before its header does.
  std::ofstream(device_.FileSystemRoot() / "Windows" / "broken.bmp", std::ios::binary) << "BM\x10";
  constexpr BitmapResource kBitmaps[] = {{7, u"\\Windows\\calibration480.bmp"}};
  const ResourceTable table = {{}, {}, kBitmaps};
  sim::RegisterResources(device_, u"Dlgtest.exe", table);
  program_->Run([] {
    // The first path differs in case from the file's name, so the lookup must ignore case. The
    // second handle comes from resource 7, which names the same file, so both must pass the same
    // checks.
    for (HBITMAP bitmap : {SHLoadDIBitmap(u"\\windows\\Calibration480.bmp"), LoadBitmap(nullptr, 7)}) {
      ASSERT_TRUE(bitmap);
      DIBSECTION section{};
      // GetObject fills the whole DIBSECTION only for a DIB section; for a device-dependent bitmap
      // it would return the smaller size of a BITMAP.
      ASSERT_EQ(GetObject(bitmap, sizeof section, &section), static_cast<int>(sizeof section));
      EXPECT_EQ(section.dsBm.bmWidth, 3);
      EXPECT_EQ(section.dsBm.bmHeight, 2);
      EXPECT_EQ(section.dsBm.bmBitsPixel, 24);
      const HDC dc = CreateCompatibleDC(nullptr);
      const HGDIOBJ old = SelectObject(dc, bitmap);
      EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
      EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 255, 0));
      EXPECT_EQ(GetPixel(dc, 2, 0), RGB(0, 0, 255));
      EXPECT_EQ(GetPixel(dc, 2, 1), RGB(0x12, 0x34, 0x56));
      SelectObject(dc, old);
      DeleteDC(dc);
      DeleteObject(bitmap);
    }
    // A damaged file, an absent file and an unknown resource id each have to give a null handle.
    EXPECT_FALSE(SHLoadDIBitmap(u"\\Windows\\broken.bmp"));
    EXPECT_FALSE(SHLoadDIBitmap(u"\\Windows\\none.bmp"));
    EXPECT_FALSE(LoadBitmap(nullptr, 8));
  });
}

}  // namespace
}  // namespace ce
