// The settings screen on a device: pages and their controls, the equalizer sliders moved by the
// stylus writing the stored record at once (and heard through the engine), Cancel writing the
// stored gains back, OK storing the choices, and the effect preview drawn by the photo plug-in.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "ce/dialogs.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "media/kinolet/screens/equalizer_profile.h"
#include "media/kinolet/screens/setting_dialog.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/tests/engine_test_support.h"
#include "plugins/ks_pv.h"
#include "media/kinolet/tests/screen_test_support.h"
#include "platform/tests/golden.h"

namespace kinolet::setting_screen_test {
namespace {

using test::EngineDevice;

// Create finds the dialog by kTemplateId in these resources, which WriteSkin registers under the
// program's name.
const ce::DialogResource kDialogs[] = {CDialogSetting::Resource()};
const ce::ResourceTable kResources = {{}, kDialogs, {}};

using test::Bmp;

std::string Node(const std::string& name, const std::string& image, int x, int y, int w, int h,
                 const std::string& more = "") {
  // Builds one section of the skin file. ImageFile is left out when there is no image, and the
  // extra text is appended as it is, so it must end its own lines with CR LF.
  std::string s = "[" + name + "]\r\n";
  if (!image.empty()) s += "ImageFile=" + image + "\r\n";
  return s + "X=" + std::to_string(x) + "\r\nY=" + std::to_string(y) + "\r\nWidth=" + std::to_string(w) +
         "\r\nHeight=" + std::to_string(h) + "\r\n" + more;
}

// BKColor has its bytes in the order blue, green, red: 0x503010 is the same colour as the
// background picture's Rgb(16, 48, 80), so texts blend into the screen.
constexpr const char* kText = "FontName=DejaVu Sans\r\nFontSize=14\r\nTextColor=0xFFFFFF\r\nBKColor=0x503010\r\n";
constexpr int kSliderTop = 70;
constexpr int kSliderHeight = 161;  // the channel picture's height: 40 steps of about 4 pixels

// combos: the zoom mode and the profile are chosen in combo boxes instead of list-statics.
std::string SettingSkin(bool zoomControl, bool combos) {
  std::string s = Node("ImageBG", "bg.bmp", 0, 0, 480, 272);
  const char* pages[] = {"ButtonGeneral", "ButtonVideo", "ButtonAudio", "ButtonPhoto"};
  // The page buttons stand at x = 10, 80, 150 and 220. The combo box test computes its tap on the
  // audio button from the same step of 70.
  for (int i = 0; i < 4; ++i) s += Node(pages[i], "page.bmp", 10 + i * 70, 30, 64, 28);
  s += Node("ButtonOk", "ok.bmp", 330, 236, 64, 28) + Node("ButtonCancel", "cancel.bmp", 400, 236, 64, 28);
  s += Node("StaticTitle", "", 10, 4, 300, 20, kText);
  s += Node("StaticFullScreen", "", 20, 80, 200, 24, kText) + Node("ButtonFullScreen", "check.bmp", 230, 80, 28, 28);
  // A skin has either the combo box or the list with its two arrow buttons, and with zoomControl
  // false it has neither, whatever combos says.
  if (zoomControl && combos) {
    s += Node("StaticZoomMode", "", 20, 120, 200, 24, kText) + Node("ComboBoxZoomMode", "", 230, 120, 150, 24, kText);
  } else if (zoomControl) {
    s += Node("StaticZoomMode", "", 20, 120, 200, 24, kText) + Node("ListStaticZoomMode", "", 230, 120, 150, 24, kText);
    s += Node("ButtonZoomModePrev", "arrow.bmp", 190, 120, 28, 28) +
         Node("ButtonZoomModeNext", "arrow.bmp", 390, 120, 28, 28);
  }
  if (combos) {
    s += Node("StaticProfile", "", 300, 70, 170, 24, kText) + Node("ComboBoxProfile", "", 300, 100, 170, 24, kText);
  } else {
    s += Node("StaticProfile", "", 300, 70, 170, 24, kText) + Node("ListStaticProfile", "", 330, 100, 110, 24, kText);
    s += Node("ButtonProfilePrev", "arrow.bmp", 300, 100, 28, 28) +
         Node("ButtonProfileNext", "arrow.bmp", 442, 100, 28, 28);
  }
  const char* bands[] = {"SliderEQ31", "SliderEQ62", "SliderEQ125", "SliderEQ250", "SliderEQ500",
                         "SliderEQ1K", "SliderEQ2K", "SliderEQ4K",  "SliderEQ8K",  "SliderEQ16K"};
  // The sliders are 20 pixels wide at a step of 24, in rising order of frequency. Band 5, the 1
  // kHz slider, therefore starts at x = 40 + 5 * 24 = 160, which the pixel checks rely on.
  for (int i = 0; i < 10; ++i) {
    s += Node(bands[i], "eqchannel.bmp", 40 + i * 24, kSliderTop, 20, kSliderHeight,
              "ThumbFile=eqthumb.bmp\r\nKeyColor=0xFF00FF\r\n");
  }
  s += Node("PictureEQVolume", "eqvol.bmp", 4, kSliderTop, 30, kSliderHeight, "KeyColor=0xFF00FF\r\n");
  s += Node("PictureEQF", "eqf.bmp", 40, kSliderTop + kSliderHeight + 2, 240, 12, "KeyColor=0xFF00FF\r\n");
  // These photo controls use the same places as the video controls above. That works because the
  // screen shows one page's controls at a time.
  s += Node("StaticSliderTime", "", 20, 80, 150, 24, kText) + Node("ButtonTime1", "arrow.bmp", 180, 80, 28, 28);
  s += Node("StaticTime", "", 212, 80, 40, 24, kText) + Node("ButtonTime2", "arrow.bmp", 256, 80, 28, 28);
  s += Node("StaticEffect", "", 20, 120, 150, 24, kText) + Node("ListStaticEffect", "", 212, 120, 100, 24, kText);
  s +=
      Node("ButtonEffectPrev", "arrow.bmp", 180, 120, 28, 28) + Node("ButtonEffectNext", "arrow.bmp", 316, 120, 28, 28);
  // The two effect pictures have nodes of size 0: they supply only the image files, and the
  // preview appears in the area of StaticEffectView.
  s += Node("StaticEffectView", "", 360, 70, 100, 75) + Node("PictureEffectA", "fxa.bmp", 0, 0, 0, 0) +
       Node("PictureEffectB", "fxb.bmp", 0, 0, 0, 0);
  return s;
}

std::string English() {
  std::string text =
      "2010\tSettings\r\n2023\tFull screen\r\n2024\tEqualizer\r\n2025\tSlide time\r\n2026\tEffect\r\n"
      "2100\tFit\r\n2101\tFill\r\n2102\tZoom mode\r\n";
  const char* profiles[] = {"Flat", "Pop", "Rock", "Jazz", "Classic", "Dance", "Live", "Custom"};
  // The texts are numbered in profile order, so profile n has id 2038 + n, from 2038 for Flat to
  // 2045 for Custom.
  for (int i = 0; i < 8; ++i) text += std::to_string(2038 + i) + "\t" + profiles[i] + "\r\n";
  for (int i = 2027; i <= 2037; ++i) text += std::to_string(i) + "\tEffect " + std::to_string(i - 2027) + "\r\n";
  std::string out = "\xFF\xFE";
  // Each character becomes two bytes with a zero as the high byte, which is correct UTF-16 little
  // endian as long as the texts above stay plain ASCII.
  for (char c : text) out += std::string{c, '\0'};
  return out;
}

// A missing key or value gives an empty vector, so a comparison fails cleanly. The buffer of 64
// bytes is enough for the settings record of 13 words, 52 bytes; a value too large for it would
// also come back empty.
std::vector<uint8_t> ReadBinary(const char16_t* name) {
  ce::HKEY key{};
  if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"Software\\Equalizer", 0, ce::KEY_READ, &key) != 0) return {};
  std::vector<uint8_t> data(64);
  ce::DWORD type = 0;
  ce::DWORD size = static_cast<ce::DWORD>(data.size());
  const bool ok = ce::RegQueryValueEx(key, name, nullptr, &type, data.data(), &size) == 0;
  ce::RegCloseKey(key);
  data.resize(ok ? size : 0);
  return data;
}

// Little-endian bytes of int32 values (the settings record ends in a zero word after the gains).
std::vector<uint8_t> Bytes(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> out;
  for (int32_t v : values) {
    // The value is made unsigned before shifting so that negative gains give their two's
    // complement bytes: -20 becomes EC FF FF FF.
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k)));
  }
  return out;
}

using kinolet::test::Pump;

// A stylus tap on a slider at the position's pixel.
void TapSlider(CDialogSetting& screen, int32_t band, int32_t position) {
  const ce::HWND slider =
      screen.GetDlgItemHandle(static_cast<int>(CDialogSetting::kSliderIds[static_cast<size_t>(band)]));
  // Maps the 40 steps onto the slider's height, rounding to the nearest pixel: position 8 gives (8
  // * 161 + 20) / 40 = 32 and position 40 gives 161. The band indexes kSliderIds and must be from
  // 0 to 9.
  const int y = (position * kSliderHeight + 20) / 40;
  // SendMessage returns after the slider has handled the message, so a test can check the written
  // record right after the call without pumping.
  ce::SendMessage(slider, ce::WM_LBUTTONDOWN, 1, ce::MAKELPARAM(10, y));
  ce::SendMessage(slider, ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(10, y));
}

// Sends the command straight to the dialog and bypasses the button's window. It therefore works
// for a button on a page that is not showing or for a disabled one, unlike a tap through the
// device's input.
void Press(CDialogSetting& screen, ce::UINT id) { screen.SendMessage(ce::WM_COMMAND, id, 0); }

// The constructor writes a complete skin with the zoom list, so a test can create the screen right
// away. A test that needs other controls or pictures overwrites the files first, before Create
// reads them.
class SettingScreenTest : public ::testing::Test {
 protected:
  SettingScreenTest() { WriteSkin(true); }

  void WriteSkin(bool zoomControl, bool combos = false) {
    ce::sim::RegisterResources(dev_.device(), u"Kinolet.exe", kResources);
    EXPECT_TRUE(ce::sim::InstallModule(dev_.device(), u"\\Windows\\ksPV.dll", kspv::KsPvModule()));
    const std::string skin = "ShellDisk/VideoPlayer/Skin/";
    dev_.Write(skin + "SkinST.txt", SettingSkin(zoomControl, combos));
    dev_.Write(skin + "English.txt", English());
    dev_.Write(skin + "bg.bmp", Bmp(480, 272, test::Rgb(16, 48, 80)));
    // Button pictures are strips of four frames side by side: 256 / 4 = 64 pixels for the wide
    // buttons and 112 / 4 = 28 for the check box and the arrows.
    dev_.Write(skin + "page.bmp", Bmp(256, 28, test::Rgb(90, 90, 160)));
    dev_.Write(skin + "ok.bmp", Bmp(256, 28, test::Rgb(40, 160, 40)));
    dev_.Write(skin + "cancel.bmp", Bmp(256, 28, test::Rgb(160, 40, 40)));
    dev_.Write(skin + "check.bmp", Bmp(112, 28, test::Rgb(200, 200, 0)));
    dev_.Write(skin + "arrow.bmp", Bmp(112, 28, test::Rgb(180, 180, 180)));
    // The channel is key colour except for a grey bar in columns 8 to 11, so the screen shows
    // through on both sides. The thumb picture below holds two frames of 20 pixels, yellow and
    // white.
    ce::sim::Image channel = test::Picture(20, kSliderHeight, test::Rgb(255, 0, 255));
    test::FillPicture(channel, 8, 0, 4, kSliderHeight, test::Rgb(230, 230, 230));
    dev_.Write(skin + "eqchannel.bmp", test::BmpFile(channel));
    ce::sim::Image thumb = test::Picture(40, 10, test::Rgb(250, 200, 0));
    test::FillPicture(thumb, 20, 0, 20, 10, test::Rgb(255, 255, 255));
    dev_.Write(skin + "eqthumb.bmp", test::BmpFile(thumb));
    dev_.Write(skin + "eqvol.bmp", Bmp(30, kSliderHeight, test::Rgb(0, 200, 220)));
    dev_.Write(skin + "eqf.bmp", Bmp(240, 12, test::Rgb(220, 120, 0)));
    dev_.Write(skin + "fxa.bmp", Bmp(64, 48, test::Rgb(255, 0, 0)));
    dev_.Write(skin + "fxb.bmp", Bmp(64, 48, test::Rgb(0, 0, 255)));
  }

  static void StoreProfile(int32_t profile) {
    // Has to run on the device and before the screen is created, because the screen takes its
    // starting profile from what is stored here.
    CEqualizerProfile stored;
    stored.SetProfile(profile);
    ASSERT_TRUE(stored.Save());
  }

  EngineDevice dev_;
};

TEST_F(SettingScreenTest, SliderWritesAtOnceCancelWritesTheStoredGainsBack) {
  // Declared outside the run so that the picture can be saved and its pixels checked after the
  // device has finished.
  ce::sim::Image shot;
  dev_.Run([&] {
    StoreProfile(3);
    CDialogSetting screen;
    // The page is chosen before Create so that the window opens on the audio page.
    screen.SetPage(CDialogSetting::kPageAudio);
    ASSERT_TRUE(screen.Create(CDialogSetting::kTemplateId, nullptr));
    EXPECT_EQ(screen.ProfileSelection(), 3);
    // Profile 3's gains 5 4 0 6 6 4 6 9 4 6 on the sliders (position 20 - gain).
    const int32_t three[10] = {15, 16, 20, 14, 14, 16, 14, 11, 16, 14};
    for (int32_t i = 0; i < kEqualizerBands; ++i) EXPECT_EQ(screen.SliderPosition(i), three[i]) << i;

    // The next profile (4) moves the sliders and is written at once.
    Press(screen, CDialogSetting::kButtonProfileNext);
    EXPECT_EQ(screen.ProfileSelection(), 4);
    // Position is 20 minus gain: the gain 8 of the first band gives 12, and 11 in the last band
    // gives 9.
    EXPECT_EQ(screen.SliderPosition(0), 12);
    EXPECT_EQ(screen.SliderPosition(9), 9);
    // The record is 1 and 0, then the ten gains, then a zero word.
    EXPECT_EQ(ReadBinary(u"EQSettings"), Bytes({1, 0, 8, 5, -5, -8, -3, 4, 9, 11, 11, 11, 0}));

    // A stylus tap on the 1 kHz slider at position 8 (+12): custom profile, record written.
    TapSlider(screen, 5, 8);
    EXPECT_EQ(screen.SliderPosition(5), 8);
    EXPECT_EQ(screen.ProfileSelection(), kCustomProfile);
    // The custom profile starts from the gains that were showing, those of profile 4. Only the
    // sixth one changes, from 4 to 20 - 8 = 12.
    EXPECT_EQ(ReadBinary(u"EQSettings"), Bytes({1, 0, 8, 5, -5, -8, -3, 12, 9, 11, 11, 11, 0}));
    EXPECT_EQ(ReadBinary(u"EQCustomer"), Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})) << "kept until OK";

    // The whole window is marked for painting and messages are pumped, so that the capture shows
    // the moved thumb.
    screen.Invalidate(ce::TRUE);
    Pump(100);
    shot = ce::sim::CaptureScreen(dev_.device());

    // Cancel: the stored profile 3 is written back.
    Press(screen, CDialogSetting::kButtonCancel);
    EXPECT_EQ(ReadBinary(u"EQSettings"), Bytes({1, 0, 5, 4, 0, 6, 6, 4, 6, 9, 4, 6, 0}));
    // A new object reads the stored profile number. It is still 3 because the moves above wrote
    // the gains in use, not the chosen profile.
    EXPECT_EQ(CEqualizerProfile().GetProfile(), 3);
    screen.DestroyWindow();
  });
  const auto out = std::filesystem::path(NAV_BINARY_DIR) / "media" / "kinolet" / "tests" / "setting_screen.png";
  std::string error;
  ASSERT_TRUE(ce::sim::WritePng(out, shot, &error)) << error;
  // The two equalizer pictures at their nodes.
  EXPECT_EQ(shot.At(10, kSliderTop + 5) & 0xFFFFFFu, 0x00C8DCu);
  // The picture starts two pixels below the sliders, at y = 233, so this point lies in its fifth
  // row.
  EXPECT_EQ(shot.At(100, kSliderTop + kSliderHeight + 6) & 0xFFFFFFu, 0xDC7800u);
  // The 1 kHz slider's thumb at position 8: 8 * (161 - 10) / 40 = 30 pixels down its channel.
  EXPECT_EQ(shot.At(40 + 5 * 24 + 10, kSliderTop + 35) & 0xFFFFFFu, 0xFAC800u);
  // Column 10 of the slider lies in the grey bar. Row 20 is above the thumb, which covers rows 30
  // to 39, while row 35 in the check before falls on it.
  EXPECT_EQ(shot.At(40 + 5 * 24 + 10, kSliderTop + 20) & 0xFFFFFFu, 0xE6E6E6u) << "the channel above it";
  EXPECT_EQ(shot.At(40 + 5 * 24 + 2, kSliderTop + 20) & 0xFFFFFFu, 0x103050u) << "the screen through the key colour";
}

TEST_F(SettingScreenTest, OkStoresTheCustomGainsAndTheOtherSettings) {
  dev_.Run([&] {
    StoreProfile(1);
    // Both values are stored before Create so that the screen starts from them. The brightness has
    // no control in this skin, and OK must leave its 10 alone.
    CRegMng().SetIntValue(2001, 10);
    CRegMng().SetIntValue(2002, 1);
    CDialogSetting screen;
    ASSERT_TRUE(screen.Create(CDialogSetting::kTemplateId, nullptr));
    EXPECT_TRUE(screen.FullScreenChecked());
    Press(screen, CDialogSetting::kButtonFullScreen);
    // The zoom list has two entries, Fit and Fill. The first press moves from 0 to 1 and the
    // second has nowhere to go, so 1 is what OK stores.
    Press(screen, CDialogSetting::kButtonZoomModeNext);
    Press(screen, CDialogSetting::kButtonZoomModeNext);  // stops at the last entry
    Press(screen, CDialogSetting::kButtonAudio);
    TapSlider(screen, 0, 40);  // 31 Hz to -20
    Press(screen, CDialogSetting::kButtonPhoto);
    // The slide time from 4 down past the disabled minus: the static shows 1, 2 is stored.
    for (int i = 0; i < 3; ++i) Press(screen, CDialogSetting::kButtonTimeMinus);
    EXPECT_EQ(screen.SlideTimeText(), u"1");
    Press(screen, CDialogSetting::kButtonEffectNext);
    Press(screen, CDialogSetting::kButtonEffectNext);
    // Two presses end at 3, so the selection started at 1 with nothing stored for it.
    EXPECT_EQ(screen.EffectSelection(), 3);
    Press(screen, CDialogSetting::kButtonOk);
    screen.DestroyWindow();

    // The values are read through a new object, and the default of -1 would reveal one that OK had
    // not written.
    CRegMng reg;
    EXPECT_EQ(reg.GetIntValue(2001, -1), 10) << "brightness unchanged";
    EXPECT_EQ(reg.GetIntValue(2002, -1), 0);
    EXPECT_EQ(reg.GetIntValue(2003, -1), 1);
    EXPECT_EQ(reg.GetIntValue(2020, -1), 2);
    EXPECT_EQ(reg.GetIntValue(2021, -1), 3);
    // Profile 1 (2 2 4 6 6 6 0 5 9 9) with 31 Hz at -20 becomes the custom profile.
    EXPECT_EQ(CEqualizerProfile().GetProfile(), kCustomProfile);
    EXPECT_EQ(ReadBinary(u"EQCustomer"), Bytes({-20, 2, 4, 6, 6, 6, 0, 5, 9, 9}));
    EXPECT_EQ(ReadBinary(u"EQSettings"), Bytes({1, 0, -20, 2, 4, 6, 6, 6, 0, 5, 9, 9, 0}));
  });
}

TEST_F(SettingScreenTest, OkKeepsWhatTheScreenCannotShow) {
  // Replaces the constructor's skin by one without a zoom control, which must happen before the
  // screen is created.
  WriteSkin(false);
  dev_.Run([&] {
    StoreProfile(2);
    CRegMng().SetIntValue(2003, 0);
    CRegMng().SetIntValue(2021, 20);  // no such effect: the effect list selects nothing
    CDialogSetting screen;
    screen.SetPage(CDialogSetting::kPageAudio);
    ASSERT_TRUE(screen.Create(CDialogSetting::kTemplateId, nullptr));
    // The selection moves on from the stored profile 2, so the check for 2 after OK shows that the
    // new choice was dropped and not merely the same.
    Press(screen, CDialogSetting::kButtonProfileNext);
    Press(screen, CDialogSetting::kButtonOk);
    screen.DestroyWindow();
    // Without a zoom-mode control neither the zoom mode nor the profile is stored.
    EXPECT_EQ(CEqualizerProfile().GetProfile(), 2);
    EXPECT_EQ(CRegMng().GetIntValue(2003, -1), 0);
    EXPECT_EQ(CRegMng().GetIntValue(2021, -1), 20);
  });
}

TEST_F(SettingScreenTest, PagesShowTheirControlsAndThePhotoPageItsPreview) {
  dev_.Run([&] {
    CDialogSetting screen;
    ASSERT_TRUE(screen.Create(CDialogSetting::kTemplateId, nullptr));
    // Lists for each page button the controls that belong to that page alone. The buttons visible
    // on each page are kept apart in the array below.
    struct Case {
      ce::UINT button;
      std::vector<ce::UINT> shown;
    };
    const ce::UINT always[] = {CDialogSetting::kButtonGeneral, CDialogSetting::kButtonVideo,
                               CDialogSetting::kButtonAudio,   CDialogSetting::kButtonPhoto,
                               CDialogSetting::kButtonOk,      CDialogSetting::kButtonCancel};
    const Case cases[] = {
        {CDialogSetting::kButtonGeneral, {}},
        {CDialogSetting::kButtonVideo,
         {CDialogSetting::kStaticFullScreen, CDialogSetting::kButtonFullScreen, CDialogSetting::kStaticZoomMode,
          CDialogSetting::kListStaticZoomMode, CDialogSetting::kButtonZoomModePrev,
          CDialogSetting::kButtonZoomModeNext}},
        {CDialogSetting::kButtonAudio,
         {CDialogSetting::kStaticProfile, CDialogSetting::kListStaticProfile, CDialogSetting::kButtonProfilePrev,
          CDialogSetting::kButtonProfileNext, 1037, 1038, 1041, 1039, 1043, 1044, 1045, 1047, 1046, 1048}},
        {CDialogSetting::kButtonPhoto,
         {CDialogSetting::kStaticSliderTime, CDialogSetting::kButtonTimeMinus, CDialogSetting::kButtonTimePlus,
          CDialogSetting::kStaticTime, CDialogSetting::kStaticEffect, CDialogSetting::kListStaticEffect,
          CDialogSetting::kButtonEffectPrev, CDialogSetting::kButtonEffectNext, CDialogSetting::kStaticEffectView}},
    };
    // Collects the controls of all pages, so that each page is also checked for what it must hide.
    std::vector<ce::UINT> every;
    for (const Case& c : cases) every.insert(every.end(), c.shown.begin(), c.shown.end());
    // The skin has no nodes for the two brightness controls. They are in no page's list, which
    // makes the loop below expect them hidden everywhere.
    every.push_back(CDialogSetting::kStaticBrightness);
    every.push_back(CDialogSetting::kSliderBrightness);
    for (const Case& c : cases) {
      // Pages are switched in the order of the table. The photo page comes last and so is still
      // open for the preview check after the loop.
      Press(screen, c.button);
      for (ce::UINT id : always) EXPECT_TRUE(screen.IsShown(id)) << c.button << " " << id;
      for (ce::UINT id : every) {
        const bool expected = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
        EXPECT_EQ(screen.IsShown(id), expected) << "page button " << c.button << ", control " << id;
      }
    }
    // The photo page runs the effect preview in its area: picture A first.
    ASSERT_TRUE(screen.Plugin() != nullptr && screen.Plugin()->IsReady());
    screen.Invalidate(ce::TRUE);
    Pump(50);
    const ce::sim::Image shot = ce::sim::CaptureScreen(dev_.device());
    // The point is the middle of the preview area, which covers x 360 to 459 and y 70 to 144.
    EXPECT_EQ(shot.At(410, 107) & 0xFFFFFFu, 0xFF0000u) << "red picture A in the preview";
    screen.DestroyWindow();
  });
}

// A tap as a person gives it: down and up, each handled before the next.
void Tap(ce::sim::DeviceInput& input, ce::POINT at) {
  // The tap goes in as device input at a screen position, so it reaches whatever window is there.
  // A wrong, hidden or covered control makes the test fail, which Press would not notice.
  input.StylusDown(at);
  Pump(60);
  input.StylusUp(at);
  Pump(60);
}

// The open list of a combo box: the only top-level list box.
std::optional<ce::sim::WindowInfo> DroppedList(ce::sim::Device& device) {
  // An open list is a top-level window, hence depth 0. An empty result means that no list is open,
  // which the test uses to see that a choice has closed it.
  for (const ce::sim::WindowInfo& w : ce::sim::ListWindows(device)) {
    if (w.class_name == u"ListBox" && w.depth == 0 && w.visible) return w;
  }
  return std::nullopt;
}

TEST_F(SettingScreenTest, ZoomComboBoxChangesTheZoomModeByTapsAndOkStoresIt) {
  WriteSkin(true, true);
  ce::sim::DeviceInput input(dev_.device());
  ce::sim::Image dropped;
  dev_.Run([&] {
    StoreProfile(0);
    CRegMng().SetIntValue(2003, 0);
    CDialogSetting screen;
    ASSERT_TRUE(screen.Create(CDialogSetting::kTemplateId, nullptr));
    Pump(100);
    EXPECT_TRUE(screen.IsShown(CDialogSetting::kComboZoomMode));
    EXPECT_FALSE(screen.IsShown(CDialogSetting::kListStaticZoomMode));
    EXPECT_EQ(screen.ZoomSelection(), 0);

    // The point is inside the zoom box, which covers x 230 to 379 and y 120 to 143. The list is
    // expected right below it at 120 + 24 = 144.
    Tap(input, ce::POINT{300, 132});  // the zoom-mode box opens its list
    const auto list = DroppedList(dev_.device());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rect.top, 144);
    dropped = ce::sim::CaptureScreen(dev_.device());
    // The 2 pixels taken off are the list's border, one at the top and one at the bottom. The tap
    // then goes to top + 1 plus one and a half rows, the middle of the second entry.
    const int row = (list->rect.bottom - list->rect.top - 2) / 2;    // two entries
    Tap(input, ce::POINT{300, list->rect.top + 1 + row + row / 2});  // "Fill"
    EXPECT_FALSE(DroppedList(dev_.device()));
    EXPECT_EQ(screen.ZoomSelection(), 1);
    EXPECT_EQ(CRegMng().GetIntValue(2003, -1), 0) << "stored only by OK";

    // The audio page's profile box: profile 4 moves the sliders and is heard at once.
    Tap(input, ce::POINT{10 + 2 * 70 + 32, 44});
    EXPECT_TRUE(screen.IsShown(CDialogSetting::kComboProfile));
    EXPECT_FALSE(screen.IsShown(CDialogSetting::kComboZoomMode));
    Tap(input, ce::POINT{380, 112});
    const auto profiles = DroppedList(dev_.device());
    ASSERT_TRUE(profiles);
    // The profile list is divided by the number of rows it shows when open, not by the eight
    // profiles. Row 4 counted from 0 is profile 4, provided the list has not been scrolled.
    const int height = (profiles->rect.bottom - profiles->rect.top - 2) / ce::kComboDroppedItems;
    Tap(input, ce::POINT{340, profiles->rect.top + 1 + 4 * height + height / 2});
    EXPECT_EQ(screen.ProfileSelection(), 4);
    EXPECT_EQ(screen.SliderPosition(0), 12);
    EXPECT_EQ(ReadBinary(u"EQSettings"), Bytes({1, 0, 8, 5, -5, -8, -3, 4, 9, 11, 11, 11, 0}));

    // The centre of the OK button: 330 + 32 and 236 + 14.
    Tap(input, ce::POINT{362, 250});  // OK
    screen.DestroyWindow();
    EXPECT_EQ(CRegMng().GetIntValue(2003, -1), 1);
    // This skin has a zoom-mode control, so OK stores the profile as well, unlike in the skin
    // without one.
    EXPECT_EQ(CEqualizerProfile().GetProfile(), 4);
  });
  const auto out = std::filesystem::path(NAV_BINARY_DIR) / "media" / "kinolet" / "tests" / "setting_zoom_combo.png";
  std::string error;
  ASSERT_TRUE(ce::sim::WritePng(out, dropped, &error)) << error;
  // The open list below the box: white rows, the selected one ("Fit") black.
  EXPECT_EQ(dropped.At(300, 150) & 0xFFFFFFu, 0x000000u);
}

TEST_F(SettingScreenTest, TheOkButtonTakesTheShapeOfItsPictureAndItsCutOutIsNoButton) {
  // Four frames, each green with its top-left corner in the key colour.
  ce::sim::Image strip = test::Picture(256, 28, test::Rgb(40, 160, 40));
  // Each frame gets the same cut-out of 16 by 14 pixels, so the button's shape is the same in each
  // of its states.
  for (int frame = 0; frame < 4; ++frame) test::FillPicture(strip, frame * 64, 0, 16, 14, test::Rgb(255, 0, 255));
  dev_.Write("ShellDisk/VideoPlayer/Skin/ok.bmp", test::BmpFile(strip));
  ce::sim::DeviceInput input(dev_.device());
  ce::sim::Image button;
  dev_.Run([&] {
    CRegMng().SetIntValue(2002, 1);
    CDialogSetting screen;
    ASSERT_TRUE(screen.Create(CDialogSetting::kTemplateId, nullptr));
    Pump(100);
    // The captured area starts 8 pixels left of and above the button at (330, 236), so the
    // screen's background around it is in the picture too.
    const ce::RECT area{322, 228, 402, 268};
    button = ce::sim::CaptureScreen(dev_.device(), &area);
    // Clears the check box without storing it. The stored value turning from 1 to 0 then tells
    // whether a tap really worked as OK.
    Press(screen, CDialogSetting::kButtonFullScreen);  // unchecked, stored only by OK
    Tap(input, ce::POINT{336, 242});                   // the cut-out corner: the screen's background
    EXPECT_TRUE(ce::IsWindowVisible(screen.m_hWnd)) << "no OK from the corner";
    EXPECT_EQ(CRegMng().GetIntValue(2002, -1), 1);
    // This point is 50 pixels right and 20 down inside the button, clear of the cut-out. The tap
    // before it was at 6 and 6, inside the cut-out.
    Tap(input, ce::POINT{380, 256});
    EXPECT_EQ(CRegMng().GetIntValue(2002, -1), 0) << "OK from the button's own pixels";
    screen.DestroyWindow();
  });
  // Point (12, 12) of the capture is (4, 4) of the button, inside the cut-out. Point (40, 20) in
  // the next check is (32, 12), to the right of it.
  EXPECT_EQ(button.At(12, 12) & 0xFFFFFFu, 0x103050u) << "the screen's background through the corner";
  EXPECT_EQ(button.At(40, 20) & 0xFFFFFFu, 0x28A028u);
  ce::test::ExpectGolden(button, "media/kinolet/tests/golden", "setting_ok_region");
}

// Root mean square of the samples from "from" up to but not including "to", cut at the end of the
// data. Both stereo channels go into one sum, and the divisor is at least 1, so an empty range
// gives 0.
double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double e = 0;
  for (size_t i = from; i < to && i < s.size(); ++i) e += static_cast<double>(s[i]) * s[i];
  return std::sqrt(e / static_cast<double>(std::max<size_t>(1, std::min(to, s.size()) - from)));
}

TEST_F(SettingScreenTest, ASliderMoveIsHeardWhileATonePlays) {
  // The tone has the frequency of the 1 kHz slider, so moving that slider acts on the tone itself.
  dev_.SongClip("tone.mp3", 4, "sine=frequency=1000");
  dev_.Run([&] {
    StoreProfile(0);
    CPlayerEngine engine;
    test::RecordingListener listener;
    engine.AddListener(&listener);
    ASSERT_TRUE(engine.OpenPath(u"\\SDMMC\\tone.mp3"));
    CDialogSetting screen;
    screen.SetPage(CDialogSetting::kPageAudio);
    ASSERT_TRUE(screen.Create(CDialogSetting::kTemplateId, nullptr));
    ASSERT_TRUE(engine.Run());
    // Lets the tone play unchanged for a while first, as the measurement before the move needs
    // part of this time.
    ce::Sleep(1500);
    TapSlider(screen, 5, 8);  // 1 kHz to +12 while playing
    // Waits for the end of the song, so the log holds the samples of the whole song before it is
    // read.
    EXPECT_TRUE(test::WaitForCode(engine, listener, kNotifyMediaComplete, 10000));
    engine.RemoveListener(&listener);
    screen.DestroyWindow();
  });
  const std::vector<int16_t> samples = dev_.LoggedSamples();
  const size_t second = 44100 * 2;  // stereo samples a second
  // The first window runs from 0.25 to 1 second, past the start and before the move at about 1.5
  // seconds. The second runs from 2.5 to 3.5 seconds, which leaves a second for the change to
  // reach the output and ends before the 4-second song does.
  const double before = Rms(samples, second / 4, second);
  const double after = Rms(samples, second * 5 / 2, second * 7 / 2);
  // Guards the division below: a silent log would make the ratio meaningless.
  ASSERT_GT(before, 100.0);
  // Position 8 means 20 - 8 = 12 dB, which is an amplitude about 3.98 times as large; half a
  // decibel either way is accepted.
  EXPECT_NEAR(20 * std::log10(after / before), 12.0, 0.5);
}

}  // namespace
}  // namespace kinolet::setting_screen_test
