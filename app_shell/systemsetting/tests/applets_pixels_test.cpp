// Pixels where the pages' behaviour shows, checked against the device image's own pictures:
// the dial's dot and the band of the full-volume picture, the brightness marker frame and
// the preview's opacity, the first step of the 320x240 slide-in; the information page's
// identifier in both styles.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app_shell/systemsetting/brightness_page.h"
#include "app_shell/systemsetting/tests/applet_device.h"
#include "app_shell/systemsetting/volume_dial.h"
#include "app_shell/systemsetting/volume_page.h"
#include "ce/sim/hardware.h"

namespace applettest {
namespace {

class AppletPixels : public AppletDevice {
 protected:
  ce::sim::Image Picture(const std::string& name) {
    std::string error;
    const auto image = ce::sim::ReadPng(root_ / "fs" / "ShellDisk" / "Shell" / "ZOVORad" / "480X272" / name, &error);
    EXPECT_TRUE(image) << name << ": " << error;
    return image ? *image : ce::sim::Image{};
  }
};

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFFu; }
int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

TEST_F(AppletPixels, VolumeShowsTheDotAndTheBandOfItsLevel) {
  Boot(Model{});
  const ce::sim::Image background = Picture("volume_FM_0.png");
  const ce::sim::Image full = Picture("volume_FM_100.png");
  const applets::VolumeLayout layout = applets::MakeVolumeLayout(true);
  ce::sim::Image shots[2];
  ce::POINT dots[2];
  const int levels[2] = {3, 7};
  for (int i = 0; i < 2; ++i) {
    InHost([&] { LumSetVolumeRate(static_cast<ce::BYTE>(levels[i])); });
    Start(u"Volume.exe", 5000);  // the string service may be starting again
    shots[i] = Screen();
    const ce::POINT dot = applets::DialDotPosition(applets::DialAngleOfLevel(levels[i]), layout.centre, layout.radius);
    dots[i] = {dot.x + 9, dot.y + 8};  // the dot's centre
    const int top = layout.levelTop[static_cast<size_t>(levels[i] - 1)];
    // The full-volume picture from the level's top down, the background above it.
    EXPECT_EQ(Rgb(shots[i].At(395, top + 2)), Rgb(full.At(395, top + 2))) << levels[i];
    EXPECT_EQ(Rgb(shots[i].At(395, top - 3)), Rgb(background.At(395, top - 3))) << levels[i];
    Post(shell::WM_AP_CLOSE_APP);
    Wait(300);
  }
  EXPECT_NE(Rgb(full.At(395, 200)), Rgb(background.At(395, 200)));
  // Each dot at its level's place, the same dot picture at both.
  EXPECT_EQ(Rgb(shots[0].At(dots[0].x, dots[0].y)), Rgb(shots[1].At(dots[1].x, dots[1].y)));
  EXPECT_NE(Rgb(shots[0].At(dots[0].x, dots[0].y)), Rgb(shots[1].At(dots[0].x, dots[0].y)));
}

TEST_F(AppletPixels, BrightnessShowsTheMarkerFrameAndThePreviewOpacityOfItsLevel) {
  Boot(Model{});
  const ce::sim::Image background = Picture("brightness.png");
  const ce::sim::Image preview = Picture("Brightness100.png");
  const ce::sim::Image delta = Picture("Delta.png");
  const applets::BrightnessLayout layout = applets::MakeBrightnessLayout(true);
  const ce::POINT probe{200, 120};  // in the preview, clear of caption and markers
  const uint32_t p = preview.At(probe.x - 55, probe.y - 33);
  ASSERT_EQ(p >> 24, 255u) << "an opaque preview pixel";
  for (int level : {0, 2, 6}) {
    SCOPED_TRACE(level);
    InHost([&] { LumLcdLightSetValue(level, 2); });
    Start(u"Brightness.exe", 5000);
    const ce::sim::Image shot = Screen();
    // The preview blended at constant alpha 30 x L + 45 over the background.
    const int alpha = level * 30 + 45;
    const uint32_t b = background.At(probe.x, probe.y);
    for (int shift : {0, 8, 16}) {
      const int want = Channel(b, shift) + (Channel(p, shift) - Channel(b, shift)) * alpha / 255;
      EXPECT_NEAR(Channel(shot.At(probe.x, probe.y), shift), want, 2);
    }
    // Frame L of the marker strip at the level's marker place: its opaque pixels show as they are.
    const ce::POINT m = layout.markers[static_cast<size_t>(level)];
    int compared = 0;
    for (int y = 0; y < 50; y += 5) {
      for (int x = 0; x < 60; x += 5) {
        const uint32_t d = delta.At(level * 60 + x, y);
        if ((d >> 24) != 255) continue;
        EXPECT_EQ(Rgb(shot.At(m.x + x, m.y + y)), Rgb(d)) << x << "," << y;
        ++compared;
      }
    }
    EXPECT_GT(compared, 20);
    Post(shell::WM_AP_CLOSE_APP);
    Wait(300);
  }
}

TEST_F(AppletPixels, TheFirstSlideInStepShowsThePagesFirstColumnsAtTheRight) {
  Boot(Small());
  ce::sim::Image first;
  InHost([&] {
    const ce::sim::Image before = Screen();
    ce::PROCESS_INFORMATION pi;
    ASSERT_TRUE(ce::CreateProcess(u"\\ShellDisk\\Shell\\Reset.exe", nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr,
                                  nullptr, nullptr, &pi));
    ce::CloseHandle(pi.hProcess);
    ce::CloseHandle(pi.hThread);
    const ce::RECT right{231, 0, 320, 240};
    const ce::sim::Image beforeRight = Screen(&right);
    for (int i = 0; i < 2000; ++i) {
      ce::Sleep(2);
      if (ce::sim::CountDifferentPixels(Screen(&right), beforeRight) > 0) break;
    }
    first = Screen();
    ce::Sleep(1500);
  });
  const ce::sim::Image page = Screen();
  int different = 0;
  for (int y = 0; y < 240; y += 3) {
    for (int x = 0; x < 89; x += 2) different += Rgb(first.At(231 + x, y)) != Rgb(page.At(x, y));
  }
  EXPECT_EQ(different, 0) << "columns 0..88 of the page at x = 231";
  EXPECT_GT(ce::sim::CountDifferentPixels(first, page), 0) << "the rest still slides";
}

// A button pressed shows its pressed picture over the page, whose transparent corners show
// the page; slid off, the page is back as it was, pixel for pixel (no black corners).
TEST_F(AppletPixels, ButtonsPressedAndSlidOffKeepThePageAroundThem) {
  struct Case {
    const char16_t* program;
    const char* pressed;
    ce::RECT rect;
    ce::POINT off;  // where the finger slides to, clear of every control
  };
  const Case cases[] = {{u"Reset.exe", "SysExitD.png", {0, 0, 40, 35}, {250, 15}},
                        {u"Reset.exe", "ResetGPSD.png", {124, 66, 346, 113}, {420, 255}},
                        {u"Reset.exe", "ResetFacD.png", {124, 128, 346, 175}, {420, 255}},
                        {u"Reset.exe", "ResetCalD.png", {124, 190, 346, 237}, {420, 255}},
                        {u"Brightness.exe", "SysExitD.png", {0, 0, 40, 35}, {250, 15}}};
  Boot(Model{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pressed);
    const ce::sim::Image picture = Picture(c.pressed);
    Start(c.program, 3000);
    const ce::sim::Image rest = Screen();
    const ce::POINT centre{(c.rect.left + c.rect.right) / 2, (c.rect.top + c.rect.bottom) / 2};
    ce::sim::Image pressed, slidOff;
    InHost([&] {
      ce::sim::DeviceInput input(*device_);
      input.StylusDown(centre);
      input.Wait(100);
      pressed = Screen();
      input.StylusMove(c.off);
      input.Wait(100);
      slidOff = Screen();
      input.StylusUp(c.off);
      input.Wait(100);
    });
    int clear = 0, shown = 0;
    for (int y = c.rect.top; y < c.rect.bottom; ++y) {
      for (int x = c.rect.left; x < c.rect.right; ++x) {
        const uint32_t p = picture.At(x - c.rect.left, y - c.rect.top);
        if ((p >> 24) == 0) {
          clear += Rgb(pressed.At(x, y)) == Rgb(rest.At(x, y));
          shown += 1;
        }
      }
    }
    EXPECT_GT(shown, 0) << "the picture has transparent corners";
    EXPECT_EQ(clear, shown) << "the page shows through the pressed picture's corners";
    EXPECT_GT(ce::sim::CountDifferentPixels(pressed, rest), 0) << "the pressed picture shows";
    EXPECT_EQ(ce::sim::CountDifferentPixels(slidOff, rest), 0) << "slid off: the page as it was";
    Post(shell::WM_AP_CLOSE_APP);
    Wait(300);
  }
}

// At 320x240 the confirm box's Yes and No stand inside its frame: under them, down to a few
// pixels below, the box's own face, the same colour as beside them.
TEST_F(AppletPixels, At320TheConfirmBoxButtonsStandInsideItsFrame) {
  Boot(Small());
  Start(u"Reset.exe", 3000);
  Tap(160, 78);  // Reset GPS: the confirm box
  Wait(500);
  const ce::sim::Image shot = Screen();
  for (int x : {40, 90, 140, 180, 230, 280}) {
    const uint32_t face = Rgb(shot.At(x, 168));  // between the message and the buttons
    for (int y = 218; y <= 224; ++y) {
      for (int shift : {0, 8, 16}) {
        EXPECT_NEAR(Channel(shot.At(x, y), shift), Channel(face, shift), 12) << x << "," << y;
      }
    }
  }
  Tap(228, 195);  // No
}

class InformationIdentifier : public AppletPixels, public ::testing::WithParamInterface<int> {};

// The identifier in both styles (standard layout, with the boot loader's bytes 3.2.1.0); the
// goldens were looked at once by a person.
TEST_P(InformationIdentifier, MatchesTheReviewedGolden) {
  ce::sim::HardwareIdentity identity;
  identity.uuid = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  identity.atpVersion = 0x04030201;
  Model m;
  m.flags = {{u"HW_Sku", 1}, {u"Project_Define", 0}};
  Boot(m, &identity);
  // The model file's style.
  const auto ini = root_ / "fs" / "ShellDisk" / "Shell" / "ZUVovud.ini";
  std::ifstream in(ini, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  std::string s = text.str();
  const size_t at = s.find("UUIDStyle=");
  ASSERT_NE(at, std::string::npos);
  s[at + 10] = static_cast<char>('0' + GetParam());
  std::ofstream(ini, std::ios::binary) << s;
  Start(u"Information.exe", 5000);
  ExpectGolden(Screen(), "information_uuid" + std::to_string(GetParam()) + ".png");
}

INSTANTIATE_TEST_SUITE_P(Styles, InformationIdentifier, ::testing::Values(1, 2));

}  // namespace
}  // namespace applettest
