// Battery icons, GPS readiness, suspend and wake, the photo watchdog and the USB cable.
#include <optional>

#include "app_shell/warden/tests/shell_test_device.h"
#include "app_shell/warden/warden_registry.h"
#include "ce/sim/notifications.h"
#include "ce/sim/power.h"

namespace shelltest {
namespace {

// Boot prepares the device and starts the partners, but Warden waits for StartWarden. Between the
// two calls a test can record more programs or set registry values that Warden should find when it
// starts.
class PowerTest : public ShellDevice {
 protected:
  void Boot(std::vector<ce::sim::BatteryPoint> battery, const std::string& extra = "") {
    // The script is in place before any program starts, so the first battery reading is already
    // the test's own.
    ce::sim::SetBatteryScript(*device_, std::move(battery));
    startdeck_ = Record(u"Startdeck.exe", u"Startdeck", shell::kHeartbeatStartdeck);
    Record(u"Igniter.exe", u"Igniter", shell::kHeartbeatIgniter);
    positor_ = Record(u"Positor.exe", u"");
    unplug_ = Record(u"Unplug.exe", u"UnplugApp");
    WriteModel(ModelText(extra));
    StartProgram(u"Igniter.exe");
    StartProgram(u"Startdeck.exe");
  }
  void StartWarden() { StartProgram(u"Warden.exe"); }

  // startdeck_ collects the icons and notices that Warden posts, positor_ counts the starts of the
  // GPS engine, and unplug_ is the countdown shown when external power is lost.
  std::shared_ptr<Recording> startdeck_, positor_, unplug_;
};

// An acLine of 1 is external power and 0 is battery. A percent of 255 means the level is unknown.
ce::sim::BatteryPoint Point(int64_t ms, uint8_t ac, uint8_t percent, bool charging = false) {
  ce::sim::BatteryPoint p;
  p.atMs = ms;
  p.acLine = ac;
  p.percent = percent;
  p.charging = charging;
  return p;
}

struct IconCase {
  const char* name;
  std::vector<ce::sim::BatteryPoint> battery;
  // Compared after neighbouring repeats are folded, so the list shows changes of icon and not the
  // number of ticks.
  std::vector<ce::WPARAM> icons;  // the first icons posted, in order
  int unplugStarts;
};

class BatteryIconTest : public PowerTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(BatteryIconTest, PowerSequenceGivesTheseIcons) {
  InHost([&] {
    const IconCase& c = GetParam();
    Boot(c.battery);
    StartWarden();
    // The last point of the scripts lies at 11000 ms, which leaves 9 s for its icon to arrive.
    Wait(20000);
    // Repeats of the same icon (one per tick) are folded.
    std::vector<ce::WPARAM> icons;
    for (ce::WPARAM w : startdeck_->WParams(shell::WM_AP_BATTERY_ICON)) {
      // Just neighbours are compared, so an icon that returns is kept: 4, 4, 5, 4, 4 becomes 4, 5,
      // 4.
      if (icons.empty() || icons.back() != w) icons.push_back(w);
    }
    EXPECT_EQ(icons, c.icons);
    EXPECT_EQ(unplug_->Starts(), c.unplugStarts);
  });
}

// On battery 80, 60 and 40 percent give icons 1, 2 and 3, and 19 or 15 give 4 with a single 5 as
// the alert. Charging gives 6 and full gives 7. In Levels each level is repeated 1 ms before the
// next, which keeps the change a sharp step. The countdown starts on a change from external power
// to battery, not on a boot that is already on battery.
const IconCase kIconCases[] = {
    {"NineteenPercentGivesLowThenAlertOnce", {Point(0, 0, 19)}, {4, 5, 4}, 0},
    {"UnknownPercentGivesNothing", {Point(0, 0, 255)}, {}, 0},
    {"Levels",
     {Point(0, 0, 80), Point(6999, 0, 80), Point(7000, 0, 60), Point(10999, 0, 60), Point(11000, 0, 40)},
     {1, 2, 3},
     0},
    {"ExternalPowerChargingThenFull", {Point(0, 1, 50, true), Point(5000, 1, 100)}, {6, 7}, 0},
    {"PowerLostStartsTheCountdownAndTheAlertComesAgainAfterPowerReturns",
     {Point(0, 0, 15), Point(5000, 1, 15, true), Point(8000, 0, 15)},
     {4, 5, 4, 6, 4, 5, 4},
     1},
};

INSTANTIATE_TEST_SUITE_P(Sequences, BatteryIconTest, ::testing::ValuesIn(kIconCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The single start is the test's own, so Warden must not add one. The single WM_CLOSE shows that
// the branch doesn't run again on the later ticks of the 10 s.
TEST_F(PowerTest, BootOnExternalPowerRunsThePowerBackBranchOnce) {
  InHost([&] {
    Boot({Point(0, 1, 100)});
    StartProgram(u"Unplug.exe");  // a countdown window left over
    StartWarden();
    Wait(10000);
    EXPECT_EQ(unplug_->Of(ce::WM_CLOSE).size(), 1u);
    EXPECT_EQ(unplug_->Starts(), 1);
  });
}

TEST_F(PowerTest, GpsReadyOnceTheEngineRunsWithTheVersionTidied) {
  InHost([&] {
    Boot({Point(0, 1, 100)});
    InHost([] {
      // The value is UTF-16 text, low byte first and with its terminator: "NV_2_3.1*b_9". Of this
      // just "3.1" may be left once the engine has answered.
      SetValue(ce::HKEY_LOCAL_MACHINE, u"Platform", u"GpsVersion", ce::REG_SZ,
               {'N', 0, 'V', 0, '_', 0, '2', 0, '_', 0, '3', 0, '.', 0, '1', 0, '*', 0, 'b', 0, '_', 0, '9', 0, 0, 0});
    });
    StartWarden();
    Wait(5000);
    EXPECT_TRUE(startdeck_->WParams(shell::WM_AP_SHELL_NOTICE).empty()) << "no answer from the engine yet";
    InHost([] { SetValue(ce::HKEY_LOCAL_MACHINE, u"NVQGPS", u"Status", ce::REG_DWORD, Dword(1)); });
    Wait(3000);
    // The ticks go on for 3 s after the Status is set, yet the list must hold a single notice.
    EXPECT_EQ(startdeck_->WParams(shell::WM_AP_SHELL_NOTICE), (std::vector<ce::WPARAM>{shell::kNoticeGpsReady}));
    InHost([] {
      const auto v = GetValue(ce::HKEY_LOCAL_MACHINE, u"Platform", u"GpsVersion");
      // The size counts bytes and includes the terminator, so the 8 bytes of "3.1" give 8 / 2 - 1
      // = 3 characters.
      EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(v.data()), v.size() / 2 - 1), u"3.1");
    });
  });
}

// The Status value is not set here, so the engine counts as silent from the start. In 30 s both
// notices must come once, the failure before the take-down.
TEST_F(PowerTest, GpsSilentForTwentyTicksGivesFailedThenTakeDown) {
  InHost([&] {
    Boot({Point(0, 1, 100)});
    StartWarden();
    Wait(30000);
    EXPECT_EQ(startdeck_->WParams(shell::WM_AP_SHELL_NOTICE),
              (std::vector<ce::WPARAM>{shell::kNoticeGpsFailed, shell::kNoticeTakeDown}));
  });
}

TEST_F(PowerTest, SuspendWaitsAtMostTwentyTwoTicksAndAWakeRestartsTheEngine) {
  InHost([&] {
    Boot({Point(0, 1, 100)});
    auto music = Record(u"Tunedeck.exe", u"Music");
    StartProgram(u"Tunedeck.exe");
    StartWarden();
    Wait(1000);
    // The engine runs; Bluetooth is on and never reports ready for the suspend.
    InHost([] {
      SetValue(ce::HKEY_LOCAL_MACHINE, u"NVQGPS", u"Status", ce::REG_DWORD, Dword(1));
      SetValue(ce::HKEY_LOCAL_MACHINE, u"Platform", u"ENABLE_BT", ce::REG_DWORD, Dword(1));
    });
    Wait(4000);
    // Makes sure that the engine has been started once, so that the second start counted at the
    // end belongs to the wake.
    ASSERT_EQ(positor_->Starts(), 1);
    // A Status of 1 would tell Warden at the wake that the engine still runs, and it would not be
    // started again.
    InHost([] { SetValue(ce::HKEY_LOCAL_MACHINE, u"NVQGPS", u"Status", ce::REG_DWORD, Dword(3)); });
    // A music window that does not close: a second one, started after the close request.
    const int64_t asked = Now();
    ASSERT_TRUE(Post(shell::kTitleWarden, shell::WM_AP_DO_SUSPEND));
    Wait(300);
    // The 300 ms before this let the close request reach the first window. The new one comes too
    // late for it and keeps a "Music" window open, which is one more thing the suspend waits for.
    StartProgram(u"Tunedeck.exe");
    Wait(30000);
    const auto events = ce::sim::PowerEvents(*device_);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].kind, ce::sim::PowerEventKind::Suspend);
    // The ticks are 1000 ms apart, so 22 of them and the 200 ms make 22200 ms.
    EXPECT_NEAR(static_cast<double>(events[0].deviceMs - asked), 22200.0, 600.0) << "the 22nd tick, then 200 ms";
    // Both music programs write to the same recording, so one request in total means that Warden
    // doesn't ask again while it waits.
    EXPECT_EQ(music->Of(shell::WM_AP_CLOSE_APP).size(), 1u);
    const auto notices = startdeck_->WParams(shell::WM_AP_SHELL_NOTICE);
    ASSERT_GE(notices.size(), 2u);
    // Read from the end of the list, because notices about the engine may stand before these two.
    EXPECT_EQ(notices[notices.size() - 2], shell::kNoticeSuspending);
    EXPECT_EQ(notices.back(), shell::kNoticeTakeDown);
    EXPECT_EQ(positor_->Starts(), 2) << "the wake starts the engine again (its Status is not 1)";
  });
}

// The counterpart of the wait above: with nothing left to close, the first tick at 1000 ms already
// lets the suspend go on, and 200 ms later the device sleeps.
TEST_F(PowerTest, SuspendGoesAheadAtOnceWhenEverythingIsClosed) {
  InHost([&] {
    Boot({Point(0, 1, 100)});
    StartWarden();
    Wait(5000);
    const int64_t asked = Now();
    ASSERT_TRUE(Post(shell::kTitleWarden, shell::WM_AP_DO_SUSPEND));
    Wait(5000);
    const auto events = ce::sim::PowerEvents(*device_);
    ASSERT_GE(events.size(), 1u);
    EXPECT_NEAR(static_cast<double>(events[0].deviceMs - asked), 1200.0, 300.0) << "the first check, then 200 ms";
  });
}

// The orbit stores travel with their journals: a complete journal left by a cut write is
// applied on the next load to the copy it was written for, and to no other.
TEST_F(PowerTest, OrbitStoresTravelWithTheirJournalsAtBootAndSuspend) {
  InHost([&] {
    // A missing file gives nullopt and an empty one gives "". The test needs the difference, since
    // an emptied journal must be copied and a missing one must be removed. Up to 256 bytes are
    // read, more than any content used here.
    auto read = [](const std::u16string& path) -> std::optional<std::string> {
      ce::HANDLE f = ce::CreateFile(path.c_str(), ce::GENERIC_READ, 0, nullptr, ce::OPEN_EXISTING, 0, nullptr);
      if (f == ce::INVALID_HANDLE_VALUE) return std::nullopt;
      std::string bytes(256, '\0');
      ce::DWORD got = 0;
      ce::ReadFile(f, bytes.data(), static_cast<ce::DWORD>(bytes.size()), &got, nullptr);
      ce::CloseHandle(f);
      bytes.resize(got);
      return bytes;
    };
    const std::u16string folder = kFolder;
    WriteFileBytes(folder + u"ARC.bin", "arc kept");
    WriteFileBytes(folder + u"ARC.JNL", "arc journal");
    WriteFileBytes(folder + u"ORB.bin", "orb kept");
    WriteFileBytes(u"\\ORB.JNL", "stale orb journal");  // the folder holds none for its ORB.bin
    Boot({Point(0, 1, 100)});
    StartWarden();
    Wait(3000);
    EXPECT_EQ(read(u"\\ARC.bin"), "arc kept");
    EXPECT_EQ(read(u"\\ARC.JNL"), "arc journal");
    // Warden has to delete this one at boot. Left in the root, it would be applied to an ORB.bin
    // it was not written for.
    EXPECT_EQ(read(u"\\ORB.JNL"), std::nullopt);

    // The engine ran: the archive's journal emptied after its write, a prediction write cut.
    WriteFileBytes(u"\\ARC.bin", "arc new");
    WriteFileBytes(u"\\ARC.JNL", "");
    WriteFileBytes(u"\\ORB.bin", "orb half");
    WriteFileBytes(u"\\ORB.JNL", "orb journal");
    ASSERT_TRUE(Post(shell::kTitleWarden, shell::WM_AP_DO_SUSPEND));
    // The wait covers both the suspend and the wake, so the copies in the folder can be read and
    // Warden can take a second request later.
    Wait(3000);
    EXPECT_EQ(read(folder + u"ARC.bin"), "arc new");
    EXPECT_EQ(read(folder + u"ARC.JNL"), "");
    EXPECT_EQ(read(folder + u"ORB.bin"), "orb half");
    EXPECT_EQ(read(folder + u"ORB.JNL"), "orb journal");

    // A root without a journal takes the folder's old one away at the next suspend.
    ce::DeleteFile(u"\\ORB.JNL");
    ASSERT_TRUE(Post(shell::kTitleWarden, shell::WM_AP_DO_SUSPEND));
    Wait(3000);
    EXPECT_EQ(read(folder + u"ORB.JNL"), std::nullopt);
  });
}

// Tracewatch is recorded because Warden reports the muting as debug codes to its window. It is
// started before Warden so that no early code is lost.
TEST_F(PowerTest, CallsPauseTheMusicAndMuteTheTransmitter) {
  Boot({Point(0, 1, 100)});
  auto music = Record(u"Tunedeck.exe", u"Music");
  auto watcher = Record(u"Tracewatch.exe", u"Tracewatch");
  InHost([&] {
    StartProgram(u"Tracewatch.exe");
    StartProgram(u"Tunedeck.exe");
    StartWarden();
    Wait(4000);
    // Named events, so Warden signals the same objects. They reset themselves after a successful
    // wait, which keeps one state's signal from being seen again in the next round.
    const ce::HANDLE pause = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"EventBtLetMp3Pause");
    const ce::HANDLE play = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"EventBtLetMp3Play");
    // State 2 comes once before the call and once during it. Neither may signal play, so music
    // paused for a call stays paused until state 0.
    for (ce::WPARAM w : {2, 1, 2, 0}) {
      ASSERT_TRUE(Post(shell::kTitleWarden, shell::WM_AP_BT_TALKING, w));
      Wait(200);
      const ce::HANDLE expected = w == 1 ? pause : play;
      const ce::DWORD result = w == 2 ? ce::WAIT_TIMEOUT : ce::WAIT_OBJECT_0;
      // A timeout of 0 just asks whether the event is set. The 200 ms before it are Warden's time
      // to handle the post.
      EXPECT_EQ(ce::WaitForSingleObject(expected, 0), result)
          << "call state " << w << " (2, dialling, changes nothing)";
    }
    ce::CloseHandle(pause);
    ce::CloseHandle(play);
    std::vector<ce::WPARAM> calls;  // Warden's call codes among LumApi's FM codes
    for (ce::WPARAM c : watcher->WParams(shell::WM_AP_DEBUG_CODE)) {
      // The call codes are taken as a range, so they have to stay next to each other, with the
      // start first and the false end last.
      if (c >= shell::kDebugFmBtMuteStart && c <= shell::kDebugFmBtMuteEndFalse) calls.push_back(c);
    }
    EXPECT_EQ(calls, (std::vector<ce::WPARAM>{shell::kDebugFmBtMuteStart, shell::kDebugFmBtMuteEndTrue}))
        << "the transmitter is not wanted: it stays muted after the call";
  });
}

// Values are in tenths of a MHz and both ends of the band are allowed. A value outside gives the
// default 760 and not the nearest end, so 1081 becomes 760 and not 1080.
TEST(WardenFm, StoredFrequencyOutsideTheBandGivesTheDefault) {
  // 3416 would reach the transmitter as 85.6 MHz once cut to bytes.
  const std::pair<ce::DWORD, ce::DWORD> cases[] = {{760, 760},  {885, 885}, {1080, 1080}, {759, 760},
                                                   {1081, 760}, {0, 760},   {3416, 760},  {0xFFFFFFFF, 760}};
  for (const auto& [stored, used] : cases) EXPECT_EQ(warden::FmFrequencyInRange(stored), used) << stored;
}

TEST_F(PowerTest, FmMonitorOnSkuTwoFollowsWhatPlays) {
  ce::sim::HardwareIdentity hw;
  hw.sku = 2;
  // Set before Boot, so that every program sees the SKU from its first moment.
  ce::sim::SetHardwareIdentity(*device_, hw);
  Boot({Point(0, 1, 100)});
  auto music = Record(u"Tunedeck.exe", u"Music");
  auto watcher = Record(u"Tracewatch.exe", u"Tracewatch");
  InHost([&] {
    // Has to run before Warden, because the first code expected is the "off" that Warden sends at
    // its start.
    StartProgram(u"Tracewatch.exe");
    StartWarden();
    Wait(4000);
    StartProgram(u"Tunedeck.exe");
    Wait(2000);
    ASSERT_TRUE(Post(shell::kTitleMusic, ce::WM_CLOSE));
    Wait(2000);
    std::vector<ce::WPARAM> fm;
    for (ce::WPARAM c : watcher->WParams(shell::WM_AP_DEBUG_CODE)) {
      if (c == shell::kDebugFmTrueMonitor || c == shell::kDebugFmFalseMonitor) fm.push_back(c);
    }
    EXPECT_EQ(fm, (std::vector<ce::WPARAM>{shell::kDebugFmFalseMonitor, shell::kDebugFmTrueMonitor,
                                           shell::kDebugFmFalseMonitor}))
        << "off at start, on while the music plays, off again, each once";
  });
}

struct PhotoCase {
  const char* name;
  // The launch itself writes 0xFFFF, so that value stands for an album that has not touched the
  // flag.
  uint32_t flag;  // what the album leaves in IfPhotoIsAlive after its start
  bool ended;
};

class PhotoWatchdogTest : public PowerTest, public ::testing::WithParamInterface<PhotoCase> {};

TEST_P(PhotoWatchdogTest, AlbumWithAStuckNonZeroFlagIsEnded) {
  InHost([&] {
    Boot({Point(0, 1, 100)});
    auto photo = Record(u"Pictarn.exe", u"Photo");
    StartWarden();
    Wait(4000);
    ASSERT_TRUE(Post(shell::kTitleWarden, shell::WM_AP_LAUNCH_APP, shell::kLaunchPhoto));
    Wait(500);
    const uint32_t flag = GetParam().flag;
    // For 0xFFFF nothing is written, which leaves the launch's own value in place as the case
    // wants it.
    if (flag != 0xFFFF)
      InHost([flag] { SetValue(ce::HKEY_LOCAL_MACHINE, u"Platform", u"IfPhotoIsAlive", ce::REG_DWORD, Dword(flag)); });
    Wait(13000);
    // Within this wait just the untouched 0xFFFF ends the album. Both 0 and 5 must leave its
    // window open.
    EXPECT_EQ(!WindowExists(shell::kTitlePhoto), GetParam().ended);
  });
}

INSTANTIATE_TEST_SUITE_P(Flags, PhotoWatchdogTest,
                         ::testing::Values(PhotoCase{"LeftAtStart", 0xFFFF, true}, PhotoCase{"Zero", 0, false},
                                           PhotoCase{"Changed", 5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UsbCase {
  const char* name;
  const char16_t* driver;
  bool closes;
};

class UsbTest : public PowerTest, public ::testing::WithParamInterface<UsbCase> {};

// The driver in the registry decides what plugging in the cable means. Mass storage must close
// navigation and music, as both windows are open by then, while a serial driver leaves them alone.
TEST_P(UsbTest, MassStorageClosesTheProgramsThatUseTheStorage) {
  InHost([&] {
    Boot({Point(0, 1, 100)});
    auto nav = Record(u"\\ShellDisk\\Navi\\NavStub.exe", u"NavStub", 0, u"NavStubClass");
    auto music = Record(u"Tunedeck.exe", u"Music");
    StartWarden();
    Wait(4000);
    StartProgram(u"Tunedeck.exe");
    ASSERT_TRUE(Post(shell::kTitleWarden, shell::WM_AP_LAUNCH_APP, shell::kLaunchNavigation));
    Wait(500);
    ASSERT_TRUE(WindowExists(u"NavStub"));
    const std::u16string driver = GetParam().driver;
    InHost([&] {
      // The terminator belongs to a REG_SZ value, hence the + 1: "Serial_Class" is stored as 13
      // characters or 26 bytes.
      SetValue(ce::HKEY_LOCAL_MACHINE, u"Drivers\\USB\\FunctionDrivers", u"DefaultClientDriver", ce::REG_SZ,
               std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(driver.c_str()),
                                    reinterpret_cast<const uint8_t*>(driver.c_str() + driver.size() + 1)));
    });
    ce::sim::SetUsbCable(*device_, true);
    Wait(500);
    const bool closes = GetParam().closes;
    EXPECT_EQ(!WindowExists(u"NavStub"), closes);
    EXPECT_EQ(!WindowExists(shell::kTitleMusic), closes);
    std::vector<ce::WPARAM> expected;
    if (closes) expected.push_back(shell::kNoticeUsbMassStorage);
    // The lists are compared whole. Warden has run for about 5 s by now, less than the twenty
    // silent ticks after which a GPS failure notice would join them.
    EXPECT_EQ(startdeck_->WParams(shell::WM_AP_SHELL_NOTICE), expected);
    ce::sim::SetUsbCable(*device_, false);
    Wait(500);
    // Pulling the cable gives this notice with either driver, so the serial case ends with one
    // notice and mass storage with two.
    expected.push_back(shell::kNoticeUsbEnded);
    EXPECT_EQ(startdeck_->WParams(shell::WM_AP_SHELL_NOTICE), expected);
  });
}

INSTANTIATE_TEST_SUITE_P(Drivers, UsbTest,
                         ::testing::Values(UsbCase{"Serial", u"Serial_Class", false},
                                           UsbCase{"MassStorage", u"Mass_Storage_Class", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shelltest
