// Pictures with alpha made here as 2x2 PNG files, loaded into a list and drawn on a known
// background: blended with per-pixel and constant alpha, and copied opaque.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app_shell/pngkit/png_bitmap.h"
#include "app_shell/pngkit/png_list.h"
#include "ce/gdi.h"
#include "ce/sim/device.h"
#include "ce/sim/screen.h"

namespace {

// Straight-alpha pixels: half-transparent red, fully transparent, opaque green, quarter white.
const std::vector<uint32_t> kPicture = {0x80FF0000, 0x00123456, 0xFF00FF00, 0x40FFFFFF};
// The first byte is opaque alpha and the colour is in the low 24 bits, so 0xFF0000FF is blue.
// Canvas::Rgb strips the top byte, which is why the checks compare against 0x0000FF.
constexpr uint32_t kBlue = 0xFF0000FF;

// A 32-bit canvas filled with one colour, selected into a memory DC.
struct Canvas {
  Canvas(int w, int h, uint32_t fill) : width(w) {
    ce::BITMAPINFO info{};
    // The negative height makes the bitmap top-down, so row 0 of bits is the top row and Rgb can
    // index with y * width + x. At 32 bits a pixel, rows need no padding.
    info.bmiHeader = {sizeof(ce::BITMAPINFOHEADER), w, -h, 1, 32, ce::BI_RGB, 0, 0, 0, 0, 0};
    bitmap = ce::CreateDIBSection(nullptr, &info, ce::DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    for (int i = 0; i < w * h; ++i) bits[i] = fill;
    dc.Attach(ce::CreateCompatibleDC(nullptr));
    // The DC's former bitmap is kept because the destructor must select it back: a bitmap cannot
    // be deleted while it is selected into a DC.
    old = ce::SelectObject(dc, bitmap);
  }
  ~Canvas() {
    ce::SelectObject(dc, old);
    // Detach takes the handle out of the CDC wrapper first, so the wrapper's own destructor does
    // not delete the same DC again.
    ce::DeleteDC(dc.Detach());
    ce::DeleteObject(bitmap);
  }
  // Drops the top byte, so only the three colour channels take part in the comparisons.
  uint32_t Rgb(int x, int y) const { return bits[y * width + x] & 0xFFFFFF; }
  int width;
  uint32_t* bits = nullptr;
  ce::HBITMAP bitmap;
  mfc::CDC dc;
  ce::HGDIOBJ old;
};

// Win32 blending: the source scaled by the constant alpha, then source-over.
uint32_t Blend(uint32_t straight, uint8_t constant, uint32_t dst) {
  // Both alphas multiply. For half-transparent red (0x80) with constant 128 over blue, a is about
  // 0.252, which gives red 64 and blue 191, or 0x4000BF. The 0.5 added below rounds to the nearest
  // value.
  const double a = ((straight >> 24) & 0xFF) / 255.0 * constant / 255.0;
  uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    const double s = ((straight >> shift) & 0xFF) / 255.0, d = ((dst >> shift) & 0xFF) / 255.0;
    out |= static_cast<uint32_t>((s * a + d * (1 - a)) * 255.0 + 0.5) << shift;
  }
  return out;
}

// Allows each channel to differ by one, since drawing in whole numbers may round differently from
// the floating-point sums in Blend.
bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) return false;
  }
  return true;
}

// Gives each test its own simulated device, whose file system holds the 2x2 picture as
// \pics\two.png, and a process on that device in which the drawing calls run.
class PngListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep the directories of tests running in parallel apart.
    root_ = std::filesystem::temp_directory_path() / ("pngkit_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    ce::sim::DeviceOptions opt;
    opt.root = root_;
    opt.clock = ce::sim::ClockMode::Virtual;
    device_ = std::make_unique<ce::sim::Device>(opt);
    std::filesystem::create_directories(device_->FileSystemRoot() / "pics");
    std::string error;
    ASSERT_TRUE(
        ce::sim::WritePng(device_->FileSystemRoot() / "pics" / "two.png", ce::sim::Image{2, 2, kPicture}, &error))
        << error;
    process_ = device_->NewProcess(u"pngtest");
  }
  // The process ends before its device is destroyed, and the directory goes last because the
  // device's files live in it.
  void TearDown() override {
    process_->Terminate(0);
    device_.reset();
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<ce::sim::Process> process_;
};

TEST_F(PngListTest, DrawsBlendedWithBothAlphasAndOpaqueWithPremultipliedColours) {
  process_->Run([&] {
    CPngList list;
    ASSERT_EQ(list.Add(u"\\pics\\two.png"), 0);
    const ce::RECT all{0, 0, 2, 2};
    // Constant 255 leaves only the picture's own alpha at work; 128 checks that the two are
    // combined. A fresh canvas each time keeps the first result out of the second.
    for (const uint8_t constant : {uint8_t{255}, uint8_t{128}}) {
      Canvas canvas(2, 2, kBlue);
      list.Draw(&canvas.dc, 0, true, constant, &all, &all);
      for (int i = 0; i < 4; ++i) {
        // Pixels run row by row, so index 2 is x 0, y 1.
        EXPECT_TRUE(Near(canvas.Rgb(i % 2, i / 2), Blend(kPicture[static_cast<size_t>(i)], constant, kBlue)))
            << "pixel " << i << " alpha " << int{constant} << ": " << std::hex << canvas.Rgb(i % 2, i / 2);
      }
    }
    // Opaque: the bitmap's premultiplied colours replace the background, alpha or not.
    Canvas canvas(2, 2, kBlue);
    list.Draw(&canvas.dc, 0, false, 255, &all, &all);
    // Half-transparent red is stored as 0xFF * 0x80 / 0xFF = 0x80 in its red channel, the
    // transparent pixel as black whatever its colour was, and quarter white as 0x40 in each
    // channel.
    EXPECT_TRUE(Near(canvas.Rgb(0, 0), 0x800000));
    EXPECT_EQ(canvas.Rgb(1, 0), 0x000000u);
    EXPECT_EQ(canvas.Rgb(0, 1), 0x00FF00u);
    EXPECT_TRUE(Near(canvas.Rgb(1, 1), 0x404040));
  });
}

TEST_F(PngListTest, OpaqueDrawCopiesTheDestinationSizeFromTheSourceOrigin) {
  process_->Run([&] {
    CPngList list;
    ASSERT_EQ(list.Add(u"\\pics\\two.png"), 0);
    Canvas canvas(3, 3, kBlue);
    const ce::RECT dst{1, 1, 3, 3}, src{1, 1, 2, 2};  // a 1x1 source into a 2x2 destination
    // The copy asks for 2x2 pixels from (1,1), but the picture has only the one pixel there. It
    // lands on canvas (1,1); nothing is stretched to fill the rest.
    list.Draw(&canvas.dc, 0, false, 255, &dst, &src);
    EXPECT_TRUE(Near(canvas.Rgb(1, 1), 0x404040));  // picture pixel (1,1)
    EXPECT_EQ(canvas.Rgb(2, 2), 0x0000FFu);         // beyond the picture: clipped, untouched
    EXPECT_EQ(canvas.Rgb(0, 0), 0x0000FFu);
  });
}

TEST_F(PngListTest, MissingFilesKeepIndexesContiguousAndIndexMinusOneDrawsNothing) {
  process_->Run([&] {
    CPngList list;
    EXPECT_EQ(list.Add(u"\\pics\\missing.png"), -1);
    EXPECT_EQ(list.Add(u"\\pics\\two.png"), 0);
    // A failure between two good loads must not use up an index, so the next picture gets 1 and
    // not 2.
    EXPECT_EQ(list.Add(u"\\pics\\missing.png"), -1);
    EXPECT_EQ(list.Add(u"\\pics\\two.png"), 1);
    EXPECT_EQ(list.Count(), 2);
    Canvas canvas(2, 2, kBlue);
    const ce::RECT all{0, 0, 2, 2};
    list.Draw(&canvas.dc, -1, true, 255, &all, &all);
    // Index 2 is within the capacity of 28, but only slots 0 and 1 are filled, so this is the
    // empty-slot case.
    list.Draw(&canvas.dc, 2, false, 255, &all, &all);
    list.Draw(nullptr, 0, true, 255, &all, &all);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(canvas.Rgb(i % 2, i / 2), 0x0000FFu);
  });
}

TEST_F(PngListTest, UndecodableFileGivesNoBitmapAndTheListDeletesExactlyItsBitmaps) {
  std::filesystem::create_directories(device_->FileSystemRoot() / "pics");
  {
    std::FILE* f = std::fopen((device_->FileSystemRoot() / "pics" / "bad.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The PNG signature is right but text follows in place of chunks, so a check of the signature
    // alone would not reject the file.
    std::fputs("\x89PNG\r\n\x1a\n truncated", f);
    std::fclose(f);
  }
  process_->Run([&] {
    EXPECT_FALSE(LoadPngBitmap(u"\\pics\\bad.png"));
    ce::HBITMAP first{}, second{};
    // Loaded without the list, so this bitmap has to outlive it and shows that the list deletes
    // nothing but its own.
    const ce::HBITMAP outside = LoadPngBitmap(u"\\pics\\two.png");
    ASSERT_TRUE(outside);
    {
      CPngList list;
      list.Add(u"\\pics\\two.png");
      list.Add(u"\\pics\\two.png");
      // The handles are copied out because they are probed again after the list is gone.
      first = list.Bitmap(0);
      second = list.Bitmap(1);
      ce::BITMAP bm{};
      ASSERT_NE(ce::GetObject(first, sizeof bm, &bm), 0);
      EXPECT_EQ(bm.bmWidth, 2);
      EXPECT_EQ(bm.bmBitsPixel, 32);
    }
    ce::BITMAP bm{};
    // GetObject returns 0 for a handle that no longer names an object, which proves the list's
    // destructor deleted both bitmaps.
    EXPECT_EQ(ce::GetObject(first, sizeof bm, &bm), 0);
    EXPECT_EQ(ce::GetObject(second, sizeof bm, &bm), 0);
    EXPECT_NE(ce::GetObject(outside, sizeof bm, &bm), 0);
    // LoadPngBitmap left this bitmap to the caller, so the test deletes it.
    ce::DeleteObject(outside);
  });
}

}  // namespace
