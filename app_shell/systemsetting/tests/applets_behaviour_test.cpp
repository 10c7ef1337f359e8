// The pages' behaviour on a virtual-time device: the single-instance table, the exit button,
// the transmitter switch and key pad, the language broadcast, the reset page's lock, confirm
// results and calibration abort, the time zone applied to the device's clock, and the
// brightness knob's levels; every page's program icon.
#include <atomic>

#include "app_shell/systemsetting/tests/applet_device.h"
#include "tools/testsupport/screen_ocr.h"
#include "platform/tests/icon_pixels.h"
#include "ce/icons.h"
#include "ce/sim/audio.h"
#include "ce/sim/hardware.h"

namespace applettest::applets_behaviour_test {
namespace {

using shelltest::Recording;

constexpr const char16_t* kVolumeKey = u"ControlPanel\\Volume";
constexpr const char16_t* kTouchKey = u"HARDWARE\\DEVICEMAP\\TOUCH";

class AppletBehaviour : public AppletDevice {
 protected:
  std::shared_ptr<Recording> Recorder(const std::u16string& file, std::u16string title) {
    auto r = std::make_shared<Recording>();
    const std::u16string path = std::u16string(kFolder) + file;
    EXPECT_TRUE(ce::sim::InstallProgram(
        *device_, path, shelltest::RecorderProgram(std::string(file.begin(), file.end()), std::move(title), u"", r)));
    Start(file, 300);
    return r;
  }
  size_t Clicks() {
    size_t n = 0;
    for (const auto& e : ce::sim::GetAudioLog(*device_).entries) {
      if (e.path.find(u"click_08.wav") != std::u16string::npos) ++n;
    }
    return n;
  }
  bool WindowShown(const char16_t* title) {
    for (const auto& w : ce::sim::ListWindows(*device_)) {
      if (w.depth == 0 && w.visible && w.title == title) return true;
    }
    return false;
  }
  ce::HWND Window(const char16_t* title) {
    for (const auto& w : ce::sim::ListWindows(*device_)) {
      if (w.depth == 0 && w.title == title) return w.hwnd;
    }
    return ce::HWND{};
  }
  void ResetLockSteps();
  void KeyPadSteps();
  void GpsResetSteps();
  std::u16string StringValue(ce::HKEY root, const char16_t* path, const char16_t* name) {
    std::u16string out;
    InHost([&] {
      bool found = false;
      const auto bytes = shelltest::GetValue(root, path, name, &found);
      for (size_t i = 0; found && i + 1 < bytes.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0) break;
        out.push_back(c);
      }
    });
    return out;
  }
};

// ---- Single instance ---------------------------------------------------------------------

TEST_F(AppletBehaviour, SingleInstanceTable) {
  Boot(Model{});
  Start(u"Reset.exe");
  ASSERT_EQ(Pages(), (std::vector<std::u16string>{u"Reset.exe"}));
  Start(u"Language.exe");  // brings Reset forward and ends
  EXPECT_EQ(Pages(), (std::vector<std::u16string>{u"Reset.exe"}));
  Start(u"Brightness.exe");  // ends at once
  EXPECT_EQ(Pages(), (std::vector<std::u16string>{u"Reset.exe"}));
  Start(u"Volume.exe");
  Start(u"Volume.exe");  // two Volume pages over Reset
  EXPECT_EQ(Pages().size(), 3u);
}

TEST_F(AppletBehaviour, AnEventWithoutAPageStartsOneAndVolumeDoesNotHoldIt) {
  Boot(Model{});
  ce::HANDLE event{};
  InHost([&] { event = ce::CreateEvent(nullptr, ce::TRUE, ce::TRUE, shell::kTitleSettings); });
  Start(u"Information.exe");  // an applet is starting elsewhere: a page anyway
  EXPECT_EQ(Pages(), (std::vector<std::u16string>{u"Information.exe"}));
  Post(shell::WM_AP_CLOSE_APP);
  Wait(500);
  InHost([&] { ce::CloseHandle(event); });
  Start(u"Volume.exe");
  Start(u"Brightness.exe");  // Volume holds no event: Brightness opens
  EXPECT_EQ(Pages().size(), 2u);
}

// ---- Program icons -----------------------------------------------------------------------

TEST_F(AppletBehaviour, EveryPageCarriesItsProgramsIconAsBigAndSmallIcon) {
  Boot(Model{});
  for (const char16_t* file :
       {u"Volume.exe", u"Information.exe", u"Language.exe", u"Reset.exe", u"Meridian.exe", u"Brightness.exe"}) {
    const std::string name(file, file + std::char_traits<char16_t>::length(file));
    SCOPED_TRACE(name);
    Start(file, 300);
    const ce::HWND page = Window(shell::kTitleSettings);
    ASSERT_TRUE(page);
    InHost([&] {
      const auto big = ce::HICON{static_cast<uint32_t>(ce::SendMessage(page, ce::WM_GETICON, ce::ICON_BIG, 0))};
      const auto small = ce::HICON{static_cast<uint32_t>(ce::SendMessage(page, ce::WM_GETICON, ce::ICON_SMALL, 0))};
      ASSERT_TRUE(big);
      EXPECT_EQ(big, small);
      ce::SIZE size{};
      ASSERT_TRUE(ce::GetIconSize(big, &size));
      EXPECT_EQ(size, (ce::SIZE{32, 32}));
      // Its picture: drawn over black, something shows.
      const int lit = ce::test::LitIconPixels(big);
      EXPECT_GT(lit, 50);
      EXPECT_LT(lit, 32 * 32) << "the corners stay clear";
    });
    Post(shell::WM_AP_CLOSE_APP);
    Wait(500);
  }
}

// ---- Exit button -------------------------------------------------------------------------

TEST_F(AppletBehaviour, ExitButtonClosesOnlyOnALiftInside) {
  Boot(Model{});
  Start(u"Information.exe");
  const ce::RECT exitImage{0, 0, 40, 35};
  const ce::sim::Image before = Screen(&exitImage);
  ce::sim::Image pressed = before;
  // Press inside, slide out, lift outside: open, the normal image drawn over the pressed one.
  InHost([&] {
    ce::sim::DeviceInput input(*device_);
    input.StylusDown({20, 20});
    input.Wait(50);
    pressed = Screen(&exitImage);
    EXPECT_GT(ce::sim::CountDifferentPixels(pressed, before), 0) << "pressed image";
    input.StylusMove({200, 150});
    input.Wait(50);
    input.StylusUp({200, 150});
    input.Wait(300);
  });
  EXPECT_TRUE(PageOpen());
  EXPECT_GT(ce::sim::CountDifferentPixels(Screen(&exitImage), pressed), 0);
  EXPECT_EQ(Clicks(), 1u);
  // Press outside, slide in, lift inside: closed.
  Drag({200, 150}, {20, 20}, 6);
  EXPECT_FALSE(PageOpen());
}

// ---- Volume and the transmitter ----------------------------------------------------------

TEST_F(AppletBehaviour, TransmitterSwitchFollowsSkuAndCallState) {
  struct Case {
    uint32_t sku, talking;
    bool chipWritten, muted;
  };
  const Case cases[] = {{2, 0, false, false}, {1, 1, true, true}, {1, 0, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sku * 10 + c.talking);
    Model m;
    m.flags = {{u"HW_Sku", c.sku}, {u"Project_Define", 501}, {u"BT_Talking_Status", c.talking}};
    Boot(m);
    SetDword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTrans", 0);
    const uint32_t writesBefore = ce::sim::GetFmChipState(*device_).writeCount;
    Start(u"Volume.exe");
    Tap(100, 55);
    EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTrans"), 1);
    const ce::sim::FmChipState chip = ce::sim::GetFmChipState(*device_);
    EXPECT_EQ(chip.writeCount != writesBefore, c.chipWritten);
    if (c.chipWritten) {
      EXPECT_EQ(chip.muted(), c.muted);
      EXPECT_EQ(chip.frequencyKHz(), 88200u);
    }
    // Pressing it again while on writes nothing.
    SetDword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTransFreq", 999);
    Tap(100, 55);
    EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTransFreq"), 999);
    // Off: the registry and the chip.
    Tap(150, 55);
    EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTrans"), 0);
    EndDevice();
  }
}

// A stored frequency outside the transmitter's range (a restored backup, another program's
// write) is shown and sent as the supervisor sends it, 76.0 MHz: what the page reads is what
// the chip transmits.
TEST_F(AppletBehaviour, AStoredFrequencyOutsideTheRangeIsShownAndSentAs76) {
  if (!testsupport::OcrAvailable()) GTEST_SKIP() << "tesseract is not installed";
  for (uint32_t stored : {1080u, 3460u, 1200u, 1081u, 759u}) {
    SCOPED_TRACE(stored);
    Model m;
    m.real_fonts = true;
    Boot(m);
    SetDword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTrans", 0);
    SetDword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTransFreq", stored);
    Start(u"Volume.exe");
    Tap(100, 55);  // FM on
    EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTrans"), 1);
    const uint32_t sent = stored >= 760 && stored <= 1080 ? stored : 760;
    EXPECT_EQ(ce::sim::GetFmChipState(*device_).frequencyKHz(), sent * 100);
    const auto shown = testsupport::OcrText(Screen(), {200, 42, 400, 76}, 3, true);
    ASSERT_TRUE(shown);
    const std::string want = std::to_string(sent / 10) + "." + std::to_string(sent % 10) + " MHz";
    EXPECT_NE(shown->find(want), std::string::npos) << "read \"" << *shown << "\"";
    EndDevice();
  }
}

TEST_F(AppletBehaviour, KeyPadRefusesAnEntryOutsideTheBandForThreeSeconds) {
  Boot(Model{});
  SetDword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTrans", 1);
  InHost([&] { KeyPadSteps(); });
}

// The key pad shows the page's two FM pictures whole over its entry row, when it opens and
// after a key.
TEST_F(AppletBehaviour, KeyPadShowsTheFmPicturesOverItsEntryRow) {
  Boot(Model{});
  SetDword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTrans", 1);
  Start(u"Volume.exe");
  const ce::RECT pictures{85, 42, 183, 73};
  const ce::sim::Image page = Screen(&pictures);
  const auto same = [&](const ce::sim::Image& shot) {
    int n = 0;
    for (size_t i = 0; i < shot.argb.size(); ++i) n += (shot.argb[i] & 0xFFFFFFu) == (page.argb[i] & 0xFFFFFFu);
    return n * 100 / static_cast<int>(page.argb.size());
  };
  Tap(330, 58);
  Wait(500);
  ASSERT_EQ(Pages().size(), 2u);
  EXPECT_GE(same(Screen(&pictures)), 80) << "opened";
  Tap(344, 110);  // Del
  EXPECT_GE(same(Screen(&pictures)), 80) << "after a key";
}

void AppletBehaviour::KeyPadSteps() {
  Start(u"Volume.exe");
  Tap(330, 58);
  Wait(500);
  for (ce::POINT k :
       {ce::POINT{344, 110}, ce::POINT{344, 110}, ce::POINT{344, 110}, ce::POINT{344, 110}, ce::POINT{136, 110},
        ce::POINT{205, 239}, ce::POINT{136, 196}, ce::POINT{274, 196}, ce::POINT{344, 239}}) {
    Tap(k.x, k.y);  // delete x4, "1079", OK
  }
  EXPECT_TRUE(WindowShown(u"WynMsgBox"));
  EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTransFreq"), 882);
  Wait(3200);
  EXPECT_FALSE(WindowShown(u"WynMsgBox"));
  EXPECT_EQ(Pages().size(), 2u);  // the key pad stays over the page
}

// At 320x240 the frequency stands beside the FM buttons (their pixels do not change with it)
// and a tap on it opens the key pad.
TEST_F(AppletBehaviour, At320TheFrequencyLeavesTheButtonsAloneAndATapOnItOpensTheKeyPad) {
  const ce::RECT buttons{85, 42, 183, 73};
  std::vector<ce::sim::Image> strips;
  for (uint32_t frequency : {882u, 1079u}) {
    SCOPED_TRACE(frequency);
    Boot(Small());
    SetDword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTrans", 1);
    SetDword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTransFreq", frequency);
    Start(u"Volume.exe");
    strips.push_back(Screen(&buttons));
    Tap(260, 57);
    Wait(500);
    EXPECT_EQ(Pages().size(), 2u) << "the key pad over the page";
    EndDevice();
  }
  EXPECT_EQ(ce::sim::CountDifferentPixels(strips[0], strips[1]), 0);
}

// The key pad shows the frequency it edits with one "MHz": the page's own frequency does not
// show through the dimmed page beside it, at either size.
TEST_F(AppletBehaviour, TheKeyPadShowsOnlyTheFrequencyItEdits) {
  for (const bool large : {true, false}) {
    SCOPED_TRACE(large ? "480x272" : "320x240");
    Boot(large ? Model{} : Small());
    SetDword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTrans", 1);
    SetDword(ce::HKEY_CURRENT_USER, kVolumeKey, u"FMTransFreq", 882);
    Start(u"Volume.exe");
    if (large) {
      Tap(330, 58);
    } else {
      Tap(260, 57);
    }
    Wait(500);
    ASSERT_EQ(Pages().size(), 2u) << "the key pad over the page";
    std::vector<std::string> units;
    for (const ce::sim::ScreenText& t : ce::sim::ScreenTexts(*device_)) {
      if (t.text.find("MHz") != std::string::npos) units.push_back(t.text);
    }
    EXPECT_EQ(units, std::vector<std::string>{"MHz"});
    EndDevice();
  }
}

TEST_F(AppletBehaviour, DialTurnsOnlyBelowTheTopStrip) {
  Boot(Model{});
  InHost([] { LumSetVolumeRate(3); });
  Start(u"Volume.exe");
  Drag({100, 60}, {380, 60}, 10);  // the top 80 pixels
  ce::DWORD level = 0;
  InHost([&] { level = LumGetVolumeRate(); });
  EXPECT_EQ(level, 3u);
  Drag({150, 250}, {330, 250}, 10);  // the whole way round: pinned at 10
  InHost([&] { level = LumGetVolumeRate(); });
  EXPECT_EQ(level, 10u);
}

// ---- Language ----------------------------------------------------------------------------

TEST_F(AppletBehaviour, ATapInTheWheelReappliesTheLanguageToEveryWindow) {
  Boot(Model{});
  InHost([] {
    std::vector<uint8_t> langs = {30, 0, 2, 5};  // thirty languages: the count byte and 30 codes
    for (uint8_t code = 10; langs.size() < 31; ++code) langs.push_back(code);
    ce::DWORD size = static_cast<ce::DWORD>(langs.size());
    LumSetAvailableLanguage(langs.data(), &size);
  });
  SetDword(ce::HKEY_CURRENT_USER, u"ControlPanel\\Language", u"ShellLang", 9);  // not offered: first row
  auto watcher = Recorder(u"Watcher.exe", u"Watcher");
  Start(u"Language.exe", 4000);
  Tap(240, 150);
  Wait(500);
  EXPECT_EQ(watcher->WParams(shell::WM_AP_LANGUAGE_CHANGED), (std::vector<ce::WPARAM>{0}));
  EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, u"ControlPanel\\Language", u"ShellLang"), 0);
  Drag({240, 200}, {240, 162}, 8);  // one row up: the next language
  Wait(1000);
  EXPECT_EQ(watcher->WParams(shell::WM_AP_LANGUAGE_CHANGED).back(), 2u);
  const auto all = watcher->Of(shell::WM_AP_LANGUAGE_CHANGED);
  EXPECT_EQ(static_cast<ce::WPARAM>(all.back().l), 2u);  // the voice follows the text
  Post(shell::WM_AP_CLOSE_APP);
  Wait(500);
  EXPECT_FALSE(PageOpen());
}

// ---- Reset -------------------------------------------------------------------------------

TEST_F(AppletBehaviour, ResetLocksForTwoSecondsAndFollowsTheConfirmResult) {
  Boot(Model{});
  InHost([&] { ResetLockSteps(); });
}

void AppletBehaviour::ResetLockSteps() {
  Start(u"Reset.exe");
  // No: the page stays; a second tap within 2 s does nothing, not even a click.
  Tap(235, 90);
  Wait(500);
  ASSERT_TRUE(WindowShown(u"WynConfirmBox"));
  Tap(334, 208);  // No
  Wait(300);
  EXPECT_TRUE(PageOpen());
  const size_t clicks = Clicks();
  Tap(235, 150);
  Wait(300);
  EXPECT_EQ(Clicks(), clicks);
  EXPECT_FALSE(WindowShown(u"WynConfirmBox"));
  // After the lock: a cancelled box (result 2) closes the applet.
  Wait(2000);
  Tap(235, 90);
  Wait(500);
  ASSERT_TRUE(WindowShown(u"WynConfirmBox"));
  InHost([&] { ce::PostMessage(Window(u"WynConfirmBox"), shell::WM_AP_CLOSE_APP, 0, 0); });
  Wait(500);
  EXPECT_FALSE(PageOpen());
}

TEST_F(AppletBehaviour, GpsResetAfterYesShowsTheWaitingAlert) {
  Boot(Model{});
  InHost([&] { GpsResetSteps(); });
}

void AppletBehaviour::GpsResetSteps() {
  Start(u"Reset.exe");
  Tap(235, 90);
  Wait(500);
  ASSERT_TRUE(WindowShown(u"WynConfirmBox"));
  Tap(144, 208);  // Yes: the alert is up while the receiver resets
  Wait(200);
  EXPECT_TRUE(WindowShown(u"WynMsgBox"));
  EXPECT_FALSE(WindowShown(u"WynConfirmBox"));
}

TEST_F(AppletBehaviour, AUsbCableDuringCalibrationPutsTheOldDataBack) {
  ce::sim::HardwareIdentity identity;
  identity.calibrationSucceeds = false;  // the calibration screen never finishes by itself
  Boot(Model{}, &identity);
  const std::u16string old = StringValue(ce::HKEY_LOCAL_MACHINE, kTouchKey, u"CalibrationData");
  ASSERT_FALSE(old.empty());
  Start(u"Reset.exe");
  Tap(235, 213);  // calibration
  Wait(1000);
  EXPECT_EQ(StringValue(ce::HKEY_LOCAL_MACHINE, kTouchKey, u"CalibrationData"), u"");
  EXPECT_GT(ce::sim::TouchCalibrationCount(*device_), 1u);
  InHost([&] { ce::GetAsyncKeyState(ce::VK_ESCAPE); });  // forget earlier presses
  Post(shell::WM_AP_USB_CABLE, 1);
  Wait(1000);
  EXPECT_EQ(StringValue(ce::HKEY_LOCAL_MACHINE, kTouchKey, u"CalibrationData"), old);
  ce::SHORT escape = 0;
  InHost([&] { escape = ce::GetAsyncKeyState(ce::VK_ESCAPE); });
  EXPECT_NE(escape & 1, 0) << "Escape reached the device's windows";
  const uint32_t calls = ce::sim::TouchCalibrationCount(*device_);
  Wait(1000);
  EXPECT_EQ(ce::sim::TouchCalibrationCount(*device_), calls) << "the worker ended";
  Exit();
  Wait(500);
  EXPECT_FALSE(PageOpen());
}

// ---- Meridian ----------------------------------------------------------------------------

TEST_F(AppletBehaviour, DaylightKeepsTheWallClockAndMovesUtcAnHour) {
  Boot(Model{});
  SetDword(ce::HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Clock", u"AutoDST", 0);
  InHost([] { ce::SetAutoDaylightTime(ce::FALSE); });  // standard time: local = UTC in GMT
  Start(u"Meridian.exe");
  ce::SYSTEMTIME local0{}, utc0{}, local1{}, utc1{};
  InHost([&] {
    ce::GetLocalTime(&local0);
    ce::GetSystemTime(&utc0);
  });
  Tap(78, 230);
  InHost([&] {
    ce::GetLocalTime(&local1);
    ce::GetSystemTime(&utc1);
  });
  EXPECT_EQ(local1.wHour, local0.wHour);
  EXPECT_EQ(local1.wMinute, local0.wMinute);
  EXPECT_EQ((utc0.wHour + 24 - utc1.wHour) % 24, 1);
  EXPECT_EQ(Zone().Bias, 0);
  // A move of 5 pixels never starts a drag; a drag that starts on the switch leaves the map.
  Drag({200, 150}, {205, 150}, 5);
  EXPECT_EQ(Zone().Bias, 0);
  Drag({70, 230}, {200, 230}, 10);
  EXPECT_EQ(Zone().Bias, 0);
  // Left from GMT wraps to the eastern zones: 40 pixels back is offset 390, GMT+02:00.
  Drag({300, 150}, {260, 150}, 10);
  EXPECT_EQ(Zone().Bias, -120);
}

// ---- Brightness --------------------------------------------------------------------------

TEST_F(AppletBehaviour, KnobLevelsAndTheThreeDegreeRule) {
  Boot(Model{});
  InHost([] { LumLcdLightSetValue(3, 2); });
  Start(u"Brightness.exe");
  const uint32_t sets = ce::sim::GetBacklightState(*device_).setCount;
  Tap(214, 230);  // the current level's place: nothing sent
  EXPECT_EQ(ce::sim::GetBacklightState(*device_).setCount, sets);
  Tap(214, 60);  // above the centre line: nothing
  int level = -1;
  InHost([&] { level = LumLcdLightGetValue(); });
  EXPECT_EQ(level, 3);
  // A slow drag of under 3 degrees in all changes nothing.
  Drag({214, 230}, {218, 230}, 4);
  InHost([&] { level = LumLcdLightGetValue(); });
  EXPECT_EQ(level, 3);
  Tap(90, 130);
  InHost([&] { level = LumLcdLightGetValue(); });
  EXPECT_EQ(level, 0);
}

}  // namespace
}  // namespace applettest::applets_behaviour_test
