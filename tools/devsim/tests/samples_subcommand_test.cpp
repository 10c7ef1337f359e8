// devsim samples: the colour-bar clips and photos it writes, read back with Debian's ffprobe and
// ffmpeg (codec, size, frame rate and frame count; dark lead-in, then the seven bars), and the
// damaged photo refused by ffmpeg as well.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ce/sim/sample_visuals.h"
#include "tools/devsim/tests/devsim_run.h"

namespace {

namespace fs = std::filesystem;
using devsim::test::RunDevsim;

// Runs a command through the shell and gives back its standard output. The exit status is dropped
// and a pipe that can't open gives an empty string, so a failure shows only when the caller's
// comparison with the expected text or pixels fails.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// One frame (by index) of a clip as RGB24 bytes.
std::string Frame(const fs::path& clip, int index) {
  // The backslash reaches ffmpeg and keeps the comma inside eq() from ending the filter. Raw rgb24
  // has no header or row padding, so pixel (x, y) starts at byte (y * width + x) * 3.
  return Output("ffmpeg -v error -i '" + clip.string() + "' -vf 'select=eq(n\\," + std::to_string(index) +
                ")' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
}

// Compares one pixel, counted row by row from the top left, with a 0xRRGGBB colour. Each channel
// may be off by `slack`, since lossy codecs shift colours.
bool Near(const std::string& rgb, size_t pixel, uint32_t want, int slack) {
  // An empty or short frame, as a failed decode leaves, counts as a mismatch instead of being read
  // past its end.
  if (rgb.size() < pixel * 3 + 3) return false;
  for (int c = 0; c < 3; ++c) {
    // Without the unsigned cast, bytes above 127 would turn negative where char is signed.
    const int got = static_cast<unsigned char>(rgb[pixel * 3 + static_cast<size_t>(c)]);
    const int w = static_cast<int>((want >> (16 - 8 * c)) & 0xFF);
    if (std::abs(got - w) > slack) return false;
  }
  return true;
}

TEST(DevsimSamplesTest, ClipsAndPhotosReadBackWithFfmpeg) {
  if (std::system("ffprobe -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffprobe missing";
  const fs::path card = fs::temp_directory_path() / ("devsim-samples-" + std::to_string(::getpid()));
  fs::remove_all(card);
  const auto run = RunDevsim({"samples", card.string()});
  ASSERT_EQ(run.code, 0) << run.err;
  struct Clip {
    const char* name;
    const char* probe;  // codec, width, height, frame rate, frames
    int dark;
  };
  const Clip clips[] = {{"Video/Bars.mp4", "h264,320,240,10/1,30", 3},
                        {"Video/Bars Wide.avi", "mpeg4,480,272,25/1,50", 5},
                        {"Video/Bars.wmv", "wmv2,320,240,15/1,30", 0}};
  for (const Clip& c : clips) {
    SCOPED_TRACE(c.name);
    const fs::path clip = card / c.name;
    EXPECT_NE(run.out.find(clip.string()), std::string::npos);
    std::string probe = Output(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" +
        clip.string() + "'");
    while (!probe.empty() && (probe.back() == '\n' || probe.back() == ',')) probe.pop_back();
    EXPECT_EQ(probe, c.probe);
    // The width is the number after the probe text's first comma; atoi stops at the next one, so
    // "h264,320,240,10/1,30" gives 320.
    const int width = std::atoi(std::string(c.probe).substr(std::string(c.probe).find(',') + 1).c_str());
    if (c.dark > 0) {
      EXPECT_TRUE(Near(Frame(clip, 0), static_cast<size_t>(width) * 10 + 40, 0x000000, 24));
    }
    // Five frames past the lead-in count: frame 8 of Bars.mp4, frame 10 of Bars Wide.avi, frame 5
    // of Bars.wmv.
    const std::string bars = Frame(clip, c.dark + 5);
    for (int b = 0; b < 7; ++b) {
      // The middle of bar b, away from the blurred edges between bars: at width 320, bar 0 is
      // sampled at x 22 and bar 6 at x 297.
      const size_t x = static_cast<size_t>(width * (2 * b + 1) / 14);
      EXPECT_TRUE(Near(bars, static_cast<size_t>(width) * 20 + x, ce::sim::kBarColours[b], 40)) << "bar " << b;
    }
  }
  struct Photo {
    const char* name;
    const char* probe;
  };
  const Photo photos[] = {{"Photos/Quarters.jpg", "mjpeg,640,480"}, {"Photos/Quarters.bmp", "bmp,320,240"},
                          {"Photos/Quarters.gif", "gif,200,150"},   {"Photos/Quarters.png", "png,480,360"},
                          {"Photos/Portrait.tif", "tiff,300,400"},  {"Photos/Large.jpg", "mjpeg,2048,1536"}};
  for (const Photo& p : photos) {
    SCOPED_TRACE(p.name);
    std::string probe = Output("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                               (card / p.name).string() + "'");
    while (!probe.empty() && probe.back() == '\n') probe.pop_back();
    EXPECT_EQ(probe, p.probe);
  }
  const std::string damaged = (card / "Photos/Damaged.jpg").string();
  EXPECT_NE(std::system(("ffmpeg -v quiet -i '" + damaged + "' -f null - 2>/dev/null").c_str()), 0);
  fs::remove_all(card);
}

}  // namespace
