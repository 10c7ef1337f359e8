// Fitting a picture into a box, and the BMP reader's header checks and row copy.
#include <gtest/gtest.h>

#include <cstring>

#include "ce/sim/device.h"
#include "media/pictarn/picture/bmp24_reader.h"
#include "media/pictarn/picture/picture_loader.h"
#include "media/pictarn/tests/bmp_test_support.h"
#include "platform/tests/test_device.h"

namespace pictarn {
namespace {

using test::MakeBmp24;
using test::PutLe32;

// Covers the steps of showing a BMP: the box fit, the header check and the decimating read. The
// header cases each spoil one good file in memory, while the read test goes through the simulated
// device's file system. Both use Pattern, whose colour depends on the position, so a wrongly
// chosen row or column shows up as a wrong pixel.
TEST(FitSizeInBox, ShrinksOnlyKeepingTheAspect) {
  struct Case {
    int16_t w, h;
    int32_t boxW, boxH;
    int16_t outW, outH;
  };
  // Width is fitted first, then height: 2048x1536 becomes 480x360, and as 360 exceeds 272 the
  // width becomes 480 * 272 / 360 = 362.67, cut to 362.
  const Case cases[] = {
      {300, 200, 480, 272, 300, 200},    // smaller than the box: kept
      {1000, 100, 480, 272, 480, 48},    // too wide
      {2048, 1536, 480, 272, 362, 272},  // too wide, then still too high
      {100, 1000, 480, 272, 27, 272},    // too high
      {480, 272, 480, 272, 480, 272},
  };
  for (const Case& c : cases) {
    // FitSizeInBox overwrites both sizes, so it works on copies and the messages below can show
    // the input.
    int16_t w = c.w;
    int16_t h = c.h;
    ce::RECT rect{};
    FitSizeInBox(&w, &h, c.boxW, c.boxH, &rect);
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
    EXPECT_EQ(rect.right, c.outW);
    EXPECT_EQ(rect.bottom, c.outH);
  }
}

// Gives 0xRRGGBB with red from x, green from y and a fixed blue. Pattern(200, 100) has red 1400 &
// 0xFF = 0x78 and green 300 & 0xFF = 0x2C, so it is 0x782C40.
uint32_t Pattern(int x, int y) { return static_cast<uint32_t>((x * 7) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | 0x40; }

TEST(Bmp24Header, DeclinesWhatTheReaderMustNotTrust) {
  const std::vector<uint8_t> good = MakeBmp24(600, 400, Pattern);
  // Without this check the cases below could all be declined for a reason they share.
  ASSERT_TRUE(ParseBmp24Header(good.data(), good.size()).has_value());
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    uint64_t size;  // 0: the file's own
  };
  const Case cases[] = {
      {"not BM", [](auto& b) { b[0] = 'X'; }, 0},
      {"header size 12", [](auto& b) { PutLe32(b, 14, 12); }, 0},
      {"32 bits per pixel", [](auto& b) { b[28] = 32; }, 0},
      {"compressed", [](auto& b) { PutLe32(b, 30, 1); }, 0},
      {"top-down (negative height)", [](auto& b) { PutLe32(b, 22, static_cast<uint32_t>(-400)); }, 0},
      {"zero width", [](auto& b) { PutLe32(b, 18, 0); }, 0},
      {"400x300 is small: the factory reads it", [](auto& b) { PutLe32(b, 18, 400), PutLe32(b, 22, 300); }, 0},
      {"rows beyond the end of the file", [](auto&) {}, 54 + 1800 * 399},
      {"huge sides whose product overflows 32 bits",
       [](auto& b) { PutLe32(b, 18, 0x7FFFFFFF), PutLe32(b, 22, 0x7FFFFFFF); }, 0},
      {"pixel offset past the end", [](auto& b) { PutLe32(b, 10, 0xFFFFFF00u); }, 0},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the changes from adding up.
    std::vector<uint8_t> bytes = good;
    c.change(bytes);
    // The file size is passed apart from the bytes, so a short file needs no short buffer: 54 +
    // 1800 * 399 is one 1800-byte row less than 400 rows need.
    EXPECT_FALSE(ParseBmp24Header(bytes.data(), c.size != 0 ? c.size : bytes.size()).has_value()) << c.what;
  }
}

class Bmp24ReadTest : public ::testing::Test {
 protected:
  Bmp24ReadTest() : device_(ce::test::Options(dir_)), process_(device_.NewProcess(u"album")) {}
  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> process_;
};

TEST_F(Bmp24ReadTest, LargePictureIsReadDecimatedAndSmallOneIsDeclined) {
  // 600x400 with 10 spare bytes before the pixels: the header's offset is honoured.
  test::WriteHostFile(device_.FileSystemRoot() / "MyFlashDisk/large.bmp", MakeBmp24(600, 400, Pattern, 10));
  test::WriteHostFile(device_.FileSystemRoot() / "MyFlashDisk/small.bmp", MakeBmp24(400, 300, Pattern));
  process_->Run([] {
    // A valid but small picture and a missing file give the same nullptr.
    EXPECT_EQ(ReadBmp24(u"\\MyFlashDisk\\small.bmp", 480, 272), nullptr);
    EXPECT_EQ(ReadBmp24(u"\\MyFlashDisk\\missing.bmp", 480, 272), nullptr);
    const ce::HBITMAP dib = ReadBmp24(u"\\MyFlashDisk\\large.bmp", 480, 272);
    ASSERT_NE(dib, nullptr);
    ce::BITMAP bm{};
    ASSERT_NE(ce::GetObject(dib, sizeof bm, &bm), 0);
    EXPECT_EQ(bm.bmWidth, 408);  // 600x400 into 480x272: height decides, 272 / 400 x 600
    EXPECT_EQ(bm.bmHeight, 272);
    const auto* bits = static_cast<const uint8_t*>(bm.bmBits);
    for (int y : {0, 100, 271}) {
      for (int x : {0, 200, 407}) {
        // For y = 100 this is memory row 171, which comes from file row 171 * 400 / 272 = 251,
        // that is row 148 from the top. Counting from the top would have picked 147.
        const uint8_t* p = bits + static_cast<size_t>(271 - y) * bm.bmWidthBytes + static_cast<size_t>(x) * 3;
        // Rows are chosen in the file's bottom-up order.
        const uint32_t expected = Pattern(x * 600 / 408, 399 - (271 - y) * 400 / 272);
        EXPECT_EQ(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0], expected) << x << "," << y;
      }
    }
    ce::DeleteObject(dib);
  });
}

}  // namespace
}  // namespace pictarn
