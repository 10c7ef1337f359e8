// The FM services: LumApi -> "Airwave.dll" -> "I2C0:" -> the simulated chip, the loudspeaker
// switch on "WAV1:", the debug watcher's codes, and a device without "Airwave.dll".
#include "app_shell/lumapilib/fm_tx.h"
#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/tests/lumapi_fixture.h"
#include "ce/sim/audio.h"
#include "ce/sim/hardware.h"

namespace lumtest {
namespace {

// Tests call the FM exports in the shell process, then read three things: the simulated chip's
// registers, the loudspeaker state and the codes sent to a watcher window. The exports are bound
// by name, while the CFMTx class is also used directly. Codes are posted, so a test has the
// watcher catch up before it compares them. Further tests cover the model's ini settings, how long
// the driver library stays loaded, and the bytes of the loudspeaker record.
constexpr ce::UINT kDebugCode = 0x9141;
constexpr const char16_t* kModelIni = u"\\ShellDisk\\Shell\\ZUVovud.ini";

// Gives the codes in order of arrival since the watcher was made, not since the last call.
std::vector<ce::WPARAM> Codes(const WatcherWindow& watcher) {
  std::vector<ce::WPARAM> codes;
  for (const auto& g : watcher.Of(kDebugCode)) codes.push_back(g.wParam);
  return codes;
}

TEST_F(LumApiFixture, InitFmChoosesTheRegionFromTheFlagAndTheModelConfiguration) {
  struct Case {
    uint32_t freqJpn;
    const char* ini;
    uint8_t reg90;  // 0x40 | region row's power
    ce::WPARAM regionCode;
  };
  // A flag of 1 wins over the ini file: the first row has FmUSA=1 too, yet gets 0x40 | 4 and code
  // 8. With the flag at 0, FmUSA=1 gives 0x40 | 6, and 0 or a missing entry gives 0x40 | 7. Blanks
  // around the equals sign do not matter.
  const Case cases[] = {
      {1, "[Initial]\r\nFmUSA=1\r\n", 0x44, 8},
      {0, "[Initial]\r\nFmUSA = 1\r\n", 0x46, 10},
      {0, "[Initial]\r\nFmUSA=0\r\n", 0x47, 2},
      {0, "[Initial]\r\nOther=1\r\n", 0x47, 2},
  };
  WatcherWindow& watcher = Watch(u"Tracewatch");
  // Grows with each turn because the watcher keeps old codes: after two cases it holds 2, 8, 2,
  // 10.
  std::vector<ce::WPARAM> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    InShell([&] {
      WriteDeviceFile(kModelIni, c.ini);
      SetDword(ce::HKEY_LOCAL_MACHINE, u"Platform", u"Freq_JPN", c.freqJpn);
      Bind<decltype(&LumInitFM)>("LumInitFM")();
      watcher.Sync();
    });
    const ce::sim::FmChipState chip = ce::sim::GetFmChipState(*device_);
    EXPECT_EQ(chip.registers[90], c.reg90);
    EXPECT_EQ(chip.registers[14], 0xB9);
    EXPECT_EQ(chip.frequencyKHz(), 92100u);
    expected.insert(expected.end(), {2, c.regionCode});
    EXPECT_EQ(Codes(watcher), expected);
  }
}

TEST_F(LumApiFixture, FrequencyMuteAndDisableDriveChipAndLoudspeaker) {
  WatcherWindow& watcher = Watch(u"Tracewatch");
  InShell([&] {
    WriteDeviceFile(kModelIni, "[Initial]\r\nFmUSA=1\r\n");
    Bind<decltype(&LumInitFM)>("LumInitFM")();
    Bind<decltype(&LumSetFMFreq)>("LumSetFMFreq")(88, 2);
  });
  // This is a snapshot, so the state is fetched again after later calls.
  ce::sim::FmChipState chip = ce::sim::GetFmChipState(*device_);
  EXPECT_EQ(chip.registers[8], 0xF4);
  EXPECT_EQ(chip.registers[11], 0x60);
  EXPECT_TRUE(chip.digitalInput());

  InShell([&] { EXPECT_EQ(Bind<decltype(&LumSetMute)>("LumSetMute")(0), 1); });
  EXPECT_FALSE(ce::sim::GetFmChipState(*device_).muted());
  EXPECT_FALSE(ce::sim::GetAudioState(*device_).speakerOn);  // the transmitter sends: loudspeaker off
  InShell([&] { EXPECT_EQ(Bind<decltype(&LumSetMute)>("LumSetMute")(1), 1); });
  EXPECT_TRUE(ce::sim::GetFmChipState(*device_).muted());
  EXPECT_TRUE(ce::sim::GetAudioState(*device_).speakerOn);

  InShell([&] {
    Bind<decltype(&LumSetFMPwr)>("LumSetFMPwr")(3);
    Bind<decltype(&LumSetMute)>("LumSetMute")(0);
    // Disabling must bring the loudspeaker back by itself, as the unmute just before has switched
    // it off.
    Bind<decltype(&LumDisableFM)>("LumDisableFM")();
    watcher.Sync();
  });
  chip = ce::sim::GetFmChipState(*device_);
  EXPECT_EQ(chip.rfPower(), 3u);
  EXPECT_TRUE(chip.standby());
  EXPECT_TRUE(ce::sim::GetAudioState(*device_).speakerOn);
  // In call order: 2 and 10 from the start, 3 from the frequency, 7 for unmute, 6 for mute, 1 from
  // the power, 7 for the second unmute and 4 from the disable.
  EXPECT_EQ(Codes(watcher), (std::vector<ce::WPARAM>{2, 10, 3, 7, 6, 1, 7, 4}));
}

TEST_F(LumApiFixture, ModelFmSettingsComeFromTheIniBesideTheProgram) {
  struct Case {
    const char* ini;
    int usa;
    int customize;
  };
  // FmUSA gives 1 when set and 2 otherwise, also when it is missing. The last row shows that a
  // quoted \" 1\" still counts as 1, while FmCustomize=2 does not count as set.
  const Case cases[] = {
      {"[Initial]\r\nFmUSA=1\r\nFmCustomize=1\r\n", 1, 1},
      {"[Initial]\r\nFmUSA=0\r\nFmCustomize=0\r\n", 2, 0},
      {"[Initial]\r\n", 2, 0},
      {"[Initial]\r\nFmUSA=\" 1\"\r\nFmCustomize=2\r\n", 1, 0},
  };
  InShell([&] {
    for (const Case& c : cases) {
      // The file changes while the library stays loaded, so each call has to read the current
      // settings.
      WriteDeviceFile(kModelIni, c.ini);
      EXPECT_EQ(Bind<decltype(&LumGetFMAPSetting)>("LumGetFMAPSetting")(), c.usa) << c.ini;
      EXPECT_EQ(Bind<decltype(&LumGetNeedCustomizeFM)>("LumGetNeedCustomizeFM")(), c.customize) << c.ini;
    }
  });
}

TEST_F(LumApiFixture, WithoutAirwaveEveryFmCallIsNotAvailableButTheLoudspeakerAndCodesStay) {
  WatcherWindow& watcher = Watch(u"Tracewatch");
  InShell([&] {
    WriteDeviceFile(kModelIni, "[Initial]\r\nFmUSA=0\r\n");
    // Must come before the first Bind, because loading LumApi loads this library too.
    ASSERT_TRUE(ce::DeleteFile(u"\\Windows\\Airwave.dll"));
    Bind<decltype(&LumInitFM)>("LumInitFM")();
    Bind<decltype(&LumSetFMFreq)>("LumSetFMFreq")(92, 1);
    Bind<decltype(&LumSetFMPwr)>("LumSetFMPwr")(5);
    // The result 0 reports that the transmitter was not reached, although the loudspeaker is still
    // switched off.
    EXPECT_EQ(Bind<decltype(&LumSetMute)>("LumSetMute")(0), 0);
    EXPECT_FALSE(ce::sim::GetAudioState(*device_).speakerOn);
    Bind<decltype(&LumDisableFM)>("LumDisableFM")();
    EXPECT_TRUE(ce::sim::GetAudioState(*device_).speakerOn);
    EXPECT_FALSE(ce::GetModuleHandle(u"Airwave.dll"));

    // The class itself, as a program that links LumApi uses it.
    CFMTx fm;
    EXPECT_FALSE(fm.IsValid());
    EXPECT_EQ(fm.SetFMTxEnable(), 0);
    EXPECT_EQ(fm.SetFMTxMode(1), 0);
    EXPECT_EQ(fm.SetFMTxRFPower(5), 0);
    EXPECT_EQ(fm.GetFMTxRFPower(), 0);
    EXPECT_EQ(fm.SetFMTxFrequency(92, 1), 0);
    EXPECT_EQ(fm.SetLocate(1), 0);
    EXPECT_EQ(fm.SetMute(1), 0);
    EXPECT_EQ(fm.SetFMTxDisable(), 0);
    watcher.Sync();
  });
  EXPECT_EQ(ce::sim::GetFmChipState(*device_).writeCount, 0u);
  // The codes match those of a working device, with 2 as the region code for FmUSA=0. The direct
  // class calls above add none.
  EXPECT_EQ(Codes(watcher), (std::vector<ce::WPARAM>{2, 2, 3, 1, 7, 4}));
}

TEST_F(LumApiFixture, UnloadingLumApiFreesAirwaveInThatProcessOnly) {
  // A second process with its own loaded copy shows that freeing the library in the shell leaves
  // other processes alone.
  auto applet = device_->NewProcess(u"Volume.exe");
  applet->Run([&] {
    ce::HMODULE lum = ce::LoadLibrary(u"LumApi.dll");
    ASSERT_TRUE(lum);
    EXPECT_TRUE(ce::GetModuleHandle(u"Airwave.dll"));  // loaded with LumApi
  });
  InShell([&] {
    ce::HMODULE lum = ce::LoadLibrary(u"LumApi.dll");
    ASSERT_TRUE(lum);
    EXPECT_TRUE(ce::GetModuleHandle(u"Airwave.dll"));
    EXPECT_TRUE(ce::FreeLibrary(lum));
    EXPECT_FALSE(ce::GetModuleHandle(u"Airwave.dll"));
  });
  applet->Run([&] { EXPECT_TRUE(ce::GetModuleHandle(u"Airwave.dll")); });
  // TearDown ends the shell process, so this one is ended here.
  applet->Terminate(0);
}

// Two arguments become twenty bytes: 111 lands in the second word, at byte 4, and 1 in the fifth,
// at byte 16. The other words are zero.
TEST(WaveControlRecord, IsFiveLittleEndianWords) {
  const WaveControlRecord r = Wave_Control_Record(111, 1);
  const WaveControlRecord expected = {0, 0, 0, 0, 111, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(r, expected);
}

}  // namespace
}  // namespace lumtest
