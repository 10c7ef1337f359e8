// ksGetThumbnail end to end: clips made with the ffmpeg command in each container and codec,
// against ffmpeg's own decode of the chosen picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "ce/sim/catalogue.h"
#include "media/miniframe/tests/thumbnail_fixture.h"

namespace miniframe::test {
namespace {

constexpr int kW = 176;
constexpr int kH = 144;
const std::string kSource = "-f lavfi -i testsrc2=size=176x144:rate=25 -t 0.4 -an ";

// Mean and largest difference per channel (red, green, blue) in the channel's own levels
// (5, 6 and 5 bits) between the thumbnail and BT.601 of ffmpeg's planes, clamped as the
// converter clamps.
struct Difference {
  double mean[3] = {0, 0, 0};
  int max[3] = {0, 0, 0};
};

Difference CompareWithPlanes(const Thumbnail& t, const std::vector<uint8_t>& yuv, int w, int h) {
  Difference d;
  const uint8_t* yp = yuv.data();
  const uint8_t* up = yp + w * h;
  const uint8_t* vp = up + (w / 2) * (h / 2);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double Y = yp[y * w + x];
      const double U = up[(y / 2) * (w / 2) + x / 2] - 128.0;
      const double V = vp[(y / 2) * (w / 2) + x / 2] - 128.0;
      const double rgb[3] = {Y + 1.402 * V, Y - 0.344 * U - 0.714 * V, Y + 1.772 * U};
      const uint16_t p = t.At(x, y);
      const int actual[3] = {p >> 11, (p >> 5) & 63, p & 31};
      for (int c = 0; c < 3; ++c) {
        const double scale = c == 1 ? 4.0 : 8.0;
        const double lo = c == 1 ? 4 : 2;
        const double hi = c == 1 ? 58 : 29;
        const double expected = std::clamp(std::floor(rgb[c] / scale), lo, hi);
        const int diff = static_cast<int>(std::lround(std::fabs(actual[c] - expected)));
        d.mean[c] += diff;
        d.max[c] = std::max(d.max[c], diff);
      }
    }
  }
  for (double& m : d.mean) m /= static_cast<double>(w * h);
  return d;
}

void ExpectWithinRounding(const Difference& d) {
  for (int c = 0; c < 3; ++c) {
    EXPECT_LT(d.mean[c], 1.0) << "channel " << c;
    EXPECT_LE(d.max[c], 3) << "channel " << c;
  }
}

class ThumbnailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  }
};

// Every container and codec the library reads, at the picture's own size, frame 0.
TEST_F(ThumbnailTest, EachContainerAndCodecMatchesFfmpegDecode) {
  struct Case {
    const char* file;
    const char* codec;
  };
  const Case cases[] = {
      {"h264.mp4", "-c:v libx264 -profile:v baseline -pix_fmt yuv420p"},
      {"h264.3gp", "-c:v libx264 -profile:v baseline -pix_fmt yuv420p"},
      {"mpeg4.mp4", "-c:v mpeg4"},
      {"mpeg4.3gp", "-c:v mpeg4"},
      {"h263.3gp", "-c:v h263"},
      {"wmv2.asf", "-c:v wmv2"},
      {"msmpeg4v3.avi", "-c:v msmpeg4"},
      {"mjpeg.avi", "-c:v mjpeg -pix_fmt yuvj420p"},
      {"mjpeg422.avi", "-c:v mjpeg -pix_fmt yuvj422p"},
      {"mpeg1.mpg", "-c:v mpeg1video"},
      {"mpeg2.mpg", "-c:v mpeg2video -f vob"},
      {"rv20.rm", "-c:v rv20"},
  };
  ThumbnailDevice d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(d.MakeClip(c.file, kSource + c.codec));
    Thumbnail t;
    ASSERT_NE(d.Get(c.file, 0, 0, 0, 0, &t), 0u);
    ASSERT_EQ(t.width, kW);
    ASSERT_EQ(t.height, kH);
    EXPECT_EQ(t.headerSize, 52);
    std::vector<uint8_t> yuv;
    ASSERT_TRUE(FfmpegDecodeYuv(d.CardFile(c.file), 0, kW, kH, yuv, std::string(c.file).find("mjpeg") == 0));
    ExpectWithinRounding(CompareWithPlanes(t, yuv, kW, kH));
  }
}

// The frames of a Motion JPEG stream without their Huffman tables, as cameras write them (the
// decoder then takes the standard tables).
std::string WithoutHuffmanTables(const std::string& stream) {
  std::string out;
  size_t i = 0;
  while (i + 1 < stream.size()) {
    if (static_cast<uint8_t>(stream[i]) != 0xFF || static_cast<uint8_t>(stream[i + 1]) != 0xD8) {
      ++i;
      continue;
    }
    out += stream.substr(i, 2);
    i += 2;
    while (i + 3 < stream.size() && static_cast<uint8_t>(stream[i]) == 0xFF) {
      const uint8_t marker = static_cast<uint8_t>(stream[i + 1]);
      const size_t length = (static_cast<uint8_t>(stream[i + 2]) << 8) | static_cast<uint8_t>(stream[i + 3]);
      if (marker == 0xDA) {  // the scan runs to the end of the picture
        const size_t end = stream.find("\xFF\xD9", i);
        if (end == std::string::npos) return out;
        out += stream.substr(i, end + 2 - i);
        i = end + 2;
        break;
      }
      if (marker != 0xC4) out += stream.substr(i, 2 + length);
      i += 2 + length;
    }
  }
  return out;
}

// Clips as cameras write them: Motion JPEG at 4:2:2 with a PCM sound track before or after the
// picture track, and pictures without Huffman tables; each thumbnail is ffmpeg's picture.
TEST_F(ThumbnailTest, CameraMotionJpegClipsMatchFfmpegDecode) {
  ThumbnailDevice d;
  const std::string camera =
      "-f lavfi -i testsrc2=size=176x144:rate=30 -f lavfi -i sine=frequency=440:sample_rate=8000 "
      "-t 0.4 -c:v mjpeg -pix_fmt yuvj422p -q:v 3 ";
  ASSERT_TRUE(d.MakeClip("sound_first.avi", camera + "-map 1:a -map 0:v -c:a pcm_u8"));
  ASSERT_TRUE(d.MakeClip("sound_after.avi", camera + "-map 0:v -map 1:a -c:a pcm_s16le"));
  // Standard tables at encoding, then taken out of every picture and put back in an AVI.
  ASSERT_TRUE(d.MakeClip("tables.mjpeg", kSource + "-c:v mjpeg -huffman default -pix_fmt yuvj422p -q:v 3 -f mjpeg"));
  std::ifstream in(d.CardFile("tables.mjpeg"), std::ios::binary);
  const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string bare = WithoutHuffmanTables(stream);
  ASSERT_EQ(bare.find("\xFF\xC4"), std::string::npos);
  ASSERT_LT(bare.size(), stream.size());
  std::ofstream(d.CardFile("bare.mjpeg"), std::ios::binary) << bare;
  ASSERT_TRUE(
      d.MakeClip("no_tables.avi", "-f mjpeg -framerate 25 -i '" + d.CardFile("bare.mjpeg").string() + "' -c:v copy"));
  for (const char* file : {"sound_first.avi", "sound_after.avi", "no_tables.avi"}) {
    SCOPED_TRACE(file);
    Thumbnail t;
    ASSERT_NE(d.Get(file, 0, 0, 0, 0, &t), 0u);
    ASSERT_EQ(t.width, kW);
    ASSERT_EQ(t.height, kH);
    std::vector<uint8_t> yuv;
    ASSERT_TRUE(FfmpegDecodeYuv(d.CardFile(file), 0, kW, kH, yuv, true));
    ExpectWithinRounding(CompareWithPlanes(t, yuv, kW, kH));
  }
}

// frame N: the (N+1)-th picture; compared with ffmpeg's picture N.
TEST_F(ThumbnailTest, FrameNumberPicksThatPicture) {
  ThumbnailDevice d;
  ASSERT_TRUE(d.MakeClip("clip.mp4", kSource + "-c:v mpeg4 -g 3"));
  for (int frame : {0, 4, 7}) {
    SCOPED_TRACE(frame);
    Thumbnail t;
    ASSERT_NE(d.Get("clip.mp4", 0, 0, 0, frame, &t), 0u);
    std::vector<uint8_t> yuv;
    ASSERT_TRUE(FfmpegDecodeYuv(d.CardFile("clip.mp4"), frame, kW, kH, yuv));
    ExpectWithinRounding(CompareWithPlanes(t, yuv, kW, kH));
  }
  // Only 10 pictures: the track ends first and the last picture tried is the result.
  Thumbnail last;
  ASSERT_NE(d.Get("clip.mp4", 0, 0, 0, 10, &last), 0u);
  std::vector<uint8_t> yuv;
  ASSERT_TRUE(FfmpegDecodeYuv(d.CardFile("clip.mp4"), 9, kW, kH, yuv));
  ExpectWithinRounding(CompareWithPlanes(last, yuv, kW, kH));
}

// Dark pictures: a bar of N + 1 columns at level 40 on level 10, too dark for the test; the
// library gives up testing at the limit: frame count - 1, at most 50.
TEST_F(ThumbnailTest, DarkOpeningReturnsThePictureAtTheLimit) {
  const std::string dark =
      "-f lavfi -i color=c=black:s=176x144:r=25,format=gray,geq=lum='if(lt(X\\,N+1)\\,40\\,10)',format=yuv420p ";
  struct Case {
    const char* file;
    int frames;
    int expectedIndex;
  };
  const Case cases[] = {{"ten.avi", 10, 8}, {"long.avi", 70, 49}};
  ThumbnailDevice d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(d.MakeClip(c.file, dark + "-frames:v " + std::to_string(c.frames) + " -c:v mjpeg -q:v 2"));
    Thumbnail t;
    ASSERT_NE(d.Get(c.file, 0, 0, 0, -1, &t), 0u);
    std::vector<uint8_t> yuv;
    ASSERT_TRUE(FfmpegDecodeYuv(d.CardFile(c.file), c.expectedIndex, kW, kH, yuv, true));
    ExpectWithinRounding(CompareWithPlanes(t, yuv, kW, kH));
    int bar = 0;
    while (bar < kW && (t.At(bar, kH / 2) >> 5 & 63) > 7) ++bar;
    EXPECT_EQ(bar, c.expectedIndex + 1);
  }
}

// Black, then bright pictures: the first bright one is taken.
TEST_F(ThumbnailTest, FirstBrightPictureAfterBlack) {
  ThumbnailDevice d;
  ASSERT_TRUE(
      d.MakeClip("fade.avi",
                 "-f lavfi -i color=c=black:s=176x144:r=25:d=0.2 -f lavfi -i testsrc2=size=176x144:rate=25:d=0.2 "
                 "-filter_complex '[0][1]concat=n=2:v=1' -c:v mjpeg -q:v 2"));
  Thumbnail t;
  ASSERT_NE(d.Get("fade.avi", 0, 0, 0, -1, &t), 0u);
  std::vector<uint8_t> yuv;
  ASSERT_TRUE(FfmpegDecodeYuv(d.CardFile("fade.avi"), 5, kW, kH, yuv, true));
  ExpectWithinRounding(CompareWithPlanes(t, yuv, kW, kH));
}

// A 320 x 240 picture in a 100 x 100 box: 100 x 75 with 12 rows of fill above and 13 below.
TEST_F(ThumbnailTest, BoxWithFillColourBorders) {
  ThumbnailDevice d;
  ASSERT_TRUE(d.MakeClip("wide.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25 -t 0.2 -an -c:v mpeg4"));
  struct Case {
    uint32_t fill;
    uint16_t rgb565;
  };
  for (const Case& c : {Case{0xFF0000, 0xF800}, Case{0x0000FF, 0x001F}, Case{0x00FF00, 0x07E0}}) {
    Thumbnail t;
    ASSERT_NE(d.Get("wide.mp4", 100, 100, c.fill, 0, &t), 0u);
    ASSERT_EQ(t.width, 100);
    ASSERT_EQ(t.height, 100);
    for (int x : {0, 50, 99}) {
      EXPECT_EQ(t.At(x, 0), c.rgb565);
      EXPECT_EQ(t.At(x, 11), c.rgb565);
      EXPECT_NE(t.At(x, 12), c.rgb565);
      EXPECT_NE(t.At(x, 86), c.rgb565);
      EXPECT_EQ(t.At(x, 87), c.rgb565);
      EXPECT_EQ(t.At(x, 99), c.rgb565);
    }
  }
}

// MOV, TS and audio-only files end before any plug-in is loaded.
std::atomic<int> gReaderLoads{0};
ce::BOOL CountingEntry(ce::HINSTANCE, ce::DWORD reason, ce::LPVOID) {
  if (reason == ce::DLL_PROCESS_ATTACH) ++gReaderLoads;
  return ce::TRUE;
}

TEST_F(ThumbnailTest, MovTsAndAudioGiveZeroWithoutLoadingAPlugin) {
  ThumbnailDevice d;
  for (const char* name : {"ksMP4FR.dll", "ksAsfFR.dll", "ksAviFR.dll", "ksRealFR.dll", "ksMpegFR.dll"}) {
    ce::sim::ModuleSpec spy{name, &CountingEntry, {}};
    ASSERT_TRUE(ce::sim::InstallModule(
        d.Device(),
        u"\\ShellDisk\\VideoPlayer\\Filters\\" + std::u16string(name, name + std::char_traits<char>::length(name)),
        spy));
  }
  ASSERT_TRUE(d.MakeClip("clip.mov", kSource + "-c:v mpeg4"));
  ASSERT_TRUE(d.MakeClip("clip.ts", kSource + "-c:v mpeg2video"));
  ASSERT_TRUE(d.MakeClip("tone.mp3", "-f lavfi -i sine=d=0.5"));
  ASSERT_TRUE(d.MakeClip("tone.wav", "-f lavfi -i sine=d=0.5"));
  ASSERT_TRUE(d.MakeClip("clip.mp4", kSource + "-c:v mpeg4"));
  for (const char* file : {"clip.mov", "clip.ts", "tone.mp3", "tone.wav"}) {
    EXPECT_EQ(d.Get(file, 0, 0, 0, -1), 0u) << file;
  }
  EXPECT_EQ(gReaderLoads.load(), 0);
  EXPECT_EQ(d.Get("clip.mp4", 0, 0, 0, -1), 0u) << "the spy reader has no entries";
  EXPECT_EQ(gReaderLoads.load(), 1) << "the spies are what the library would load";
}

// Without "ksWMV9Dec.dll" the platform decoder object decodes WMV into RGB565.
TEST_F(ThumbnailTest, WmvThroughThePlatformDecoderWhenItsPluginIsMissing) {
  ThumbnailDevice d;
  ASSERT_TRUE(d.MakeClip("clip.wmv", kSource + "-c:v wmv2 -f asf"));
  ASSERT_TRUE(d.RemovePlugin("ksWMV9Dec.dll"));
  Thumbnail t;
  ASSERT_NE(d.Get("clip.wmv", 0, 0, 0, 0, &t), 0u);
  ASSERT_EQ(t.width, kW);
  ASSERT_EQ(t.height, kH);
  std::vector<uint16_t> rgb;
  ASSERT_TRUE(FfmpegDecodeRgb565(d.CardFile("clip.wmv"), 0, kW, kH, rgb));
  double mean = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const uint16_t a = t.At(x, y);
      const uint16_t b = rgb[static_cast<size_t>(y * kW + x)];
      mean += std::abs((a >> 11) - (b >> 11)) + std::abs((a >> 5 & 63) - (b >> 5 & 63)) / 2.0 +
              std::abs((a & 31) - (b & 31));
    }
  }
  EXPECT_LT(mean / (kW * kH * 3), 1.0) << "same picture, top row first";
  // Halved into a box the picture stays upright; rows are taken counting from the bottom
  // (the decoder's rows are bottom-up): row 2 is row 5 of the full picture, row 60 is row 121.
  Thumbnail half;
  ASSERT_NE(d.Get("clip.wmv", 88, 72, 0, 0, &half), 0u);
  for (int x = 0; x < 88; ++x) {
    EXPECT_EQ(half.At(x, 2), t.At(2 * x, 5));
    EXPECT_EQ(half.At(x, 60), t.At(2 * x, 121));
  }
}

// Files the library refuses: RealVideo 1.0, Main-profile "AVC1", a missing codec or reader.
TEST_F(ThumbnailTest, RefusedTracksAndMissingPluginsGiveZero) {
  ThumbnailDevice d;
  ASSERT_TRUE(d.MakeClip("rv10.rm", kSource + "-c:v rv10"));
  ASSERT_TRUE(d.MakeClip("main.mp4", kSource + "-c:v libx264 -profile:v main -pix_fmt yuv420p"));
  ASSERT_TRUE(d.MakeClip("mpeg4.mp4", kSource + "-c:v mpeg4"));
  ASSERT_TRUE(d.MakeClip("divx.avi", kSource + "-c:v msmpeg4"));
  EXPECT_EQ(d.Get("rv10.rm", 0, 0, 0, -1), 0u);
  EXPECT_EQ(d.Get("main.mp4", 0, 0, 0, -1), 0u);
  ASSERT_TRUE(d.MakeClip("high.mp4", kSource + "-c:v libx264 -profile:v high -bf 0 -pix_fmt yuv420p"));
  EXPECT_NE(d.Get("high.mp4", 0, 0, 0, -1), 0u) << "only the Main profile is refused";
  ASSERT_NE(d.Get("mpeg4.mp4", 0, 0, 0, -1), 0u);
  ASSERT_NE(d.Get("divx.avi", 0, 0, 0, -1), 0u);
  ASSERT_TRUE(d.RemovePlugin("ksMpeg4Dec.dll"));
  ASSERT_TRUE(d.RemovePlugin("ksAviFR.dll"));
  EXPECT_EQ(d.Get("mpeg4.mp4", 0, 0, 0, -1), 0u);
  EXPECT_EQ(d.Get("divx.avi", 0, 0, 0, -1), 0u);
}

// The video track after two audio tracks is found.
TEST_F(ThumbnailTest, VideoTrackAfterTwoAudioTracks) {
  ThumbnailDevice d;
  ASSERT_TRUE(d.MakeClip("late.mp4", "-f lavfi -i sine=d=0.4 -f lavfi -i sine=f=880:d=0.4 " + kSource +
                                         "-map 0:a -map 1:a -map 2:v -c:a aac -c:v mpeg4"));
  Thumbnail t;
  ASSERT_NE(d.Get("late.mp4", 0, 0, 0, 0, &t), 0u);
  std::vector<uint8_t> yuv;
  ASSERT_TRUE(FfmpegDecodeYuv(d.CardFile("late.mp4"), 0, kW, kH, yuv));
  ExpectWithinRounding(CompareWithPlanes(t, yuv, kW, kH));
}

}  // namespace
}  // namespace miniframe::test
