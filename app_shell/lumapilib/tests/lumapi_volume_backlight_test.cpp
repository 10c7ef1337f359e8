// Volume steps, the sound-level broadcast, backlight steps through "BKL1:" and the backlight
// event, and the low-battery test.
#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/tests/lumapi_fixture.h"
#include "ce/audio.h"
#include "ce/power.h"
#include "ce/sim/audio.h"
#include "ce/sim/hardware.h"
#include "ce/sim/power.h"

namespace lumtest {
namespace {

using ce::HKEY_CURRENT_USER;
using ce::HKEY_LOCAL_MACHINE;

constexpr const char16_t* kVolumeKey = u"ControlPanel\\Volume";
constexpr const char16_t* kBacklightKey = u"ControlPanel\\Backlight";
constexpr ce::UINT kSoundLevelChanged = 1173;

// Packs one level into the volume word that waveOutSetVolume takes, left channel in the low half
// and right channel in the high half: 65530 (0xFFFA) becomes 0xFFFAFFFA. The level must fit 16
// bits, or its upper bits would mix into the right channel.
uint32_t BothChannels(uint32_t perChannel) { return perChannel | (perChannel << 16); }

// The clip is 80 bytes of silence, since 0x80 is the midpoint of unsigned 8-bit samples, and lasts
// 10 ms at 8000 Hz. Its path must stay the one SoundsPlayed compares with.
void WriteClickSound() {
  ce::sim::PcmSound sound;
  sound.sampleRate = 8000;
  sound.channels = 1;
  sound.bitsPerSample = 8;
  sound.data.assign(80, 0x80);
  const std::vector<uint8_t> wav = ce::sim::WritePcmWav(sound);
  WriteDeviceFile(u"\\ShellDisk\\Shell\\Volume.wav", std::string(wav.begin(), wav.end()));
}

// Each comparison adds 0 or 1 to the count. Nothing here clears the log, so within a test the
// number is a running total and an unchanged value means that no further click was played.
size_t SoundsPlayed(ce::sim::Device& device) {
  size_t n = 0;
  for (const auto& e : ce::sim::GetAudioLog(device).entries) n += e.path == u"\\ShellDisk\\Shell\\Volume.wav";
  return n;
}

TEST_F(LumApiFixture, VolumeStepsReachDeviceRegistryAndAHiddenWindowOfAnotherProcess) {
  // The watcher is created before the first step, so that it exists when the broadcasts go out.
  WatcherWindow& applet = Watch(u"VolumeApplet");
  InShell([&] {
    // Creates the volume key through a value the test does not otherwise use. LumSetVolumeRate
    // opens the key but does not create it, so without this line the registry checks below would
    // find nothing.
    SetDword(HKEY_CURRENT_USER, kVolumeKey, u"Key", 1);
    auto set = Bind<decltype(&LumSetVolumeRate)>("LumSetVolumeRate");
    struct Case {
      ce::BYTE step;
      uint32_t value;
    };
    // One step is 6553 per channel: step 10 gives 65530, a little under the 16-bit maximum of
    // 65535, and step 3 gives 19659. Neighbouring cases differ, so a call that changes nothing
    // cannot pass on the value left by the one before.
    for (const Case& c : {Case{10, BothChannels(65530)}, Case{0, 0}, Case{3, BothChannels(19659)}}) {
      EXPECT_EQ(set(c.step), 1);
      EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kVolumeKey, u"Volume"), c.value) << int{c.step};
      EXPECT_EQ(ce::sim::GetAudioState(*device_).volume, c.value);
    }
    applet.Sync();
  });
  const auto got = applet.Of(kSoundLevelChanged);
  // One message is expected for each of the three steps. This has to be an ASSERT because the next
  // lines index the list.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].wParam, 0u);
  EXPECT_EQ(got[0].lParam, 0);
}

TEST_F(LumApiFixture, StoredVolumeWinsOverTheDeviceAndStepsStopAtTheEnds) {
  InShell([&] {
    WriteClickSound();
    auto getRate = Bind<decltype(&LumGetVolumeRate)>("LumGetVolumeRate");
    auto add = Bind<decltype(&LumAddVolume)>("LumAddVolume");
    auto sub = Bind<decltype(&LumSubVolume)>("LumSubVolume");
    // Device and registry start at different steps, 4 and 7, so the result tells which one was
    // read. The getter also has an effect: afterwards the device itself stands at step 7.
    ce::waveOutSetVolume(0, BothChannels(4 * 6553));
    SetDword(HKEY_CURRENT_USER, kVolumeKey, u"Volume", BothChannels(7 * 6553));
    EXPECT_EQ(getRate(), 7u);
    EXPECT_EQ(ce::sim::GetAudioState(*device_).volume, BothChannels(7 * 6553));

    EXPECT_EQ(add(), 8u);
    EXPECT_EQ(SoundsPlayed(*device_), 1u);
    // Moves the stored volume straight to step 10 without a call to the library, so the click
    // count is still 1 and the next add() starts from the top.
    SetDword(HKEY_CURRENT_USER, kVolumeKey, u"Volume", BothChannels(65530));
    EXPECT_EQ(add(), 10u);  // at the top: unchanged, silent
    EXPECT_EQ(SoundsPlayed(*device_), 1u);
    SetDword(HKEY_CURRENT_USER, kVolumeKey, u"Volume", 0);
    EXPECT_EQ(sub(), 0u);  // at the bottom: unchanged, silent
    EXPECT_EQ(SoundsPlayed(*device_), 1u);
  });
}

TEST_F(LumApiFixture, WithoutTheVolumeKeyOnlyTheDeviceChanges) {
  InShell([&] {
    auto set = Bind<decltype(&LumSetVolumeRate)>("LumSetVolumeRate");
    EXPECT_EQ(set(5), 1);
    // Starts as true so that the check below passes only if GetBytes reports the value as absent.
    bool found = true;
    GetBytes(HKEY_CURRENT_USER, kVolumeKey, u"Volume", &found);
    EXPECT_FALSE(found);  // opened, never created
    EXPECT_EQ(ce::sim::GetAudioState(*device_).volume, BothChannels(5 * 6553));
  });
}

// Stores a complete set of backlight values, with the one brightness used for both battery and
// mains. The time-outs differ (30 and 60), so a getter that reads the wrong one is noticed.
void SeedBacklight(uint32_t acBrightness, uint32_t useBattery = 1) {
  SetDword(HKEY_CURRENT_USER, kBacklightKey, u"BatteryTimeout", 30);
  SetDword(HKEY_CURRENT_USER, kBacklightKey, u"ACTimeout", 60);
  SetDword(HKEY_CURRENT_USER, kBacklightKey, u"UseBattery", useBattery);
  SetDword(HKEY_CURRENT_USER, kBacklightKey, u"UseExt", 1);
  SetDword(HKEY_CURRENT_USER, kBacklightKey, u"BattBrightness", acBrightness);
  SetDword(HKEY_CURRENT_USER, kBacklightKey, u"ACBrightness", acBrightness);
  SetDword(HKEY_CURRENT_USER, kBacklightKey, u"TurnOnByTapping", 1);
}

TEST_F(LumApiFixture, BacklightStepsOnAWideScreenFollowTheProjectTable) {
  struct Case {
    uint32_t project;
    int step;
    int result;
    uint32_t brightness;
  };
  // The same step means a different brightness for each project: step 3 is 70 for 501 but 25 for
  // 2. Steps outside 0 to 6 are clamped, and the clamped step is what comes back: 9 returns 6, -1
  // returns 0.
  const Case cases[] = {
      {501, 3, 3, 70}, {5, 0, 0, 40}, {2, 3, 3, 25}, {501, 9, 6, 100}, {501, -1, 0, 40}, {2, 6, 6, 85},
  };
  // Runs on across the cases because they share one device, whose count is not reset. Each case
  // must add exactly one.
  uint32_t sets = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.project) + " step " + std::to_string(c.step));
    InShell([&] {
      // None of the cases expects 10, so a setter that stores nothing fails in each of them.
      SeedBacklight(10);
      SetDword(HKEY_LOCAL_MACHINE, u"Platform", u"Project_Define", c.project);
      auto setValue = Bind<decltype(&LumLcdLightSetValue)>("LumLcdLightSetValue");
      auto getValue = Bind<decltype(&LumLcdLightGetValue)>("LumLcdLightGetValue");
      EXPECT_EQ(setValue(c.step, 2), c.result);
      EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kBacklightKey, u"ACBrightness"), c.brightness);
      EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kBacklightKey, u"BattBrightness"), c.brightness);
      EXPECT_EQ(getValue(), c.result);
    });
    const ce::sim::BacklightState bkl = ce::sim::GetBacklightState(*device_);
    EXPECT_EQ(bkl.mode, 2u);
    EXPECT_EQ(bkl.brightness, c.brightness);
    EXPECT_EQ(bkl.setCount, ++sets);
  }
  EXPECT_GE(ce::sim::GetBacklightState(*device_).changeSignals, 1u);
  InShell([&] { EXPECT_EQ(Bind<decltype(&LumLcdLightGetMaxValue)>("LumLcdLightGetMaxValue")(), 6); });
}

class LumApiNarrowScreen : public LumApiFixture {
 protected:
  // Selects the narrow screen, where the brightness table is a different one and the project
  // number plays no part.
  int ScreenWidth() const override { return 320; }
};

TEST_F(LumApiNarrowScreen, StepOfTheStoredBrightnessIsTheLastEntryNotAboveIt) {
  InShell([&] {
    SetDword(HKEY_LOCAL_MACHINE, u"Platform", u"Project_Define", 501);  // no effect on 320 pixels
    auto getValue = Bind<decltype(&LumLcdLightGetValue)>("LumLcdLightGetValue");
    auto setValue = Bind<decltype(&LumLcdLightSetValue)>("LumLcdLightSetValue");
    // Step 3 is 45 here, so a stored 50 reads as 3. The pair 85 and 86 sits on either side of a
    // boundary: 85 is still step 5, 86 is step 6. Small values such as 5 read as step 0.
    for (auto [stored, step] : {std::pair{50u, 3}, {5u, 0}, {100u, 6}, {10u, 0}, {86u, 6}, {85u, 5}}) {
      SeedBacklight(stored);
      EXPECT_EQ(getValue(), step) << stored;
    }
    EXPECT_EQ(setValue(3, 2), 3);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kBacklightKey, u"ACBrightness"), 45);
  });
}

TEST_F(LumApiFixture, TimeoutNotInUseReadsZeroAndEverySetterStoresTheDefaults) {
  InShell([&] {
    // With UseBattery at 0 the stored battery time-out of 30 must read as 0, while the mains
    // time-out keeps its 60.
    SeedBacklight(40, /*useBattery=*/0);
    auto battTimeout = Bind<decltype(&LumLcdLightGetBattOffTimeout)>("LumLcdLightGetBattOffTimeout");
    auto acTimeout = Bind<decltype(&LumLcdLightGetAcOffTimeout)>("LumLcdLightGetAcOffTimeout");
    auto setAc = Bind<decltype(&LumLcdLightSetAcOffTimeout)>("LumLcdLightSetAcOffTimeout");
    auto getAuto = Bind<decltype(&LumLcdLightGetAutoBacklite)>("LumLcdLightGetAutoBacklite");
    auto setAuto = Bind<decltype(&LumLcdLightSetAutoBacklite)>("LumLcdLightSetAutoBacklite");
    EXPECT_EQ(battTimeout(), 0u);
    EXPECT_EQ(acTimeout(), 60u);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kBacklightKey, u"UseBattery"), 0);  // reading stores nothing
    // Setting the mains time-out rewrites the battery values too: UseBattery goes from 0 to 1 and
    // the stored 30 is replaced by 0, so the battery time-out still reads as 0 afterwards.
    EXPECT_EQ(setAc(120), 120u);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kBacklightKey, u"UseBattery"), 1);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kBacklightKey, u"BatteryTimeout"), 0);
    EXPECT_EQ(GetDword(HKEY_CURRENT_USER, kBacklightKey, u"ACTimeout"), 120);
    EXPECT_EQ(getAuto(), 0u);
    EXPECT_NE(setAuto(1), 0);
    EXPECT_EQ(getAuto(), 1u);
  });
  EXPECT_GE(ce::sim::GetBacklightState(*device_).changeSignals, 1u);
}

TEST_F(LumApiFixture, LowPowerIsALowOrCriticalBatteryThatIsNotCharging) {
  struct Case {
    uint8_t flag;
    ce::BOOL low;
  };
  // Charge level and mains state are the same in each case, so only the flag decides: at 5 percent
  // a HIGH flag is still not low power, and CHARGING cancels LOW.
  for (const Case& c : {Case{ce::BATTERY_FLAG_LOW, 1}, Case{ce::BATTERY_FLAG_CRITICAL, 1},
                        Case{ce::BATTERY_FLAG_LOW | ce::BATTERY_FLAG_CHARGING, 0}, Case{ce::BATTERY_FLAG_HIGH, 0}}) {
    ce::sim::BatteryPoint point;
    point.acLine = 0;
    point.percent = 5;
    point.flag = c.flag;
    ce::sim::SetBatteryScript(*device_, {point});
    InShell([&] { EXPECT_EQ(Bind<decltype(&LumIfLowPower)>("LumIfLowPower")(), c.low) << int{c.flag}; });
  }
}

}  // namespace
}  // namespace lumtest
