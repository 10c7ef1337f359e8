/*
 * Checks the image factory by decoding pictures built in memory by the fixtures and comparing
 * sizes, formats and pixels with the colours that went in. Most tests go through Decode, which
 * also ties the result code to the returned pointer; the file test needs a simulated device and
 * process, and the thumbnail test builds its Image directly. Expected pixels are 0xAARRGGBB words
 * with y counted from the top. Lossless formats are compared exactly, while JPEG and 16-bit
 * colours get a tolerance.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "imaging/imaging.h"
#include "platform/tests/services/image_fixtures.h"
#include "platform/tests/test_device.h"

namespace imaging {
namespace {

// Returns null on failure and copies the factory's message out before the factory goes away, so
// both the image and the text outlive it. Each call also checks that success and a non-null image
// go together.
std::unique_ptr<Image> Decode(const std::string& bytes, std::string* error = nullptr) {
  ImagingFactory factory;
  std::unique_ptr<Image> image;
  const HRESULT hr = factory.CreateImageFromBuffer(bytes.data(), bytes.size(), &image);
  if (error != nullptr) *error = factory.lastError();
  EXPECT_EQ(ce::SUCCEEDED(hr), image != nullptr);
  return image;
}

// Four colours in a 3x2 picture: odd width, so 24-bit rows need padding.
uint32_t Rgb(int x, int y) {
  // Row 0 is the top of the picture. Three 24-bit pixels take 9 bytes, which the file pads to 12.
  static constexpr uint32_t kColours[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF}, {0x123456, 0xFFFFFF, 0x000000}};
  return kColours[y][x];
}

// raw gives the value stored in the file, in the form the depth calls for: an index, a packed word
// or a plain colour. Whatever the form, the decoded colour is compared with Rgb.
struct BmpCase {
  const char* name;
  test::BmpSpec spec;
  std::function<uint32_t(int, int)> raw;
  PixelFormatValue format;
  uint32_t expectedAlpha;  // alpha of pixel (1, 0)
};

TEST(ImagingTest, BitmapFilesOfEveryDepthLoadWithSizesAndColours) {
  // The palette lists the colours in the order of y * 3 + x, so an index picture decodes to the
  // same pixels as Rgb: (0, 1) stores 3, which is 0x123456.
  const std::vector<uint32_t> palette = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};
  auto index = [](int x, int y) { return static_cast<uint32_t>(y * 3 + x); };
  // Keeps the top 5, 6 and 5 bits of red, green and blue. For 0x123456 these are 2, 13 and 10,
  // packed as 0x11AA.
  auto to565 = [](int x, int y) {
    const uint32_t c = Rgb(x, y);
    return ((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F);
  };
  // The spec fields are width, height, bits, compression, masks and palette. A negative height
  // stores the top row first. Compression 3 announces three colour masks and 6 adds an alpha mask.
  // The two 32-bit cases put 0x40 and 0x80 in the fourth byte, but only the one with an alpha mask
  // may report it; the other must come out opaque.
  const BmpCase cases[] = {
      {"24-bit bottom-up", {3, 2, 24, 0, {}, {}}, Rgb, PixelFormat24bppRGB, 0xFF},
      {"24-bit top-down", {3, -2, 24, 0, {}, {}}, Rgb, PixelFormat24bppRGB, 0xFF},
      {"8-bit palette", {3, 2, 8, 0, {}, palette}, index, PixelFormat8bppIndexed, 0xFF},
      {"4-bit palette", {3, 2, 4, 0, {}, palette}, index, PixelFormat4bppIndexed, 0xFF},
      {"32-bit plain ignores the fourth byte",
       {3, 2, 32, 0, {}, {}},
       [](int x, int y) { return Rgb(x, y) | 0x40000000u; },
       PixelFormat32bppRGB,
       0xFF},
      {"32-bit alpha bit fields",
       {3, 2, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}},
       [](int x, int y) { return Rgb(x, y) | 0x80000000u; },
       PixelFormat32bppARGB,
       0x80},
      {"16-bit 5-6-5 bit fields", {3, 2, 16, 3, {0xF800, 0x07E0, 0x001F}, {}}, to565, PixelFormat16bppRGB565, 0xFF},
  };
  for (const BmpCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto image = Decode(test::MakeBmp(c.spec, c.raw), &error);
    ASSERT_TRUE(image) << error;
    ImageInfo info;
    ASSERT_EQ(image->GetImageInfo(&info), ce::S_OK);
    EXPECT_EQ(info.Width, 3u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(info.PixelFormat, c.format);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        const uint32_t want = Rgb(x, y);
        const uint32_t got = image->Pixel(x, y) & 0xFFFFFF;
        // Dropping three low bits loses at most 7 from a channel, hence the limit of 8. Exact
        // comparison would fail here.
        if (c.spec.bits == 16) {  // 5 and 6-bit channels widen to within one step
          for (int shift : {0, 8, 16}) EXPECT_NEAR((got >> shift) & 0xFF, (want >> shift) & 0xFF, 8) << x << "," << y;
        } else {
          EXPECT_EQ(got, want) << x << "," << y;
        }
      }
    }
    // The loop masks alpha off, so it is checked here on its own.
    EXPECT_EQ(image->Pixel(1, 0) >> 24, c.expectedAlpha);
  }
}

TEST(ImagingTest, JpegMadeWithLibjpegTurboLoadsWithSizeAndColours) {
  // 16x8 blocks of flat colour survive JPEG almost exactly at quality 100 without subsampling.
  constexpr int kW = 48, kH = 16;
  const uint32_t colours[] = {0xFFC02010, 0xFF10C020, 0xFF2010C0, 0xFF808080, 0xFFFFFFFF, 0xFF000000};
  std::vector<uint32_t> argb(kW * kH);
  for (int y = 0; y < kH; ++y) {
    // Three columns of 16 pixels by two rows of 8 give six blocks: x = 20, y = 9 falls in block 3
    // + 1 = 4, the white one.
    for (int x = 0; x < kW; ++x) argb[y * kW + x] = colours[(y / 8) * 3 + x / 16];
  }
  std::string error;
  const auto image = Decode(test::MakeJpeg(kW, kH, argb), &error);
  ASSERT_TRUE(image) << error;
  ImageInfo info;
  image->GetImageInfo(&info);
  EXPECT_EQ(info.Width, static_cast<UINT>(kW));
  EXPECT_EQ(info.Height, static_cast<UINT>(kH));
  EXPECT_EQ(PixelFormatDepth(info.PixelFormat), 24u);
  for (int block = 0; block < 6; ++block) {
    // Samples the middle of each block, away from the edges between colours; block 4 is read at
    // (24, 12).
    const uint32_t got = image->Pixel((block % 3) * 16 + 8, (block / 3) * 8 + 4);
    EXPECT_EQ(got >> 24, 0xFFu);
    for (int shift : {0, 8, 16}) {
      EXPECT_NEAR((got >> shift) & 0xFF, (colours[block] >> shift) & 0xFF, 3) << "block " << block;
    }
  }
}

// Pictures a camera or an editor writes that libjpeg decodes whole, with or without a warning.
TEST(ImagingTest, WholeJpegPicturesLoadDespiteWarningsAndLargeOnesAreScaled) {
  // Builds a picture of four flat quarters, numbered left to right and then top to bottom. The
  // size is captured by value because the returned function is used after this call has ended.
  auto quarters = [](int w, int h) {
    return [w, h](int x, int y) -> uint32_t {
      static constexpr uint32_t kColours[4] = {0xC02010, 0x10C020, 0x2010C0, 0xE0E0E0};
      return kColours[(y >= h / 2) * 2 + (x >= w / 2)];
    };
  };
  // Decoded and source sizes are kept apart because a large picture may come back smaller than its
  // file says.
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;  // as decoded
    int sourceWidth, sourceHeight;
  };
  const Case cases[] = {
      {"stray bytes before a marker",
       test::WithJunkBeforeSecondMarker(test::MakeJpegByRows(1024, 768, quarters(1024, 768)), "\x12\x34\x56"), 1024,
       768, 1024, 768},
      {"a stray byte right after the start of image",
       test::WithJunkAfterStart(test::MakeJpegByRows(1024, 768, quarters(1024, 768)), "\x12"), 1024, 768, 1024, 768},
      {"Adobe RGB", test::MakeJpegByRows(64, 48, quarters(64, 48), true), 64, 48, 64, 48},
      {"8192x6144 at half size", test::MakeJpegByRows(8192, 6144, quarters(8192, 6144), false, 50), 4096, 3072, 8192,
       6144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto image = Decode(c.bytes, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width(), c.width);
    EXPECT_EQ(image->height(), c.height);
    // The colour function works in source coordinates, while the image is read in decoded ones.
    // For quarter 3 of the 8192x6144 picture the sample is (3072, 2304) in the 4096x3072 result,
    // and the wanted colour is taken at (4096, 3072) in the source.
    const auto expected = quarters(c.sourceWidth, c.sourceHeight);
    for (int q = 0; q < 4; ++q) {
      const int x = (q % 2) * c.width / 2 + c.width / 4;
      const int y = (q / 2) * c.height / 2 + c.height / 4;
      const uint32_t got = image->Pixel(x, y);
      const uint32_t want = expected((q % 2) * c.sourceWidth / 2, (q / 2) * c.sourceHeight / 2);
      EXPECT_EQ(got >> 24, 0xFFu);
      for (int shift : {0, 8, 16}) EXPECT_NEAR((got >> shift) & 0xFF, (want >> shift) & 0xFF, 4) << "quarter " << q;
    }
  }
}

TEST(ImagingTest, PngKeepsStraightAlphaAndReportsItsDepth) {
  const std::vector<uint32_t> argb = {0x80FF0000, 0x00000000, 0xFF00FF00, 0x400000FF};
  auto alpha = Decode(test::MakePng(2, 2, argb, true));
  ASSERT_TRUE(alpha);
  ImageInfo info;
  alpha->GetImageInfo(&info);
  EXPECT_EQ(info.PixelFormat, PixelFormat32bppARGB);
  EXPECT_EQ(PixelFormatDepth(info.PixelFormat), 32u);
  EXPECT_EQ(info.Flags & ImageFlagsHasAlpha, ImageFlagsHasAlpha);
  // Comparing the whole vector shows that colours are not multiplied by alpha: half-transparent
  // red must keep 0xFF in its red channel.
  EXPECT_EQ(alpha->argb(), argb);

  auto opaque = Decode(test::MakePng(2, 2, {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0}, false));
  ASSERT_TRUE(opaque);
  opaque->GetImageInfo(&info);
  EXPECT_EQ(info.PixelFormat, PixelFormat24bppRGB);
  EXPECT_EQ(info.Flags & ImageFlagsHasAlpha, 0u);
  // The file stores no alpha, yet the pixel must read as fully opaque.
  EXPECT_EQ(opaque->Pixel(1, 1), 0xFFA0B0C0u);
}

TEST(ImagingTest, MalformedAndTruncatedFilesFailCleanly) {
  const std::string png = test::MakePng(2, 2, {1, 2, 3, 4}, true);
  const std::string jpeg = test::MakeJpeg(16, 16, std::vector<uint32_t>(256, 0xFF336699));
  const std::string bmp = test::MakeBmp({3, 2, 24, 0, {}, {}}, Rgb);
  std::string huge = bmp;
  // The width is a little-endian field at offset 18, after the 14-byte file header and the 4-byte
  // header size.
  huge[18] = '\xFF', huge[19] = '\xFF', huge[20] = '\xFF', huge[21] = '\x7F';  // width 2^31-1
  // Compression 1 marks run-length data, which must be refused even though the rest of the header
  // is well formed.
  std::string rle = test::MakeBmp({4, 2, 8, 1, {}, {0, 0xFFFFFF}}, [](int, int) { return 0u; });
  std::string zeroMask = test::MakeBmp({3, 2, 16, 3, {0, 0x07E0, 0x001F}, {}}, [](int, int) { return 0u; });
  std::string headerSize = bmp;
  // Offset 14 holds the size of the info header, normally 40 in these files.
  headerSize[14] = 41;
  // The cuts fall at different stages: inside a signature, inside a header and inside the pixel
  // data. The bitmap is 78 bytes, 54 of header and two rows of 12, so losing one byte already
  // leaves the last row short.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"unknown", "GIF89a......"},
      {"PNG cut", png.substr(0, png.size() - 20)},
      {"PNG signature only", png.substr(0, 8)},
      {"JPEG cut", jpeg.substr(0, jpeg.size() / 2)},
      {"JPEG start only", jpeg.substr(0, 3)},
      {"BMP cut in the pixels", bmp.substr(0, bmp.size() - 1)},
      {"BMP cut in the header", bmp.substr(0, 30)},
      {"BMP huge", huge},
      {"BMP RLE", rle},
      {"BMP empty mask", zeroMask},
      {"BMP header size", headerSize},
  };
  // Every case must give both a null image and a message; Decode itself checks that the result
  // code is a failure as well.
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(Decode(bytes, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(ImagingTest, FilesAreReadFromDevicePaths) {
  ce::test::TempDir dir;
  ce::sim::Device device(ce::test::Options(dir));
  std::filesystem::create_directories(device.FileSystemRoot() / "Windows");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // process opens it.
  std::ofstream(device.FileSystemRoot() / "Windows" / "b.bmp", std::ios::binary)
      << test::MakeBmp({3, 2, 24, 0, {}, {}}, Rgb);
  device.NewProcess(u"p")->Run([] {
    ImagingFactory factory;
    std::unique_ptr<Image> image;
    // The path differs in case from the names on disk, so this also covers case-insensitive lookup
    // on the device.
    ASSERT_EQ(factory.CreateImageFromFile(u"\\windows\\B.BMP", &image), ce::S_OK) << factory.lastError();
    EXPECT_EQ(image->Pixel(0, 1), 0xFF123456u);
    EXPECT_EQ(factory.CreateImageFromFile(u"\\windows\\none.png", &image), ce::E_FAIL);
    // The pointer still held the first picture before the failed call, so a failure has to clear
    // it.
    EXPECT_FALSE(image);
    EXPECT_NE(factory.lastError().find("none.png"), std::string::npos);
  });
}

TEST(ImagingTest, ThumbnailsAverageAreasAndWeighColoursByAlpha) {
  // 4x2: left half red/blue opaque, right half one opaque white pixel beside three transparent black ones.
  const std::vector<uint32_t> argb = {0xFFFF0000, 0xFF0000FF, 0xFFFFFFFF, 0x00000000,
                                      0xFFFF0000, 0xFF0000FF, 0x00000000, 0x00000000};
  Image image(4, 2, PixelFormat32bppARGB, argb);
  std::unique_ptr<Image> thumb;
  ASSERT_EQ(image.GetThumbnail(2, 1, &thumb), ce::S_OK);
  // Each thumbnail pixel covers a 2x2 area. Two red and two blue pixels average to 127.5 per
  // channel, rounded up to 0x80.
  EXPECT_EQ(thumb->Pixel(0, 0), 0xFF800080u);
  // One opaque pixel in four gives alpha 255 / 4, rounded to 0x40. The colour is weighted by
  // alpha, so it stays white; a plain average would pull it down to 0x40 too.
  EXPECT_EQ(thumb->Pixel(1, 0), 0x40FFFFFFu) << "transparent pixels do not darken the colour";
  // A zero width is rejected as an invalid argument.
  EXPECT_EQ(image.GetThumbnail(0, 5, &thumb), ce::E_INVALIDARG);
}

}  // namespace
}  // namespace imaging
