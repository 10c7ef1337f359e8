// The properties screen's rows for generated clips, a song and a photo, checked against ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "ce/sim/sample_visuals.h"
#include "media/kinolet/screens/property_source.h"
#include "media/kinolet/tests/engine_test_support.h"
#include "platform/plugins/ks_preview/ks_preview.h"
#include "plugins/ks_pv.h"

namespace kinolet {
namespace {

using test::EngineDevice;
using test::Narrow;

// ffprobe's key=value lines for the first video stream and the container.
std::map<std::string, std::string> Probe(const std::string& host) {
  const std::string text = test::Shell("ffprobe -v error -select_streams v:0 -show_entries stream=width,height,r_frame_rate "
                                       "-show_entries format=duration -of default=nw=1 '" + host + "'");
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

std::string Value(const std::vector<PropertyRow>& rows, int32_t label) {
  for (const PropertyRow& r : rows) {
    if (r.labelId == label) return Narrow(r.value);
  }
  return "<none>";
}

TEST(PropertiesTest, ClipsAgreeWithFfprobe) {
  if (std::system("ffprobe -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffprobe missing";
  EngineDevice dev;
  struct Clip {
    const char* name;
    const char* size;
    const char* rate;
    int seconds;
  };
  const Clip clips[] = {{"bars25.mp4", "320x240", "25", 3}, {"bars2997.mp4", "176x144", "30000/1001", 2}};
  std::map<std::string, std::string> hosts;
  for (const Clip& c : clips) {
    hosts[c.name] = dev.Clip(c.name, std::string("-f lavfi -i smptebars=size=") + c.size + ":rate=" + c.rate +
                                         ":duration=" + std::to_string(c.seconds) +
                                         " -pix_fmt yuv420p -c:v mpeg4 -q:v 3");
  }
  ASSERT_TRUE(ks::InstallKsPreview(dev.device(), u"\\ShellDisk\\VideoPlayer\\Filters\\ksPreview.dll"));
  for (const Clip& c : clips) {
    SCOPED_TRACE(c.name);
    const auto probe = Probe(hosts[c.name]);
    std::vector<PropertyRow> rows;
    dev.Run([&] { rows = GatherPropertyRows(u"\\SDMMC\\" + test::Wide(c.name)); });
    EXPECT_EQ(Value(rows, 2012), c.name);
    EXPECT_EQ(Value(rows, 2013), "\\SDMMC");
    EXPECT_EQ(Value(rows, 2018), probe.at("width") + " X " + probe.at("height"));
    // Duration to the second, as the screen shows it.
    const int seconds = static_cast<int>(std::stod(probe.at("duration")));
    char duration[16];
    std::snprintf(duration, sizeof duration, "00:00:%02d", seconds);
    EXPECT_EQ(Value(rows, 2016), duration);
    const std::string rate = probe.at("r_frame_rate");
    const size_t slash = rate.find('/');
    const double fps = std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
    char expected[16];
    std::snprintf(expected, sizeof expected, "%2.2f", fps);
    EXPECT_EQ(Value(rows, 2089), expected);
    const auto bytes = std::filesystem::file_size(hosts[c.name]);
    EXPECT_EQ(Value(rows, 2015), bytes < 1024 ? std::to_string(bytes) : std::to_string(bytes / 1024) + "KB");
    EXPECT_EQ(Value(rows, 2019), "<none>") << "no audio rows without sound";
  }
}

TEST(PropertiesTest, SongHasAudioRowsOnlyAndPhotoItsPictureSize) {
  EngineDevice dev;
  dev.SongClip("song.mp3", 2);
  std::string error;
  const std::vector<uint8_t> jpeg = ce::sim::EncodePhoto(ce::sim::PhotoFormat::Jpeg, ce::sim::QuartersPicture(200, 150), &error);
  ASSERT_FALSE(jpeg.empty()) << error;
  dev.Write("SDMMC/Photo/bars.jpg", std::string(jpeg.begin(), jpeg.end()));
  ASSERT_TRUE(ks::InstallKsPreview(dev.device(), u"\\ShellDisk\\VideoPlayer\\Filters\\ksPreview.dll"));
  ASSERT_TRUE(ce::sim::InstallModule(dev.device(), u"\\Windows\\ksPV.dll", kspv::KsPvModule()));
  std::vector<PropertyRow> song;
  std::vector<PropertyRow> photo;
  std::vector<PropertyRow> missing;
  dev.Run([&] {
    song = GatherPropertyRows(u"\\SDMMC\\song.mp3");
    photo = GatherPropertyRows(u"\\SDMMC\\Photo\\bars.jpg");
    missing = GatherPropertyRows(u"\\SDMMC\\gone.mp4");
  });
  std::vector<int32_t> labels;
  for (const PropertyRow& r : song) labels.push_back(r.labelId);
  EXPECT_EQ(labels, (std::vector<int32_t>{2012, 2013, 2016, 2015, 2019, 2020, 2021}));
  EXPECT_EQ(Value(song, 2016), "00:00:02");
  EXPECT_EQ(Value(song, 2020), "44100");
  EXPECT_EQ(Value(song, 2021), "2");
  EXPECT_EQ(Value(photo, 2012), "bars.jpg");
  EXPECT_EQ(Value(photo, 2013), "\\SDMMC\\Photo");
  EXPECT_EQ(Value(photo, 2014), "200 X 150");
  EXPECT_EQ(Value(photo, 2015), std::to_string(jpeg.size() / 1024) + "KB");
  // A file the plug-in cannot read: a cleared record.
  EXPECT_EQ(Value(missing, 2012), "");
  EXPECT_EQ(Value(missing, 2016), "00:00:00");
  EXPECT_EQ(missing.size(), 4u);
}

}  // namespace
}  // namespace kinolet
