// The properties screen's rows for generated clips, a song and a photo, checked against ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "ce/sim/sample_visuals.h"
#include "ce/dialogs.h"
#include "ce/kernel.h"
#include "ce/sim/screen.h"
#include "ce/windows.h"
#include "media/kinolet/screens/property_dialog.h"
#include "media/kinolet/screens/property_source.h"
#include "media/kinolet/tests/engine_test_support.h"
#include "media/kinolet/tests/screen_test_support.h"
#include "platform/plugins/ks_preview/ks_preview.h"
#include "plugins/ks_pv.h"

namespace kinolet::properties_test {
namespace {

using test::EngineDevice;
using test::Narrow;

// ffprobe's key=value lines for the first stream of the kind (v or a) and the container.
std::map<std::string, std::string> Probe(const std::string& host, const char* kind = "v") {
  // Asking for nw=1 drops the section wrappers, so each line is a bare key=value pair. The kind
  // becomes the stream selector, for example "v:0" for the first video stream. The single quotes
  // keep a path with blanks in one shell word.
  const std::string text = test::Shell(std::string("ffprobe -v error -select_streams ") + kind +
                                       ":0 -show_entries stream=width,height,r_frame_rate,sample_rate,bit_rate "
                                       "-show_entries format=duration -of default=nw=1 '" +
                                       host + "'");
  // One flat map is enough because no key is asked for twice: bit_rate comes from the stream alone
  // and duration from the container alone.
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // The split is at the first '=': "width=320" gives the key "width" and the value "320". Lines
    // without '=' are dropped.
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

// Encodes all clips first, then probes each one on the host and gathers its rows on the device.
// The expected texts are formatted from ffprobe's raw numbers, so the encoder's exact output need
// not be known here.
TEST(PropertiesTest, ClipsAgreeWithFfprobe) {
  if (std::system("ffprobe -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffprobe missing";
  EngineDevice dev;
  struct Clip {
    const char* name;
    const char* size;
    const char* rate;
    int seconds;
    const char* encoder;
    const char* codec;  // as the screen names it
  };
  // The clips differ in codec, container, picture size and rate. The rate 30000/1001 is the one
  // that needs rounding on the screen, to 29.97.
  const Clip clips[] = {{"bars25.mp4", "320x240", "25", 3, "mpeg4 -q:v 3", "MPEG4"},
                        {"bars2997.mp4", "176x144", "30000/1001", 2, "libx264 -profile:v main", "H264"},
                        {"bars.wmv", "176x144", "15", 2, "wmv2", "WMV"}};
  std::map<std::string, std::string> hosts;
  for (const Clip& c : clips) {
    // Clip returns the file's host path. It is kept by name because both ffprobe and the file size
    // check below read the file from the host side.
    hosts[c.name] =
        dev.Clip(c.name, std::string("-f lavfi -i smptebars=size=") + c.size + ":rate=" + c.rate +
                             ":duration=" + std::to_string(c.seconds) + " -pix_fmt yuv420p -c:v " + c.encoder);
  }
  ASSERT_TRUE(ks::InstallKsPreview(dev.device(), u"\\ShellDisk\\VideoPlayer\\Filters\\ksPreview.dll"));
  for (const Clip& c : clips) {
    SCOPED_TRACE(c.name);
    const auto probe = Probe(hosts[c.name]);
    std::vector<PropertyRow> rows;
    // The same file is now named by its device path, for example \SDMMC\bars25.mp4. The rows are
    // captured by reference so that they can be checked after the run.
    dev.Run([&] { rows = GatherPropertyRows(u"\\SDMMC\\" + test::Wide(c.name)); });
    EXPECT_EQ(Value(rows, 2012), c.name);
    // The folder is the path without the file name and without a trailing backslash.
    EXPECT_EQ(Value(rows, 2013), "\\SDMMC");
    EXPECT_EQ(Value(rows, 2017), c.codec);
    EXPECT_EQ(Value(rows, 2018), probe.at("width") + " X " + probe.at("height"));
    // Duration to the second, as the screen shows it.
    const int seconds = static_cast<int>(std::stod(probe.at("duration")));
    // The fixed "00:00:" holds only while the test clips stay under a minute. The cast above cuts
    // fractions, so 2.002 seconds is expected as 00:00:02.
    char duration[16];
    std::snprintf(duration, sizeof duration, "00:00:%02d", seconds);
    EXPECT_EQ(Value(rows, 2016), duration);
    const std::string rate = probe.at("r_frame_rate");
    // ffprobe writes the rate as a fraction: "25/1" becomes 25.00 and "30000/1001" becomes 29.97
    // after the division and the two-digit format.
    const size_t slash = rate.find('/');
    const double fps = std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
    char expected[16];
    std::snprintf(expected, sizeof expected, "%2.2f", fps);
    EXPECT_EQ(Value(rows, 2089), expected);
    const auto bytes = std::filesystem::file_size(hosts[c.name]);
    // Sizes under 1024 bytes appear as a bare number. Larger ones are divided with the remainder
    // dropped, so 2047 bytes would read 1KB.
    EXPECT_EQ(Value(rows, 2015), bytes < 1024 ? std::to_string(bytes) : std::to_string(bytes / 1024) + "KB");
    EXPECT_EQ(Value(rows, 2019), "<none>") << "no audio rows without sound";
  }
}

// The missing file is gathered last, after two readable ones, so its zero duration and short row
// list also show that nothing of the song or the photo carries over.
TEST(PropertiesTest, SongHasAudioRowsOnlyAndPhotoItsPictureSize) {
  EngineDevice dev;
  const std::string songHost = dev.SongClip("song.mp3", 2);
  std::string error;
  const std::vector<uint8_t> jpeg =
      ce::sim::EncodePhoto(ce::sim::PhotoFormat::Jpeg, ce::sim::QuartersPicture(200, 150), &error);
  // An empty result means that encoding failed. The test stops here because the file and the
  // expected size below both come from these bytes.
  ASSERT_FALSE(jpeg.empty()) << error;
  // Building the string from iterators keeps the zero bytes inside the JPEG, so the file is
  // exactly jpeg.size() bytes long.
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
  // Comparing the whole list fixes the order, with duration (2016) ahead of size (2015), and also
  // proves that the video rows 2017, 2018 and 2089 are absent.
  EXPECT_EQ(labels, (std::vector<int32_t>{2012, 2013, 2016, 2015, 2019, 2020, 2021}));
  EXPECT_EQ(Value(song, 2016), "00:00:02");
  // The codec, sample rate and bit rate ffprobe reads.
  const auto probe = Probe(songHost, "a");
  EXPECT_EQ(Value(song, 2019), "MP3");
  // Sample rate and bit rate are compared with ffprobe's digits as they are, so these rows carry
  // no unit and no scaling.
  EXPECT_EQ(Value(song, 2020), probe.at("sample_rate"));
  EXPECT_EQ(Value(song, 2021), probe.at("bit_rate"));
  EXPECT_EQ(Value(photo, 2012), "bars.jpg");
  EXPECT_EQ(Value(photo, 2013), "\\SDMMC\\Photo");
  EXPECT_EQ(Value(photo, 2014), "200 X 150");
  // This expects the KB form without a branch for small files, so the test picture has to encode
  // to at least 1024 bytes.
  EXPECT_EQ(Value(photo, 2015), std::to_string(jpeg.size() / 1024) + "KB");
  // A file the plug-in cannot read: a cleared record, but for the name and folder of its path and
  // a size that cannot be queried.
  EXPECT_EQ(Value(missing, 2012), "gone.mp4");
  EXPECT_EQ(Value(missing, 2013), "\\SDMMC");
  EXPECT_EQ(Value(missing, 2015), "-1");
  EXPECT_EQ(Value(missing, 2016), "00:00:00");
  // The four labels checked above are therefore the whole list: no codec, picture or sound rows.
  EXPECT_EQ(missing.size(), 4u);
}

// There is no item for the table here. The dialog still has one after Create, placed by the skin's
// [ListProp] section.
constexpr ce::DialogItemTemplate kItems[] = {
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonClose, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticTitle, u"STATIC", u""},
};
constexpr ce::DialogTemplate kTemplate = {ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 480, 272, u"", {}, 0, kItems};
// The entry holds a pointer to kTemplate. Both have static storage, so the pointer stays valid for
// the whole run. The id is the one later passed to Create.
const ce::DialogResource kDialogs[] = {{CDialogProperty::kTemplateId, &kTemplate}};
const ce::ResourceTable kResources = {{}, kDialogs, {}};

// Writes the FF FE byte order mark and then each character as its byte followed by zero, so 'N'
// becomes 4E 00. This is right for ASCII input only, since a multi-byte UTF-8 character would be
// split into separate units.
std::string Utf16(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (char c : text) out += std::string{c, '\0'};
  return out;
}

TEST(PropertiesTest, ScreenShowsTheClipsTable) {
  EngineDevice dev;
  dev.Clip("bars.mp4",
           "-f lavfi -i smptebars=size=320x240:rate=25:duration=3 -f lavfi -i sine=frequency=1000:duration=3 "
           "-pix_fmt yuv420p -c:v mpeg4 -q:v 3 -c:a aac -shortest");
  ASSERT_TRUE(ks::InstallKsPreview(dev.device(), u"\\ShellDisk\\VideoPlayer\\Filters\\ksPreview.dll"));
  ce::sim::RegisterResources(dev.device(), u"Kinolet.exe", kResources);
  dev.Write("ShellDisk/VideoPlayer/Skin/bg.bmp", test::Bmp(480, 272, test::Rgb(30, 40, 80)));
  dev.Write("ShellDisk/VideoPlayer/Skin/SkinProp.txt",
            "[ImageBG]\r\nImageFile=bg.bmp\r\n"
            "[StaticTitle]\r\nX=10\r\nY=8\r\nWidth=200\r\nHeight=20\r\n"
            "[ListProp]\r\nX=10\r\nY=36\r\nWidth=460\r\nHeight=228\r\nFontName=DejaVu Sans\r\nFontSize=13\r\n");
  // The numbers are the same label ids that PropertyRow carries, so id 2012 turns into "Name" in
  // the first row.
  dev.Write("ShellDisk/VideoPlayer/Skin/English.txt",
            Utf16("2011\tProperties\r\n2012\tName\r\n2013\tFolder\r\n2015\tSize\r\n2016\tDuration\r\n"
                  "2017\tVideo codec\r\n2018\tPicture\r\n2019\tAudio codec\r\n2020\tSample rate\r\n"
                  "2021\tChannels\r\n2022\tValue\r\n2089\tFrame rate\r\n"));
  ce::sim::Image shot;
  dev.Run([&] {
    CDialogProperty screen;
    // The path is set before Create, and the rows are read straight after it, before any message
    // has been dispatched.
    screen.SetFile(u"\\SDMMC\\bars.mp4");
    ASSERT_TRUE(screen.Create(CDialogProperty::kTemplateId, nullptr));
    const auto& rows = screen.Table().Rows();
    // A song's seven rows plus video codec, picture and frame rate make ten. The assertion also
    // guards the fixed indexes below.
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], (std::pair<std::u16string, std::u16string>{u"Name", u"bars.mp4"}));
    EXPECT_EQ(rows[2], (std::pair<std::u16string, std::u16string>{u"Duration", u"00:00:03"}));
    EXPECT_EQ(rows[5], (std::pair<std::u16string, std::u16string>{u"Picture", u"320 X 240"}));
    EXPECT_EQ(rows[6], (std::pair<std::u16string, std::u16string>{u"Frame rate", u"25.00"}));
    EXPECT_EQ(rows[8], (std::pair<std::u16string, std::u16string>{u"Sample rate", u"44100"}));
    EXPECT_EQ(screen.Table().ColumnWidth(0), 160);
    EXPECT_EQ(screen.Table().ColumnWidth(1), 312);
    screen.Invalidate(ce::TRUE);
    const ce::DWORD end = ce::GetTickCount() + 100;
    // The signed difference keeps working when the tick counter wraps: with end at 0x20 and now at
    // 0xFFFFFFC0 it is 96, still positive.
    while (static_cast<int32_t>(end - ce::GetTickCount()) > 0) {
      ce::MSG msg;
      while (ce::PeekMessage(&msg, ce::HWND{}, 0, 0, ce::PM_REMOVE)) ce::DispatchMessage(&msg);
      ce::Sleep(10);
    }
    // The picture has to be taken before DestroyWindow, while the dialog is still on the screen.
    shot = ce::sim::CaptureScreen(dev.device());
    screen.DestroyWindow();
  });
  // The picture is left in the build folder to be looked at. The test checks only that it could be
  // written, not its pixels.
  const auto out = std::filesystem::path(NAV_BINARY_DIR) / "media" / "kinolet" / "tests" / "properties_dialog.png";
  std::string error;
  ASSERT_TRUE(ce::sim::WritePng(out, shot, &error)) << error;
}

}  // namespace
}  // namespace kinolet::properties_test
