// The photo plug-in's pictures without a device: decoding of each format against Debian's own
// decoders, damaged files, turns, fitting and zoom steps, and the thirteen transitions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "ce/sim/sample_visuals.h"
#include "platform/plugins/ks_pv/src/photo_decoder.h"
#include "platform/plugins/ks_pv/src/photo_layout.h"
#include "platform/plugins/ks_pv/src/transitions.h"

namespace kspv {
namespace {

namespace fs = std::filesystem;

// RGB24 pixels written by a command to stdout, as 0x00RRGGBB words.
std::vector<uint32_t> RunRgb(const std::string& command) {
  std::vector<uint32_t> out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  unsigned char px[3];
  while (std::fread(px, 1, 3, pipe) == 3) out.push_back(static_cast<uint32_t>(px[0] << 16 | px[1] << 8 | px[2]));
  ::pclose(pipe);
  return out;
}

int MaxChannelDifference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int s = 0; s <= 16; s += 8)
    worst = std::max(worst, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
  return worst;
}

class DecodeTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path file = dir_ / name;
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  fs::path dir_ = [] {
    const fs::path d = fs::temp_directory_path() / ("ks-pv-test-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  ~DecodeTest() override { fs::remove_all(dir_); }
};

// Odd sizes catch row-stride faults. The oracle decodes the same file with the ffmpeg command
// (djpeg, libjpeg-turbo, for JPEG): lossless formats agree exactly, JPEG within rounding.
TEST_F(DecodeTest, EachFormatDecodesLikeDebiansDecoders) {
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg missing";
  struct Case {
    ce::sim::PhotoFormat format;
    const char* name;
    int width, height;
    int tolerance;    // against the oracle
    int colourSlack;  // against the source colours (GIF: a 3-3-2 palette)
  };
  // JPEG: whole chroma blocks (an odd width leaves the encoder's last chroma column undefined);
  // the two decoders place chroma a little differently, hence the slack at the quarters' edges.
  const Case cases[] = {{ce::sim::PhotoFormat::Png, "a.png", 37, 23, 0, 0},
                        {ce::sim::PhotoFormat::Bmp, "a.bmp", 37, 23, 0, 0},
                        {ce::sim::PhotoFormat::Tiff, "a.tif", 37, 23, 0, 0},
                        {ce::sim::PhotoFormat::Gif, "a.gif", 37, 23, 0, 90},
                        {ce::sim::PhotoFormat::Jpeg, "a.jpg", 38, 24, 16, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ce::sim::RgbPicture source = ce::sim::QuartersPicture(c.width, c.height);
    std::string error;
    const std::vector<uint8_t> bytes = ce::sim::EncodePhoto(c.format, source, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    const fs::path file = Write(c.name, bytes);
    PhotoImage image;
    ASSERT_TRUE(DecodePhoto(bytes, image, &error)) << error;
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    const std::string oracle =
        c.format == ce::sim::PhotoFormat::Jpeg && std::system("djpeg -version > /dev/null 2>&1 < /dev/null") == 0
            ? "djpeg -nosmooth -pnm '" + file.string() + "' | tail -c " + std::to_string(c.width * c.height * 3)
            : "ffmpeg -v error -i '" + file.string() + "' -f rawvideo -pix_fmt rgb24 -";
    const std::vector<uint32_t> expected = RunRgb(oracle);
    ASSERT_EQ(expected.size(), image.pixels.size());
    int worst = 0;
    for (size_t i = 0; i < expected.size(); ++i)
      worst = std::max(worst, MaxChannelDifference(expected[i], image.pixels[i]));
    EXPECT_LE(worst, c.tolerance);
    // And the quarters keep their colours.
    EXPECT_LE(MaxChannelDifference(image.At(4, 4), ce::sim::kQuarterColours[0]), c.colourSlack);
    EXPECT_LE(MaxChannelDifference(image.At(c.width - 5, c.height - 3), ce::sim::kQuarterColours[3]), c.colourSlack);
  }
}

TEST_F(DecodeTest, DamagedAndForeignFilesAreRefusedWithAReason) {
  std::string error;
  std::vector<uint8_t> jpeg =
      ce::sim::EncodePhoto(ce::sim::PhotoFormat::Jpeg, ce::sim::QuartersPicture(640, 480), &error);
  ASSERT_GT(jpeg.size(), 700u);
  std::vector<uint8_t> png = ce::sim::EncodePhoto(ce::sim::PhotoFormat::Png, ce::sim::QuartersPicture(64, 64), &error);
  std::vector<uint8_t> bigBmp = ce::sim::EncodePhoto(ce::sim::PhotoFormat::Bmp, ce::sim::QuartersPicture(8, 8), &error);
  bigBmp[18] = 0xFF, bigBmp[19] = 0xFF, bigBmp[20] = 0x00;  // 65535 pixels wide, same few bytes
  bigBmp[22] = 0xFF, bigBmp[23] = 0xFF, bigBmp[24] = 0x00;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"text", {'h', 'e', 'l', 'l', 'o'}},
      {"jpeg cut after its headers", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 300)},
      {"jpeg cut inside its scan", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 700)},
      {"png cut in half", std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
      {"bmp claiming 65535 x 65535", bigBmp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhotoImage image;
    error.clear();
    EXPECT_FALSE(DecodePhoto(c.bytes, image, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(PhotoLayoutTest, TurnsMoveTheQuartersClockwise) {
  const ce::sim::RgbPicture q = ce::sim::QuartersPicture(4, 2);
  PhotoImage picture(4, 2);
  picture.pixels = q.rgb;
  const uint32_t red = ce::sim::kQuarterColours[0], green = ce::sim::kQuarterColours[1];
  const uint32_t blue = ce::sim::kQuarterColours[2], white = ce::sim::kQuarterColours[3];
  struct Case {
    int32_t degrees;
    int32_t width, height;
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
  };
  const Case cases[] = {{0, 4, 2, red, green, blue, white},
                        {90, 2, 4, blue, red, white, green},
                        {180, 4, 2, white, blue, green, red},
                        {270, 2, 4, green, white, red, blue},
                        {45, 4, 2, red, green, blue, white}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    const PhotoImage r = Rotate(picture, c.degrees);
    ASSERT_EQ(r.width, c.width);
    ASSERT_EQ(r.height, c.height);
    EXPECT_EQ(r.At(0, 0), c.topLeft);
    EXPECT_EQ(r.At(r.width - 1, 0), c.topRight);
    EXPECT_EQ(r.At(0, r.height - 1), c.bottomLeft);
    EXPECT_EQ(r.At(r.width - 1, r.height - 1), c.bottomRight);
  }
}

TEST(PhotoLayoutTest, FittingAndZoomSteps) {
  struct Fit {
    SizeI picture, box, expected;
  };
  const Fit fits[] = {{{2048, 1536}, {320, 180}, {240, 180}},  // height bound
                      {{2048, 1536}, {480, 400}, {480, 360}},  // width bound
                      {{100, 80}, {320, 240}, {100, 80}},      // small photos keep their size
                      {{6000, 1}, {320, 240}, {320, 1}},       // never thinner than a pixel
                      {{0, 10}, {320, 240}, {0, 0}}};
  for (const Fit& f : fits) EXPECT_EQ(FitSize(f.picture, f.box), f.expected);
  // 2048x1536 in 400x300: fitted 400x300; step 2 (200 %) shows the middle 400x300 of 800x600.
  const ViewPlacement fitted = PlaceInView({2048, 1536}, {400, 300}, 0);
  EXPECT_EQ(fitted.zoomed, (SizeI{400, 300}));
  const ViewPlacement doubled = PlaceInView({2048, 1536}, {400, 300}, 2);
  EXPECT_EQ(doubled.zoomed, (SizeI{800, 600}));
  EXPECT_EQ(doubled.left, 200);
  EXPECT_EQ(doubled.top, 150);
  EXPECT_EQ(doubled.x, 0);
  // A photo smaller than the view sits in its middle on black.
  const ViewPlacement small = PlaceInView({100, 80}, {400, 300}, 0);
  EXPECT_EQ(small.x, 150);
  EXPECT_EQ(small.y, 110);
}

TEST(TransitionTest, ThirteenEffectsAreDistinctAndEndOnTheNewPicture) {
  PhotoImage from(64, 48), to(64, 48);
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      from.At(x, y) = static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 5);       // red across, blue down
      to.At(x, y) = static_cast<uint32_t>(255 - x * 4) << 8 | static_cast<uint32_t>(200 - y);  // green back, blue
    }
  }
  std::set<std::vector<uint32_t>> middles;
  for (int32_t effect = 0; effect < 13; ++effect) {
    SCOPED_TRACE(effect);
    EXPECT_EQ(TransitionFrame(effect, from, to, kTransitionSteps, kTransitionSteps).pixels, to.pixels);
    if (effect != kCut) {
      EXPECT_EQ(TransitionFrame(effect, from, to, 0, kTransitionSteps).pixels, from.pixels);
    }
    const PhotoImage middle = TransitionFrame(effect, from, to, kTransitionSteps / 2, kTransitionSteps);
    if (effect != kCut) {
      EXPECT_NE(middle.pixels, from.pixels);
      EXPECT_NE(middle.pixels, to.pixels);
    }
    middles.insert(middle.pixels);
  }
  EXPECT_EQ(middles.size(), 13u);
  // Half a wipe from the left: the left half new, the right half old.
  const PhotoImage half = TransitionFrame(kWipeLeft, from, to, 5, 10);
  EXPECT_EQ(half.At(31, 10), to.At(31, 10));
  EXPECT_EQ(half.At(32, 10), from.At(32, 10));
}

}  // namespace
}  // namespace kspv
