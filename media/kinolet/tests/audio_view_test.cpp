// The audio page: equalizer bars of 16 segments from the band levels, a tag line that scrolls
// only when it does not fit, and what the engine's states do to the bars.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ce/sim/screen.h"
#include "ce/windows.h"
#include "media/kinolet/engine/engine_codes.h"
#include "media/kinolet/screens/audio_view.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/tests/engine_test_support.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "media/kinolet/tests/screen_test_support.h"
#include "platform/plugins/ks_id3/ks_id3.h"

namespace kinolet::audio_view_test {
namespace {

using test::PlayerDevice;

// These four repeat X, Y, Width and Height of [PictureEQParam] in kSkin and must change together
// with them.
constexpr int32_t kBarX = 100;
constexpr int32_t kBarY = 60;
constexpr int32_t kPitch = 24;
constexpr int32_t kSegment = 5;
constexpr uint32_t kGreen = 0x00FF00;

using test::Bmp;

// The equalizer view has room for exactly ten bars of 16 segments: 10 * 24 = 240 wide and 16 * 5 =
// 80 high. The tag line is just 120 wide, so that a long file name has to scroll.
constexpr char kSkin[] =
    "[StaticID3Text]\r\nX=10\r\nY=10\r\nWidth=120\r\nHeight=24\r\nTextColor=0xFFFFFF\r\nFontName=Tahoma\r\n"
    "FontSize=16\r\n"
    "[StaticLyric]\r\nX=10\r\nY=36\r\nWidth=300\r\nHeight=20\r\nFontName=Tahoma\r\n"
    "[PictureEQView]\r\nX=100\r\nY=60\r\nWidth=240\r\nHeight=80\r\n"
    "[PictureEQIcon]\r\nImageFile=bar.bmp\r\n"
    "[PictureEQParam]\r\nX=100\r\nY=60\r\nWidth=24\r\nHeight=5\r\n";

// A host window with the audio page over its top part.
class AudioViewTest : public ::testing::Test {
 protected:
  // One segment of pure green, 20 wide in a pitch of 24, so a pixel can be told from the black
  // background by its colour alone.
  AudioViewTest() { dev_.Write("ShellDisk/VideoPlayer/Skin/bar.bmp", Bmp(20, kSegment, test::Rgb(0, 255, 0))); }

  // Runs the body on a guest thread with a created and skinned page, then destroys the page before
  // its host. The windows are gone when this returns, so whatever a test wants to see of them it
  // must fetch inside the body.
  template <typename Body>
  void WithView(Body body) {
    dev_.Run([&] {
      mfc::CWnd host;
      ASSERT_TRUE(
          host.CreateEx(0, nullptr, u"Host", ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 0, 480, 272}, nullptr, 0));
      CWndAudioView view;
      ASSERT_TRUE(view.Create(&host, ce::RECT{0, 0, 480, 188}, ce::WS_CHILD | ce::WS_VISIBLE));
      CSkinFile skin;
      skin.LoadText(kSkin);
      view.ApplySkin(skin, u"\\ShellDisk\\VideoPlayer\\Skin\\");
      body(view);
      view.DestroyWindow();
      host.DestroyWindow();
    });
  }

  PlayerDevice dev_;
};

// The pairs sit on both sides of a step: 95 / 6 is 15 and 96 / 6 is 16. Negative levels give 0,
// and 250, which would be 41, stops at 16.
TEST(EqualizerSegmentsTest, SixPointsASegmentUpToSixteen) {
  const std::pair<int32_t, int32_t> cases[] = {{-20, 0}, {0, 0},  {5, 0},   {6, 1},   {11, 1},   {12, 2},
                                               {47, 7},  {48, 8}, {95, 15}, {96, 16}, {100, 16}, {250, 16}};
  for (const auto& [level, segments] : cases) EXPECT_EQ(EqualizerSegments(level), segments) << level;
}

TEST_F(AudioViewTest, BarsShowOneBarPictureSegmentPerSixPoints) {
  const std::array<int32_t, 10> levels = {0, 5, 6, 12, 47, 48, 95, 96, 100, 3};
  ce::sim::Image shot;
  WithView([&](CWndAudioView& view) {
    view.SetBandLevels(levels);
    // No message loop runs here, so the repaint is forced before the screen is captured.
    ce::UpdateWindow(view.m_hWnd);
    shot = ce::sim::CaptureScreen(dev_.device());
  });
  for (size_t i = 0; i < levels.size(); ++i) {
    SCOPED_TRACE(i);
    // Ten pixels into the column lies within the 20-pixel bar picture; for bar 3 that is 100 + 72
    // + 10 = 182.
    const int32_t x = kBarX + static_cast<int32_t>(i) * kPitch + 10;
    const int32_t n = EqualizerSegments(levels[i]);
    // The column is black down to its first segment, then bar picture to the bottom.
    int32_t green = 0;
    int32_t firstGreen = -1;
    for (int32_t y = kBarY; y < kBarY + 16 * kSegment; ++y) {
      const uint32_t p = shot.At(x, y) & 0xFFFFFF;
      if (p == kGreen) {
        ++green;
        if (firstGreen < 0) firstGreen = y;
      } else {
        EXPECT_EQ(p, 0u) << "y " << y;
      }
    }
    // Together with the first green row this proves an unbroken bar. Level 47 gives 7 segments: 35
    // green rows starting at 60 + 9 * 5 = 105, which is just what is left down to row 139.
    EXPECT_EQ(green, n * kSegment);
    if (n > 0) {
      EXPECT_EQ(firstGreen, kBarY + (16 - n) * kSegment);
    }
  }
}

TEST_F(AudioViewTest, StoppedOrRewoundEngineClearsTheBarsPausedKeepsThem) {
  WithView([&](CWndAudioView& view) {
    const std::array<int32_t, 10> full = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
    struct Case {
      int32_t state;
      bool cleared;
    } cases[] = {{kGraphPaused, false}, {kGraphStopped, true}, {kGraphCued, true}, {kGraphRunning, false}};
    // The levels are filled again before each state, so a 0 can only come from that state. Running
    // comes last, which leaves a live timer for StopTimers to end.
    for (const Case& c : cases) {
      SCOPED_TRACE(c.state);
      view.SetBandLevels(full);
      view.OnEngineState(c.state);
      EXPECT_EQ(view.BandLevels()[0], c.cleared ? 0 : 100);
      EXPECT_EQ(view.TimerRunning(CWndAudioView::kEqualizerTimer), c.state == kGraphRunning);
    }
    view.StopTimers();
    EXPECT_EQ(view.BandLevels()[9], 0);
    EXPECT_FALSE(view.TimerRunning(CWndAudioView::kEqualizerTimer));
  });
}

TEST_F(AudioViewTest, TagLineScrollsOnlyWhenTooWideAndStartsAgainWhenItsTailFits) {
  WithView([&](CWndAudioView& view) {
    // Without the tag plug-in the line shows the file's name.
    view.SetMedia(u"\\SDMMC\\a.mp3");
    EXPECT_EQ(view.TagText(), u"a.mp3");
    EXPECT_FALSE(view.TagShowsTags());
    EXPECT_FALSE(view.TimerRunning(CWndAudioView::kTagScrollTimer));
    // The timer message is sent by hand although the timer is off: text that fits must not move
    // even then. Sending ticks directly also spares the test any waiting.
    ce::SendMessage(view.m_hWnd, ce::WM_TIMER, CWndAudioView::kTagScrollTimer, 0);
    EXPECT_EQ(view.TagOffset(), 0);

    const std::u16string name = u"A rather long file name that needs scrolling.mp3";
    view.SetMedia(u"\\SDMMC\\" + name);
    EXPECT_EQ(view.TagText(), name);
    ASSERT_TRUE(view.TimerRunning(CWndAudioView::kTagScrollTimer));
    std::vector<int32_t> offsets;
    // Twice the length is enough for two full runs, because the line starts again before as many
    // steps as the name has characters.
    for (int i = 0; i < 2 * static_cast<int>(name.size()); ++i) {
      ce::SendMessage(view.m_hWnd, ce::WM_TIMER, CWndAudioView::kTagScrollTimer, 0);
      offsets.push_back(view.TagOffset());
    }
    // One character a step, back to the start once, and the same run again.
    size_t reset = 0;
    while (reset < offsets.size() && offsets[reset] != 0) ++reset;
    // reset is the index of the first tick that put the line back to 0. Without one, the
    // comparisons below would have nothing to compare.
    ASSERT_LT(reset, offsets.size());
    ASSERT_GT(reset, 1u);
    // The restart comes while the end of the name is still in view, not after the last character
    // has scrolled out.
    EXPECT_LT(reset, name.size());
    for (size_t i = 0; i < reset; ++i) EXPECT_EQ(offsets[i], static_cast<int32_t>(i + 1));
    // A run repeats every reset + 1 ticks. With reset at 20, offsets[20] is 0, offsets[21] must
    // equal offsets[0], which is 1, and the check ends at offsets[40] against offsets[19].
    for (size_t i = reset + 1; i < offsets.size() && i <= 2 * reset; ++i) EXPECT_EQ(offsets[i], offsets[i - reset - 1]);
    // A new text starts from its first character.
    view.SetMedia(u"\\SDMMC\\b.mp3");
    EXPECT_EQ(view.TagOffset(), 0);
    EXPECT_FALSE(view.TimerRunning(CWndAudioView::kTagScrollTimer));
  });
}

TEST_F(AudioViewTest, TagLineRotatesThroughTheTagsWithTheirLabels) {
  // Tags written by ffmpeg, read through the tag plug-in; no genre.
  const std::filesystem::path mp3 = dev_.Host("SDMMC/Tagged.mp3");
  // ffmpeg does not create missing directories, so the folder is made first.
  std::filesystem::create_directories(mp3.parent_path());
  test::Shell(
      "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -id3v2_version 3 -metadata title='Sine Test' "
      "-metadata artist='Tone Maker' -metadata album='Test Tones' '" +
      mp3.string() + "' 2>&1");
  ASSERT_TRUE(std::filesystem::exists(mp3));
  std::string english = "\xFF\xFE";
  for (char c : std::string("2004\tTitle\r\n2005\tAlbum\r\n2006\tArtist\r\n2007\tGenre\r\n2008\tNo lyrics\r\n")) {
    english += std::string{c, '\0'};
  }
  dev_.Write("ShellDisk/VideoPlayer/Skin/English.txt", english);
  WithView([&](CWndAudioView& view) {
    // Installed before SetMedia; without the plug-in the line would show the file name, as in the
    // test above.
    ASSERT_TRUE(ks::InstallKsId3(dev_.device(), u"\\ShellDisk\\VideoPlayer\\ksID3.Dll"));
    // The labels come from the language file, so it is loaded before UpdateLanguage and before the
    // tags are put together.
    TheLanguageText().Reload(CAppPath::GetSkinDir(), u"");
    view.UpdateLanguage();
    view.SetMedia(u"\\SDMMC\\Tagged.mp3");
    EXPECT_TRUE(view.TagShowsTags());
    EXPECT_EQ(view.TagText(), u"Title: Sine Test");
    // The order is title, artist, album, genre, then title again. The missing genre is not
    // skipped: its label appears with nothing behind it.
    const std::u16string next[] = {u"Artist: Tone Maker", u"Album: Test Tones", u"Genre: ", u"Title: Sine Test"};
    for (const std::u16string& want : next) {
      ce::SendMessage(view.m_hWnd, ce::WM_TIMER, CWndAudioView::kTagTimer, 0);
      EXPECT_EQ(view.TagText(), want);
    }
    // Without lyrics the lyric line names their absence.
    view.ShowLyric();
    EXPECT_EQ(view.LyricText(), u"No lyrics");
  });
}

}  // namespace
}  // namespace kinolet::audio_view_test
