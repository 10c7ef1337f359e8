// Skin images: frame cutting, regions, BMP checks and JPEG through the decoder plug-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "ce/gdi.h"
#include "media/kinolet/skin/skin_image.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "plugins/ks_jpeg_dec.h"

namespace kinolet {
namespace {

using test::PlayerDevice;

// Builds picture files in memory and checks how CSkinImage loads them: frame cutting, reloading,
// key-colour regions, rejected files, longer headers and JPEG. Le appends the low n bytes of a
// value, lowest first, and Bmp::Bytes uses it to lay out headers, table and pixels. The fixture's
// Put writes such bytes to the device's skin folder and Path gives the same file's device name,
// which the tests load inside dev_.Run. The JPEG comparison makes its files with cjpeg and takes
// its reference from djpeg through ReadPnm and ExpectedBgr; the decoder plug-in has to be
// installed on the device before the load.
void Le(std::string& s, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

// Describes one bitmap file; the defaults give a 4 x 2 black 24-bit picture. Tests copy a
// description and change single fields, so that a file differs from a good one in just the point
// under test. Nothing here checks that the fields agree, which is what lets damaged files be
// built.
struct Bmp {
  int32_t width = 4;
  int32_t height = 2;
  uint16_t bits = 24;
  uint32_t compression = 0;
  uint32_t colours = 0;                                                   // biClrUsed
  std::vector<uint32_t> table;                                            // palette entries or masks, as stored
  std::function<uint32_t(int, int)> pixel = [](int, int) { return 0u; };  // file row i (bottom-up), column x
  std::string Bytes() const {
    // Whole bytes per pixel: 24 bits give 3. For 1 bit the result is 0, so that file has headers
    // and no pixel data.
    const uint32_t bpp = bits / 8;
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes, stored as 16.
    const uint32_t row = (static_cast<uint32_t>(width) * bpp + 3) / 4 * 4;
    std::string pixels;
    // A negative height marks a top-down bitmap but still has that many rows.
    for (int i = 0; i < std::abs(height); ++i) {
      std::string r;
      for (int x = 0; x < width; ++x) Le(r, pixel(i, x), static_cast<int>(bpp));
      r.resize(row, '\0');
      pixels += r;
    }
    std::string s = "BM";
    // 54 is the 14-byte file header plus the 40-byte info header; table entries take 4 bytes
    // apiece and come before the pixels.
    const uint32_t offset = 54 + static_cast<uint32_t>(table.size()) * 4;
    Le(s, offset + static_cast<uint32_t>(pixels.size()), 4);
    Le(s, 0, 4);
    Le(s, offset, 4);
    Le(s, 40, 4);
    Le(s, static_cast<uint32_t>(width), 4);
    // The cast keeps the bit pattern, so a negative height is stored in two's complement.
    Le(s, static_cast<uint32_t>(height), 4);
    Le(s, 1, 2);
    Le(s, bits, 2);
    Le(s, compression, 4);
    Le(s, static_cast<uint32_t>(pixels.size()), 4);
    Le(s, 2835, 4);
    Le(s, 2835, 4);
    Le(s, colours, 4);
    Le(s, 0, 4);
    for (uint32_t t : table) Le(s, t, 4);
    return s + pixels;
  }
};

// BGR as the file stores 24-bit pixels.
uint32_t Bgr(uint8_t r, uint8_t g, uint8_t b) { return b | (g << 8) | (static_cast<uint32_t>(r) << 16); }

class SkinImageTest : public ::testing::Test {
 protected:
  void Put(const std::string& name, const std::string& bytes) {
    dev_.Write("ShellDisk/VideoPlayer/Skin/" + name, bytes);
  }
  // Static, so that the lambdas without captures that are passed to Run can call it.
  static std::u16string Path(const std::string& name) { return u"\\ShellDisk\\VideoPlayer\\Skin\\" + test::Wide(name); }
  PlayerDevice dev_;
};

TEST_F(SkinImageTest, FramesAreCutLeftToRight) {
  Bmp strip;
  strip.width = 200;
  strip.height = 3;
  // Colour encodes the column: red = x.
  strip.pixel = [](int, int x) { return Bgr(static_cast<uint8_t>(x), 0, 0); };
  Put("strip.bmp", strip.Bytes());
  Bmp wide = strip;
  // 340 columns do not fit in a byte, so here red holds the frame number, x / 17, instead of the
  // column.
  wide.width = 20 * 17;
  wide.pixel = [](int, int x) { return Bgr(static_cast<uint8_t>(x / 17), 0, 0); };
  Put("wide.bmp", wide.Bytes());
  dev_.Run([] {
    struct Case {
      int32_t frameWidth;
      int32_t count;
      int32_t frames;
      int32_t width;
    };
    // A frame width of -1 or 0 is worked out from the count: 200 / 4 = 50, and 200 / 3 = 66 with
    // two columns left over. A positive width overrides the count: 48 fits four times into 200,
    // though the count says 1.
    for (const Case c : {Case{-1, 4, 4, 50}, Case{48, 1, 4, 48}, Case{-1, 1, 1, 200}, Case{0, 3, 3, 66}}) {
      SCOPED_TRACE(c.frameWidth * 100 + c.count);
      CSkinImage image;
      ASSERT_TRUE(image.Load(Path("strip.bmp").c_str(), c.frameWidth, c.count));
      EXPECT_EQ(image.GetFrameCount(), c.frames);
      EXPECT_EQ(image.GetFrameWidth(), c.width);
      EXPECT_EQ(image.GetHeight(), 3);
      for (int32_t j = 0; j < c.frames; ++j) {
        ASSERT_TRUE(image.GetFrameBitmap(j));
        const ce::HDC dc = ce::CreateCompatibleDC(ce::HDC{});
        const ce::HGDIOBJ old = ce::SelectObject(dc, image.GetFrameBitmap(j));
        // Red names the source column, so a frame cut at the wrong place shows: in frame 1 of
        // width 50, column 1 must hold 51 and the last column 99.
        EXPECT_EQ(ce::GetPixel(dc, 1, 0), ce::RGB(static_cast<uint8_t>(j * c.width + 1), 0, 0));
        EXPECT_EQ(ce::GetPixel(dc, c.width - 1, 2), ce::RGB(static_cast<uint8_t>(j * c.width + c.width - 1), 0, 0));
        // The image's bitmap has to leave the DC first, since GDI does not delete a bitmap while
        // it is selected.
        ce::SelectObject(dc, old);
        ce::DeleteDC(dc);
      }
      // Indexes outside the loaded frames give a null handle: one past the end, 16 (the frame
      // limit) and a negative one.
      EXPECT_FALSE(image.GetFrameBitmap(c.frames));
      EXPECT_FALSE(image.GetFrameBitmap(16));
      EXPECT_FALSE(image.GetFrameBitmap(-1));
    }
    CSkinImage many;
    ASSERT_TRUE(many.Load(Path("wide.bmp").c_str(), 17, 1));  // 20 frames: the first 16 are kept
    EXPECT_EQ(many.GetFrameCount(), 16);
    // Pixels are stored blue, green, red, so byte 2 is the red of the first pixel.
    EXPECT_EQ(many.FramePixels(15)[2], 15);
  });
}

TEST_F(SkinImageTest, SamePathLoadsOnceAndOtherExtensionsChangeNothing) {
  Bmp a;
  a.pixel = [](int, int) { return Bgr(1, 2, 3); };
  Put("a.BMP", a.Bytes());
  dev_.Run([&] {
    CSkinImage image;
    ASSERT_TRUE(image.Load(Path("a.BMP").c_str(), -1, 1));
    EXPECT_EQ(image.GetPath(), Path("a.BMP"));
  });
  Bmp b;
  b.pixel = [](int, int) { return Bgr(9, 9, 9); };
  dev_.Run([&] {
    CSkinImage image;
    ASSERT_TRUE(image.Load(Path("a.BMP").c_str(), -1, 1));
    // The file changes under the same name, so the pixels tell whether the next Load read it
    // again. Byte 0 is blue: 3 from the first picture, 9 from the second.
    Put("a.BMP", b.Bytes());
    ASSERT_TRUE(image.Load(Path("a.BMP").c_str(), -1, 1));  // same path, upper-case extension: not reloaded
    EXPECT_EQ(image.FramePixels(0)[0], 3);
    // The device finds the same file under either case, but the comparison with the loaded path is
    // case-sensitive, so this counts as a new path.
    ASSERT_TRUE(image.Load(Path("a.bmp").c_str(), -1, 1));  // lower case: loaded again
    EXPECT_EQ(image.FramePixels(0)[0], 9);
    EXPECT_TRUE(image.Load(Path("a.png").c_str(), -1, 1));  // not a kind it loads: frames stay
    EXPECT_TRUE(image.GetFrameBitmap(0));
    EXPECT_EQ(image.FramePixels(0)[0], 9);
  });
}

TEST_F(SkinImageTest, RegionsFollowTheKeyColour) {
  const uint32_t key = Bgr(255, 0, 255);
  Bmp holes;
  holes.width = 5;
  holes.height = 2;
  // Top row (file row 1): key, solid, key, solid, solid. Bottom row: all key.
  holes.pixel = [&](int i, int x) { return i == 1 && (x == 1 || x >= 3) ? Bgr(10, 20, 30) : key; };
  Put("holes.bmp", holes.Bytes());
  Bmp solid = holes;
  solid.pixel = [](int, int) { return Bgr(1, 1, 1); };
  Put("solid.bmp", solid.Bytes());
  Bmp keyed = holes;
  keyed.pixel = [&](int, int) { return key; };
  Put("keyed.bmp", keyed.Bytes());
  // 8-bit: palette entry 1 is magenta; 16-bit 5-6-5 magenta is F81F.
  Bmp pal;
  pal.bits = 8;
  pal.width = 4;
  pal.colours = 2;
  // Two entries, as many as biClrUsed says; the pixels hold indexes into this table.
  pal.table = {0x000000u, 0xFF00FFu};
  pal.pixel = [](int, int x) { return x == 0 ? 0u : 1u; };
  Put("pal.bmp", pal.Bytes());
  Bmp rgb565;
  rgb565.bits = 16;
  // Compression 3 means bit fields: three masks for red, green and blue follow the info header in
  // place of a palette.
  rgb565.compression = 3;
  rgb565.table = {0xF800, 0x07E0, 0x001F};
  rgb565.pixel = [](int, int x) { return x < 2 ? 0xF81Fu : 0x07E0u; };
  Put("565.bmp", rgb565.Bytes());
  dev_.Run([&] {
    struct Case {
      const char* file;
      // The runs of pixels that are not the key colour, one rectangle per run and row, with
      // exclusive right and bottom edges.
      std::vector<ce::RECT> rects;
    };
    const Case cases[] = {
        {"holes.bmp", {{1, 0, 2, 1}, {3, 0, 5, 1}}}, {"solid.bmp", {{0, 0, 5, 1}, {0, 1, 5, 2}}}, {"keyed.bmp", {}},
        {"pal.bmp", {{0, 0, 1, 1}, {0, 1, 1, 2}}},   {"565.bmp", {{2, 0, 4, 1}, {2, 1, 4, 2}}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.file);
      CSkinImage image;
      ASSERT_TRUE(image.Load(Path(c.file).c_str(), -1, 1));
      // 16-bit F81F has full red and blue and no green, so it has to expand to exactly FF00FF to
      // match the key.
      const ce::HRGN region = image.CreateRegion(0xFF00FF);
      // A picture that is all key colour gives a null region, not an empty one.
      if (c.rects.empty()) {
        EXPECT_FALSE(region);
        continue;
      }
      ASSERT_TRUE(region);
      for (const ce::RECT& r : c.rects) {
        for (int x = r.left; x < r.right; ++x) EXPECT_TRUE(ce::PtInRegion(region, x, r.top)) << x << "," << r.top;
      }
      // The loop above finds missing pixels; this count finds extra ones. For holes.bmp 1 + 2 = 3
      // of the 10 pixels must be inside.
      int inside = 0;
      for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetFrameWidth(); ++x) inside += ce::PtInRegion(region, x, y) ? 1 : 0;
      }
      int expected = 0;
      // The widths alone give the area, as the rectangles are one row high.
      for (const ce::RECT& r : c.rects) expected += r.right - r.left;
      EXPECT_EQ(inside, expected);
      // The region belongs to the caller.
      ce::DeleteObject(region);
    }
    CSkinImage freed;
    ASSERT_TRUE(freed.Load(Path("solid.bmp").c_str(), -1, 1));
    // The region is computed from the pixel buffers, so it can't be built once they are freed; the
    // frame bitmaps stay usable.
    freed.FreeFrameBuffers();
    EXPECT_FALSE(freed.CreateRegion(0xFF00FF));
    EXPECT_TRUE(freed.GetFrameBitmap(0));
  });
}

TEST_F(SkinImageTest, DamagedOrUnsupportedBitmapsFailTheLoad) {
  Bmp good;
  // 78 bytes: 54 of headers and two rows of 12. The cuts below are measured against this.
  const std::string base = good.Bytes();
  std::vector<std::pair<std::string, std::string>> bad;
  // 40 bytes end inside the 54 bytes of headers.
  bad.emplace_back("short header", base.substr(0, 40));
  // The last row now ends 4 bytes past the end of the file.
  bad.emplace_back("rows outside the file", base.substr(0, base.size() - 4));
  Bmp oneBit = good;
  oneBit.bits = 1;
  bad.emplace_back("1 bit", oneBit.Bytes());
  Bmp rle = good;
  rle.bits = 8;
  // Compression 1 is run-length coding for 8-bit pixels. The table is complete, so the compression
  // is what is refused.
  rle.compression = 1;
  rle.table = {0, 0};
  rle.colours = 2;
  bad.emplace_back("compressed", rle.Bytes());
  Bmp topDown = good;
  topDown.height = -2;
  bad.emplace_back("top-down", topDown.Bytes());
  Bmp tooMany = good;
  tooMany.bits = 8;
  // An 8-bit index can reach 256 entries at most.
  tooMany.colours = 257;
  bad.emplace_back("257 colours", tooMany.Bytes());
  Bmp tableOut = good;
  tableOut.bits = 8;
  tableOut.colours = 200;  // table claimed, not present
  // 200 entries would take 800 bytes, more than the file holds.
  bad.emplace_back("table outside the file", tableOut.Bytes().substr(0, 100));
  Bmp narrow = good;
  // Three columns cut into four frames give a width of 3 / 4 = 0; the load below passes 4 as the
  // count for this file.
  narrow.width = 3;
  bad.emplace_back("frames of no width", narrow.Bytes());
  std::string offset = base;
  // Bytes 10 and 11 are the low half of the pixel offset, which becomes 0xFFF0 = 65520, far past
  // the 78 bytes.
  offset[10] = static_cast<char>(0xF0);
  offset[11] = static_cast<char>(0xFF);
  bad.emplace_back("pixel offset outside", offset);
  for (size_t i = 0; i < bad.size(); ++i) Put("bad" + std::to_string(i) + ".bmp", bad[i].second);
  dev_.Run([&] {
    for (size_t i = 0; i < bad.size(); ++i) {
      SCOPED_TRACE(bad[i].first);
      CSkinImage image;
      const int32_t count = bad[i].first == "frames of no width" ? 4 : 1;
      EXPECT_FALSE(image.Load(Path("bad" + std::to_string(i) + ".bmp").c_str(), -1, count));
      EXPECT_FALSE(image.GetFrameBitmap(0));
    }
  });
}

TEST_F(SkinImageTest, ALargerInfoHeaderLoadsWithAPlainHeaderStored) {
  Bmp a;
  a.pixel = [](int, int x) { return Bgr(static_cast<uint8_t>(x * 50), 0, 0); };
  std::string bytes = a.Bytes();
  // A 124-byte (V5) info header: the extra 84 bytes sit before the pixels.
  bytes[14] = 124;
  bytes.insert(54, std::string(84, '\0'));
  // The offset grows from 54 to 138, which still fits in its lowest byte. The cast to uint8_t
  // keeps the sum unsigned.
  bytes[10] = static_cast<char>(static_cast<uint8_t>(bytes[10]) + 84);
  Put("v5.bmp", bytes);
  dev_.Run([] {
    CSkinImage image;
    ASSERT_TRUE(image.Load(Path("v5.bmp").c_str(), -1, 1));
    const ce::HDC dc = ce::CreateCompatibleDC(ce::HDC{});
    const ce::HGDIOBJ old = ce::SelectObject(dc, image.GetFrameBitmap(0));
    // Column 3 has red 3 * 50 = 150; taking pixels from the extra header bytes would give other
    // colours.
    EXPECT_EQ(ce::GetPixel(dc, 3, 1), ce::RGB(150, 0, 0));
    ce::SelectObject(dc, old);
    ce::DeleteDC(dc);
  });
}

// ---- JPEG through the plug-in, against djpeg ----

struct Pnm {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> data;
};

// Reads the binary PNM files djpeg writes: P6 has three channels, and another magic number is
// taken as one grey channel. The samples are read as single bytes.
Pnm ReadPnm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Pnm p;
  std::string magic;
  int maxval = 0;
  in >> magic >> p.width >> p.height >> maxval;
  // Exactly one whitespace byte separates the header from the samples; skipping more could swallow
  // a sample.
  in.get();
  p.channels = magic == "P6" ? 3 : 1;
  p.data.resize(static_cast<size_t>(p.width * p.height * p.channels));
  in.read(reinterpret_cast<char*>(p.data.data()), static_cast<std::streamsize>(p.data.size()));
  return p;
}

// Rounds halves away from zero; the cast alone would cut towards zero.
int Round(double v) { return static_cast<int>(v < 0 ? v - 0.5 : v + 0.5); }
int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The stand-in's planes converted with the image's integer tables, from djpeg's RGB.
void ExpectedBgr(uint8_t r, uint8_t g, uint8_t b, int out[3]) {
  // RGB first becomes full-range luma and chroma, as JPEG files store them.
  const int y = Clamp255(Round(0.299 * r + 0.587 * g + 0.114 * b));
  const int u = Clamp255(Round(-0.168736 * r - 0.331264 * g + 0.5 * b + 128));
  const int v = Clamp255(Round(0.5 * r - 0.418688 * g - 0.081312 * b + 128));
  // The way back uses video-range factors, so the result differs from djpeg's RGB on purpose: grey
  // 128 gives (128 - 16) * 1.164 = 130.4, cut to 130. The terms are cut to integers one by one,
  // because the tables hold integers.
  const int l = static_cast<int>((y - 16) * 1.164);
  out[0] = Clamp255(l + static_cast<int>((u - 128) * 2.017));
  out[1] = Clamp255(l - static_cast<int>((u - 128) * 0.382) - static_cast<int>((v - 128) * 0.813));
  out[2] = Clamp255(l + static_cast<int>((v - 128) * 1.596));
}

TEST_F(SkinImageTest, JpegThroughThePluginMatchesDjpegWithinTheTablesRounding) {
  if (std::system("cjpeg -version > /dev/null 2>&1 < /dev/null; djpeg -version > /dev/null 2>&1 < /dev/null") != 0) {
    GTEST_SKIP() << "cjpeg/djpeg (libjpeg-turbo-progs) missing";
  }
  // A 37 x 21 picture of soft colours (width not a multiple of 4).
  const int w = 37;
  const int h = 21;
  const std::filesystem::path work = dev_.Host("work");
  std::filesystem::create_directories(work);
  {
    std::ofstream ppm(work / "in.ppm", std::ios::binary);
    ppm << "P6\n" << w << " " << h << "\n255\n";
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Red stays within 60 to 168, green within 70 to 170 and blue within 78 to 170. The slow
        // slopes lose little when chroma is subsampled.
        const char px[3] = {static_cast<char>(60 + x * 3), static_cast<char>(70 + y * 5),
                            static_cast<char>(150 - x * 2 + y)};
        ppm.write(px, 3);
      }
    }
  }
  struct Case {
    const char* name;
    const char* options;
  };
  const Case cases[] = {{"s444", "-sample 1x1"},
                        {"s422", "-sample 2x1"},
                        {"s440", "-sample 1x2"},
                        {"s420", "-sample 2x2"},
                        {"grey", "-grayscale"}};
  for (const Case& c : cases) {
    const std::string jpg = (work / (std::string(c.name) + ".jpg")).string();
    // -nosmooth makes djpeg repeat chroma samples instead of interpolating between them, which
    // fixes how the subsampled references look.
    const std::string cmd = "cjpeg -quality 95 " + std::string(c.options) + " -outfile " + jpg + " " +
                            (work / "in.ppm").string() + " && djpeg -nosmooth -pnm -outfile " +
                            (work / (std::string(c.name) + ".pnm")).string() + " " + jpg;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  ASSERT_TRUE(
      ce::sim::InstallModule(dev_.device(), u"\\ShellDisk\\VideoPlayer\\ksJpegDec.dll", ksjpeg::KsJpegDecModule()));
  dev_.Run([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const Pnm ref = ReadPnm((work / (std::string(c.name) + ".pnm")).string());
      ASSERT_EQ(ref.width, w);
      CSkinImage image;
      ASSERT_TRUE(image.Load((u"\\work\\" + test::Wide(c.name) + u".jpg").c_str(), -1, 1));
      ASSERT_EQ(image.GetFrameWidth(), w);
      ASSERT_EQ(image.GetHeight(), h);
      const std::vector<uint8_t>& px = image.FramePixels(0);
      // 37 * 3 = 111 bytes, padded to 112.
      const size_t row = (static_cast<size_t>(w) * 3 + 3) / 4 * 4;
      int worst = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          // PNM rows run from the top, and so do those of FramePixels, as both are indexed with
          // the same y.
          const uint8_t* rgb = &ref.data[static_cast<size_t>((y * w + x) * ref.channels)];
          int expected[3];
          if (ref.channels == 3)
            ExpectedBgr(rgb[0], rgb[1], rgb[2], expected);
          else
            ExpectedBgr(rgb[0], rgb[0], rgb[0], expected);
          for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(px[y * row + x * 3 + k] - expected[k]));
        }
      }
      EXPECT_LE(worst, 4);
    }
    // Frames of a JPEG keep their columns: frame 1 of a 2-frame cut starts at column 18.
    CSkinImage halves;
    ASSERT_TRUE(halves.Load(u"\\work\\s444.jpg", -1, 2));
    EXPECT_EQ(halves.GetFrameWidth(), 18);
    CSkinImage whole;
    ASSERT_TRUE(whole.Load(u"\\work\\s444.jpg", -1, 1));
    // Rows are 112 bytes in the whole picture and 56 in the half, so they are compared one at a
    // time. The 54 bytes compared leave out the padding, and column 36 belongs to neither half.
    const size_t wholeRow = (37 * 3 + 3) / 4 * 4;
    const size_t halfRow = (18 * 3 + 3) / 4 * 4;
    for (int y = 0; y < h; ++y) {
      EXPECT_EQ(0,
                std::memcmp(&halves.FramePixels(1)[y * halfRow], &whole.FramePixels(0)[y * wholeRow + 18 * 3], 18 * 3));
    }
  });
}

TEST_F(SkinImageTest, JpegNeedsThePluginButBitmapsDoNot) {
  Bmp a;
  Put("a.bmp", a.Bytes());
  Put("a.jpg", "not a jpeg");
  dev_.Run([] {
    CSkinImage image;
    // The plug-in is not installed yet. The failure must not keep the same object from loading a
    // bitmap next.
    EXPECT_FALSE(image.Load(Path("a.jpg").c_str(), -1, 1));
    EXPECT_TRUE(image.Load(Path("a.bmp").c_str(), -1, 1));
  });
  ASSERT_TRUE(ce::sim::InstallModule(dev_.device(), u"\\ShellDisk\\VideoPlayer\\Filters\\ksJpegDec.dll",
                                     ksjpeg::KsJpegDecModule()));
  dev_.Run([&] {
    CSkinImage image;
    EXPECT_FALSE(image.Load(Path("a.jpg").c_str(), -1, 1));  // found in Filters, but the file is damaged
    // Shows that the decoder itself is available, so the failure above comes from the file.
    EXPECT_TRUE(image.LoadJpegDecoder());
  });
}

}  // namespace
}  // namespace kinolet
