// The JPEG loader on a simulated device: fit, row and column choice, the bottom-up DIB against
// libjpeg-turbo's decode, progress and cancel, and clean-up on errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "media/pictarn/jpeg/jpeg_file_stream.h"
#include "media/pictarn/jpeg/jpeg_loader.h"
#include "media/pictarn/tests/jpeg_test_support.h"
#include "platform/tests/test_device.h"

namespace pictarn::test {
namespace {

// The shrink arithmetic is checked first with plain numbers, then whole pictures are loaded inside
// a simulated process. The test class copies a fixture into the device's folder, runs stream and
// loader there, and brings size, scale and pixels back as a Loaded value that outlives the bitmap.
// At, AsPicture and Decimated bring that value and libjpeg's decode to one layout, so that Compare
// can judge them. Decimated repeats the line rule of the table test, so a change to the loader's
// choice of rows or columns has to be made in both places.
struct FitCase {
  int32_t width, height, boxWidth, boxHeight;
  int32_t outWidth, outHeight;
  bool scaled;
};

TEST(JpegFit, FitsIntoTheBoxKeepingTheAspect) {
  // The limiting side takes the box size and the other is rounded down: 2048x1536 gives 272 * 2048
  // / 1536 = 362.67, so 362, and 1000x10 gives 480 * 10 / 1000 = 4.8, so 4. A picture exactly as
  // large as the box does not count as scaled.
  const FitCase cases[] = {
      {2048, 1536, 480, 272, 362, 272, true},  // aspect 1.333 < 1.765: height decides
      {1000, 10, 480, 272, 480, 4, true},     {10000, 2, 480, 272, 480, 1, true},    // height 0 becomes 1
      {300, 200, 480, 272, 300, 200, false},  {320, 272, 320, 240, 282, 240, true},  // only the height is too large
      {480, 272, 480, 272, 480, 272, false},
  };
  for (const FitCase& c : cases) {
    const JpegFit fit = ComputeJpegFit(c.width, c.height, c.boxWidth, c.boxHeight);
    EXPECT_EQ(fit.width, c.outWidth) << c.width << "x" << c.height;
    EXPECT_EQ(fit.height, c.outHeight) << c.width << "x" << c.height;
    EXPECT_EQ(fit.scaled, c.scaled) << c.width << "x" << c.height;
  }
}

// Line i is kept when floor((i + 1) * out / n) passes a whole number: the closed form of the
// loader's accumulator.
TEST(JpegFit, LineTableKeepsEvenlySpreadLinesAndTheLast) {
  for (const auto& [n, out] : {std::pair{1536, 272}, {10, 4}, {7, 7}, {10000, 1}, {25, 24}}) {
    const std::vector<int16_t> table = BuildLineTable(n, out);
    int16_t next = 0;
    for (int32_t i = 0; i < n; ++i) {
      // This relies on out being no larger than n; otherwise the quotient could rise by two on one
      // line while next moves on by one.
      const bool kept = (int64_t{i} + 1) * out / n > int64_t{i} * out / n;
      EXPECT_EQ(table[static_cast<size_t>(i)], kept ? next : -1) << n << "->" << out << " line " << i;
      if (kept) ++next;
    }
    EXPECT_EQ(next, out);
    // The last line is kept because its quotient is exactly out, while the line before it gives
    // less.
    EXPECT_GE(table.back(), 0);
  }
}

class Recorder : public CDecodeProgress {
 public:
  // Calls are counted from 1, so the default of -1 never matches and nothing is cancelled.
  explicit Recorder(int cancelAtCall = -1) : cancelAtCall_(cancelAtCall) {}
  ce::BOOL CheckCancel(int percent) override {
    // Recorded before the comparison, so the report that cancels is in the list too.
    reports.push_back(percent);
    return static_cast<int>(reports.size()) == cancelAtCall_ ? 0 : 1;
  }
  std::vector<int> reports;

 private:
  int cancelAtCall_;
};

// One loaded bitmap: its size and 24-bit pixels (rows bottom-up as in memory).
struct Loaded {
  int32_t width = 0;
  int32_t height = 0;
  // Bytes per row including padding to a multiple of four: 362 pixels take 1086 bytes, the stride
  // is 1088.
  int32_t stride = 0;
  std::vector<uint8_t> bits;
  // Source width divided by loaded width, 1 for a picture that was not shrunk.
  float scale = 0;
};

class JpegLoaderTest : public ::testing::Test {
 protected:
  JpegLoaderTest() : device_(ce::test::Options(dir_)), process_(device_.NewProcess(u"album")) {
    std::filesystem::create_directories(device_.FileSystemRoot() / "MyFlashDisk" / "Photos");
  }
  void Put(const std::string& fixture) {
    // Overwriting lets one test load the same fixture twice, as the grey test does with two box
    // sizes.
    std::filesystem::copy_file(FixturePath(fixture), device_.FileSystemRoot() / "MyFlashDisk" / "Photos" / fixture,
                               std::filesystem::copy_options::overwrite_existing);
  }
  static std::u16string DevicePath(const std::string& fixture) {
    // Widens each byte to one UTF-16 unit, which is right for ASCII fixture names only.
    return u"\\MyFlashDisk\\Photos\\" + std::u16string(fixture.begin(), fixture.end());
  }
  void Run(std::function<void()> body) { process_->Run(std::move(body)); }

  // Loads on the device; the bitmap's pixels are copied out and the bitmap deleted.
  Loaded Load(const std::string& fixture, int32_t boxWidth, int32_t boxHeight, CDecodeProgress* progress = nullptr) {
    Put(fixture);
    Loaded result;
    // A failed ASSERT leaves only this lambda; Load then returns what was filled in so far.
    Run([&] {
      CJpegFileStream stream(DevicePath(fixture).c_str());
      CJpegLoader loader(progress);
      ASSERT_TRUE(loader.Open(&stream));
      const ce::HBITMAP dib = loader.Decode(&stream, &result.width, &result.height, boxWidth, boxHeight);
      ASSERT_NE(dib, nullptr);
      ce::BITMAP bm{};
      ASSERT_EQ(ce::GetObject(dib, sizeof bm, &bm), static_cast<int>(sizeof bm));
      EXPECT_EQ(bm.bmBitsPixel, 24);
      result.stride = bm.bmWidthBytes;
      const auto* bits = static_cast<const uint8_t*>(bm.bmBits);
      // The pixels belong to the bitmap, so they must be copied before DeleteObject. Row padding
      // is copied as well.
      result.bits.assign(bits, bits + static_cast<size_t>(bm.bmWidthBytes) * bm.bmHeight);
      result.scale = loader.GetScale();
      ce::DeleteObject(dib);
    });
    return result;
  }

  // The order matters: the device is built from the directory and the process from the device, and
  // destruction runs the other way round.
  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> process_;
};

// The pixel (x, y) of a loaded bitmap as R, G, B; y counts from the top.
std::array<uint8_t, 3> At(const Loaded& l, int32_t x, int32_t y) {
  // With 48 rows, y = 0 is found in memory row 47.
  const uint8_t* p = l.bits.data() + static_cast<size_t>(l.height - 1 - y) * l.stride + static_cast<size_t>(x) * 3;
  // A 24-bit DIB stores blue, green, red.
  return {p[2], p[1], p[0]};
}

// libjpeg-turbo's picture with the same lines kept as the loader keeps them.
Picture Decimated(const Picture& source, int32_t width, int32_t height) {
  Picture out{width, height, source.channels, {}};
  for (int32_t y = 0; y < source.height; ++y) {
    // The row is dropped when the quotient does not rise. For 1536 into 272, rows 0 to 4 give 0
    // and row 5 gives 6 * 272 / 1536 = 1, so source row 5 becomes output row 0.
    if ((int64_t{y} + 1) * height / source.height == int64_t{y} * height / source.height) continue;
    for (int32_t x = 0; x < source.width; ++x) {
      if ((int64_t{x} + 1) * width / source.width == int64_t{x} * width / source.width) continue;
      const uint8_t* p = &source.pixels[(static_cast<size_t>(y) * source.width + x) * source.channels];
      out.pixels.insert(out.pixels.end(), p, p + source.channels);
    }
  }
  return out;
}

Picture AsPicture(const Loaded& l) {
  Picture p{l.width, l.height, 3, {}};
  for (int32_t y = 0; y < l.height; ++y) {
    for (int32_t x = 0; x < l.width; ++x) {
      const auto rgb = At(l, x, y);
      p.pixels.insert(p.pixels.end(), rgb.begin(), rgb.end());
    }
  }
  return p;
}

TEST_F(JpegLoaderTest, LargePhotoIsShrunkToTheScreenLikeLibjpegDecimated) {
  const Loaded l = Load("b420_2048x1536.jpg", 480, 272);
  ASSERT_EQ(l.width, 362);
  ASSERT_EQ(l.height, 272);
  EXPECT_FLOAT_EQ(l.scale, 2048.0f / 362.0f);
  const Picture expected = Decimated(DecodeWithLibjpeg(ReadFixture("b420_2048x1536.jpg")), 362, 272);
  // Compare stops at the end of the shorter picture, so the size has to be asserted separately.
  ASSERT_EQ(expected.pixels.size(), static_cast<size_t>(362) * 272 * 3);
  const Difference d = Compare(AsPicture(l), expected);
  EXPECT_LE(d.maxAbs, 3);
  EXPECT_LE(d.shareAbove2, 1e-3);
}

TEST_F(JpegLoaderTest, SmallPictureKeepsItsSizeBottomUp) {
  const Loaded l = Load("b444_64x48.jpg", 480, 272);
  ASSERT_EQ(l.width, 64);
  ASSERT_EQ(l.height, 48);
  EXPECT_EQ(l.scale, 1.0f);
  const Picture oracle = DecodeWithLibjpeg(ReadFixture("b444_64x48.jpg"));
  EXPECT_LE(Compare(AsPicture(l), oracle).maxAbs, 3);
  // Source row 0 is the last row in memory.
  const uint8_t* last = l.bits.data() + static_cast<size_t>(47) * l.stride;
  // Reads memory directly instead of through At, so a wrong row flip in At could not hide a wrong
  // row order in the bitmap. Index 2 is red.
  EXPECT_NEAR(last[2], oracle.pixels[0], 3);
}

TEST_F(JpegLoaderTest, GreyPictureGivesTheBitmapOfItsEqualChannelColourTwin) {
  const Loaded grey = Load("grey_64x48.jpg", 480, 272);
  const Loaded colour = Load("greyrgb_444_64x48.jpg", 480, 272);
  EXPECT_EQ(grey.bits, colour.bits);
  const Loaded greySmall = Load("grey_64x48.jpg", 32, 20);
  const Loaded colourSmall = Load("greyrgb_444_64x48.jpg", 32, 20);
  // Height decides: 20 * 64 / 48 = 26.67, so 26. These rows have 78 bytes of pixels and 2 of
  // padding, and the comparison below includes the padding.
  EXPECT_EQ(greySmall.width, 26);
  EXPECT_EQ(greySmall.bits, colourSmall.bits);
}

TEST_F(JpegLoaderTest, ProgressReportsEveryTenRowsThenHundred) {
  Recorder progress;
  Load("grey_40x25.jpg", 480, 272, &progress);
  // The reports come at rows 0, 10 and 20 of 25, which are 0, 40 and 80 percent, and 100 follows
  // at the end.
  EXPECT_EQ(progress.reports, (std::vector<int>{0, 40, 80, 100}));
}

TEST_F(JpegLoaderTest, CancelAtTheSecondReportLeavesLaterRowsBlack) {
  Recorder progress(2);
  const Loaded l = Load("grey_40x25.jpg", 480, 272, &progress);
  EXPECT_EQ(progress.reports, (std::vector<int>{0, 40}));
  const Picture oracle = DecodeWithLibjpeg(ReadFixture("grey_40x25.jpg"));
  for (int32_t y = 0; y < 25; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const auto rgb = At(l, x, y);
      // The second report belongs to row 10, and that row is still written. Cancelling is no
      // error: Load still gets a bitmap, but no closing 100 is reported.
      if (y <= 10) {
        EXPECT_NEAR(rgb[0], oracle.pixels[static_cast<size_t>(y) * 40 + x], 1) << x << "," << y;
      } else {
        EXPECT_EQ(rgb, (std::array<uint8_t, 3>{0, 0, 0})) << x << "," << y;
      }
    }
  }
}

TEST_F(JpegLoaderTest, HeaderErrorPutsTheStreamBackAndPassesTheException) {
  Put("bad_12bit_64x48.jpg");
  Run([&] {
    CJpegFileStream stream(DevicePath("bad_12bit_64x48.jpg").c_str());
    ASSERT_EQ(stream.Seek(0, 0), 0);
    CJpegLoader loader(nullptr);
    try {
      loader.Open(&stream);
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "JPEG decode failed.");
    }
    EXPECT_EQ(stream.position(), 0);
    // A move by 0 from the current place returns the real file position, which must agree with
    // position().
    EXPECT_EQ(stream.Seek(0, 1), 0);
  });
}

TEST_F(JpegLoaderTest, MissingFileIsADecodeError) {
  Run([&] {
    CJpegFileStream stream(u"\\MyFlashDisk\\Photos\\none.jpg");
    // A missing file does not make the constructor throw; the failure shows in isOpen() and later
    // as an exception from Open.
    EXPECT_FALSE(stream.isOpen());
    CJpegLoader loader(nullptr);
    EXPECT_THROW(loader.Open(&stream), std::exception);
  });
}

TEST_F(JpegLoaderTest, ErrorDuringRowsDropsTheBitmap) {
  Put("bad_missing_rst_420_64x48.jpg");
  Run([&] {
    CJpegFileStream stream(DevicePath("bad_missing_rst_420_64x48.jpg").c_str());
    CJpegLoader loader(nullptr);
    // The header is intact, so Open has to succeed here; the damage is met only while Decode reads
    // rows.
    loader.Open(&stream);
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_THROW(loader.Decode(&stream, &w, &h, 480, 272), std::exception);
    // The decoder is gone: a second decode has nothing to do.
    EXPECT_EQ(loader.Decode(&stream, &w, &h, 480, 272), nullptr);
  });
}

TEST_F(JpegLoaderTest, FileStreamSizeAndSeek) {
  Put("b420_64x48.jpg");
  Run([&] {
    CJpegFileStream stream(DevicePath("b420_64x48.jpg").c_str());
    uint8_t head[2] = {};
    EXPECT_EQ(stream.Read(head, 2), 2);
    EXPECT_EQ(stream.GetSize(), 2749);
    // GetSize must leave the read position where the two bytes read above put it.
    EXPECT_EQ(stream.position(), 2);
    EXPECT_EQ(stream.Seek(-1, 2), 2748);
    // 2748 - 5000 lies before the start of the file, so the seek fails and the position stays.
    EXPECT_EQ(stream.Seek(-5000, 1), -1);
    EXPECT_EQ(stream.position(), 2748);
    EXPECT_EQ(stream.Write(head, 2), 0);  // opened for reading
  });
}

}  // namespace
}  // namespace pictarn::test
