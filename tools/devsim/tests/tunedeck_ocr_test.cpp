// Tunedeck's screens read back with tesseract, as a person reads them: the song list showing
// the titles of ID3v2.2 tags, and the play view's title reading whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/tunedeck/tests/tunedeck_app_fixture.h"
#include "media/tunedeck/tests/tunedeck_screens_fixture.h"
#include "tools/testsupport/screen_ocr.h"

namespace {

namespace fs = std::filesystem;
using tunedeck::test::ReadBmp24;
using tunedeck::test::ScreenCase;
using tunedeck::test::TunedeckAppTest;
using tunedeck::test::TunedeckScreensTest;

// Songs tagged in ID3v2.2 (three-character frames) are listed by their tag's title, as the v2.3
// song beside them, not by their file names.
TEST_F(TunedeckAppTest, TheSongListShowsTheTitlesOfAnId3v22Tag) {
  if (!testsupport::OcrAvailable()) GTEST_SKIP() << "tesseract is not installed";
  std::string error;
  const auto audio = ce::sim::EncodeTone(ce::sim::SampleFormat::Mp3, {440.0, 1.0}, {}, &error);
  ASSERT_FALSE(audio.empty()) << error;
  const fs::path flash = device_.FileSystemRoot() / "MyFlashDisk" / "Music";
  fs::create_directories(flash);
  auto write = [&](const char* name, const ce::sim::SongTags& tags, int version) {
    std::vector<uint8_t> bytes = ce::sim::Id3v2Tag(tags, version);
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    std::ofstream(flash / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write("track07.mp3", {u"Marble Halls", u"Old Tagger", u"Version Two"}, 2);
  write("track08.mp3", {u"Nightingale", u"Old Tagger", u"Version Two"}, 2);
  write("track09.mp3", {u"Orchard Song", u"New Tagger", u"Version Three"}, 3);
  ce::sim::RemoveStorageCard(device_);
  Step([&] { Start(); });
  const ce::sim::Image shot = ce::sim::CaptureScreen(device_);
  const std::vector<std::string> want = {"Marble Halls", "Nightingale", "Orchard Song"};
  for (int r = 0; r < 3; ++r) {
    const auto row = testsupport::OcrText(shot, {40, Row(r).y - 20, 430, Row(r).y + 20}, 3, true);
    ASSERT_TRUE(row.has_value());
    EXPECT_NE(row->find(want[static_cast<size_t>(r)]), std::string::npos) << "row " << r << ": " << *row;
    EXPECT_EQ(row->find("track"), std::string::npos) << "row " << r << ": " << *row;
  }
}

using PlayViewTest = TunedeckScreensTest;

// Tapped as a person does: a song of the list opens the play view, whose title reads whole beside
// picture button A; a tap on the picture area brings up the panel, and the volume thumb dragged
// to the far right stands at the end of its track, which ends with the slider.
TEST_P(PlayViewTest, TheTitleReadsWholeAndTheVolumeThumbReachesTheTrackEnd) {
  const bool wide = GetParam().width == 480;
  const ce::RECT title = wide ? ce::RECT{17, 242, 308, 266} : ce::RECT{13, 216, 181, 238};
  const ce::RECT volume = wide ? ce::RECT{105, 8, 315, 28} : ce::RECT{73, 10, 213, 30};
  const uint32_t thumbId = wide ? 2318 : 318, trackId = wide ? 2238 : 238, backgroundId = wide ? 2190 : 190;
  const int thumbWidth = wide ? 24 : 20;
  const ce::POINT firstRow = wide ? ce::POINT{200, 32 + 20} : ce::POINT{150, 30 + 17};
  ce::sim::Image titleShot, panelShot;
  Step([&] {
    ce::sim::DeviceInput input(device_);
    StartProcess();
    ce::Sleep(3000);
    ASSERT_TRUE(Browser());
    input.Tap(firstRow);  // "A440 Tone", the first song by title
    ce::Sleep(1500);
    ASSERT_TRUE(PlayView(Browser()));
    titleShot = ce::sim::CaptureScreen(device_);
    input.Tap({120, 120});  // the picture area: the panel comes up
    ce::Sleep(100);
    const int y = (volume.top + volume.bottom) / 2;
    std::vector<ce::POINT> path;  // from the track's middle to beyond its right end
    for (int x = (volume.left + volume.right) / 2; x <= volume.right + 15; x += 10) path.push_back({x, y});
    input.Drag(path);  // the first touch outside the inner area also enables the sliders
    input.Drag(path);
    ce::Sleep(100);
    panelShot = ce::sim::CaptureScreen(device_);
  });
  if (testsupport::OcrAvailable()) {
    const auto read = testsupport::OcrText(titleShot, {title.left, title.top, title.right, title.bottom}, 3, true);
    ASSERT_TRUE(read);
    EXPECT_NE(read->find("A440 Tone"), std::string::npos) << *read;
  }
  // Picture button A shows whole and ends left of the title's rectangle.
  const ce::POINT pictureA{4, wide ? 238 : 213};
  const auto picture = ReadBmp24(device_.FileSystemRoot() / "ShellDisk" / "Shell" / "Tunedeck" /
                                 (std::to_string(wide ? 2235 : 235) + ".bmp"));
  ASSERT_TRUE(picture);
  EXPECT_EQ(PictureDifferences(titleShot, wide ? 2235 : 235, pictureA.x, pictureA.y), 0);
  EXPECT_LE(pictureA.x + picture->width, title.left);
  const auto background = ReadBmp24(device_.FileSystemRoot() / "ShellDisk" / "Shell" / "Tunedeck" /
                                    (std::to_string(backgroundId) + ".bmp"));
  const auto track =
      ReadBmp24(device_.FileSystemRoot() / "ShellDisk" / "Shell" / "Tunedeck" / (std::to_string(trackId) + ".bmp"));
  ASSERT_TRUE(background && track);
  // The thumb at the right end of the slider.
  EXPECT_EQ(PictureDifferences(panelShot, thumbId, volume.right - thumbWidth, volume.top), 0);
  int64_t trackEnd = 0, beyond = 0;
  const int rows = std::min<int>(volume.bottom - volume.top, track->height);
  const int firstRowOfTrack = (track->height - rows) / 2;
  for (int j = 0; j < rows; ++j) {
    // The track's last column is the slider's last column, beside the thumb.
    const int y = volume.top + (volume.bottom - volume.top - rows) / 2 + j;
    trackEnd += (panelShot.At(volume.right - 1, y) & 0xFFFFFF) !=
                track->rgb[static_cast<size_t>((firstRowOfTrack + j) * track->width + track->width - 1)];
  }
  for (int y = volume.top; y < volume.top + track->height; ++y) {
    for (int x = volume.right; x < (wide ? 400 : 250); ++x) {  // up to the buttons: the background
      beyond += (panelShot.At(x, y) & 0xFFFFFF) != background->rgb[static_cast<size_t>(y * background->width + x)];
    }
  }
  EXPECT_EQ(trackEnd, 0);
  EXPECT_EQ(beyond, 0);
}

INSTANTIATE_TEST_SUITE_P(BothSizes, PlayViewTest,
                         ::testing::Values(ScreenCase{320, 240, false}, ScreenCase{480, 272, false}));

}  // namespace
