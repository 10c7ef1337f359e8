// Settings set through the pages and left by their exit buttons come back the same after a
// clean restart (registry from the seed, then "RegBack.fdf"); a brightness change left by
// WM_AP_CLOSE_APP does not.
#include <cmath>

#include "app_shell/systemsetting/tests/applet_device.h"
#include "ce/sim/hardware.h"

namespace applettest {
namespace {

constexpr const char16_t* kVolumeKey = u"ControlPanel\\Volume";
constexpr const char16_t* kLanguageKey = u"ControlPanel\\Language";

// Points on the volume dial's arc (480x272) from `from` to `to` degrees.
std::vector<ce::POINT> Arc(double from, double to) {
  std::vector<ce::POINT> path;
  for (int i = 0; i <= 12; ++i) {
    const double a = (from + (to - from) * i / 12) * 3.14159265358979 / 180;
    path.push_back({237 - static_cast<int32_t>(std::lround(80 * std::cos(a))),
                    254 - static_cast<int32_t>(std::lround(80 * std::sin(a)))});
  }
  return path;
}

// The key pad's key centres (480x272).
ce::POINT Key(char16_t k) {
  switch (k) {
    case u'1':
      return {136, 110};
    case u'2':
      return {205, 110};
    case u'3':
      return {274, 110};
    case u'4':
      return {136, 153};
    case u'5':
      return {205, 153};
    case u'6':
      return {274, 153};
    case u'7':
      return {136, 196};
    case u'8':
      return {205, 196};
    case u'9':
      return {274, 196};
    case u'0':
      return {205, 239};
    case u'.':
      return {274, 239};
    case u'<':
      return {344, 110};
    default:
      return {344, 239};  // OK
  }
}

class AppletPersistence : public AppletDevice {
 protected:
  int VolumeLevel() {
    ce::DWORD level = 0;
    InHost([&] { level = LumGetVolumeRate(); });
    return static_cast<int>(level);
  }
  void TypeKeys(const std::u16string& keys) {
    for (char16_t k : keys) Tap(Key(k).x, Key(k).y);
  }
  void SetLanguages(std::vector<uint8_t> codes) {
    codes.insert(codes.begin(), static_cast<uint8_t>(codes.size()));
    InHost([&] {
      ce::DWORD size = static_cast<ce::DWORD>(codes.size());
      LumSetAvailableLanguage(codes.data(), &size);
    });
  }
};

TEST_F(AppletPersistence, EverySettingLeftByTheExitButtonSurvivesACleanRestart) {
  Boot(Model{});
  SetLanguages({0, 1, 2, 3, 4, 5, 6});
  // Volume: the dial turned from 0 a little past the top (level 5), the transmitter on at 107.9 MHz.
  InHost([] { LumSetVolumeRate(0); });
  Start(u"Volume.exe");
  ASSERT_TRUE(PageOpen());
  InHost([&] {
    ce::sim::DeviceInput input(*device_);
    input.Drag(Arc(2, 100));
    input.Wait(300);
  });
  EXPECT_EQ(VolumeLevel(), 5);
  Tap(100, 55);  // FM on
  EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTrans"), 1);
  Tap(330, 58);  // the frequency: the key pad
  Wait(500);
  TypeKeys(u"<<<<107.9K");
  Wait(500);
  EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTransFreq"), 1079);
  EXPECT_EQ(ce::sim::GetFmChipState(*device_).frequencyKHz(), 107900u);
  Exit();
  Wait(500);
  EXPECT_FALSE(PageOpen());

  // Brightness: a touch straight below the dial centre, level 3.
  Start(u"Brightness.exe");
  Tap(214, 230);
  int brightness = -1;
  InHost([&] { brightness = LumLcdLightGetValue(); });
  EXPECT_EQ(brightness, 3);
  Exit();
  Wait(500);

  // Meridian: two steps right of GMT (GMT-02:00), daylight switched on.
  SetDword(ce::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Clock", u"AutoDST", 0);
  Start(u"Meridian.exe");
  Drag({200, 150}, {224, 150}, 8);
  Tap(78, 230);  // the daylight switch
  EXPECT_EQ(Zone().Bias, 120);
  EXPECT_EQ(Dword(ce::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Clock", u"AutoDST"), 1);
  Exit();
  Wait(500);

  // Language: the wheel dragged up by one row settles on the next language.
  Start(u"Language.exe", 5000);  // the names of seven languages come from the string service
  Drag({240, 200}, {240, 162}, 8);
  int64_t language = 0;
  for (int i = 0; i < 20 && language == 0; ++i) {
    Wait(250);
    language = Dword(ce::HKEY_CURRENT_USER, kLanguageKey, u"ShellLang");
  }
  EXPECT_EQ(language, 1);
  EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, kLanguageKey, u"Voice"), language);
  Exit();
  Wait(500);

  CleanRestart();
  EXPECT_EQ(VolumeLevel(), 5);
  EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTrans"), 1);
  EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTransFreq"), 1079);
  EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, kLanguageKey, u"ShellLang"), language);
  InHost([&] { brightness = LumLcdLightGetValue(); });
  EXPECT_EQ(brightness, 3);
  EXPECT_EQ(Zone().Bias, 120);
  EXPECT_EQ(Zone().StandardBias, -60);
  EXPECT_EQ(Dword(ce::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Clock", u"AutoDST"), 1);
}

TEST_F(AppletPersistence, ABrightnessLeftByTheCloseMessageIsNotKept) {
  Boot(Model{});
  int before = -1, after = -1;
  InHost([&] { before = LumLcdLightGetValue(); });
  Start(u"Brightness.exe");
  Tap(350, 130);  // far right: level 6
  InHost([&] { after = LumLcdLightGetValue(); });
  EXPECT_EQ(after, 6);
  EXPECT_TRUE(Post(shell::WM_AP_CLOSE_APP));
  Wait(500);
  EXPECT_FALSE(PageOpen());
  CleanRestart();
  InHost([&] { after = LumLcdLightGetValue(); });
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace applettest
