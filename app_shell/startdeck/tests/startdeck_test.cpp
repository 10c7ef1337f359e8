// The launcher in virtual time on the default image: its screens for a table of models,
// taps that end in launch requests, favourites edited by drag and drop, the status strip,
// the supervisor's notices and the first-boot calibration.
#include <algorithm>
#include <array>

#include "app_shell/shellcommon/stand_ins.h"
#include "app_shell/startdeck/phone_name.h"
#include "app_shell/warden/warden.h"
#include "ce/sim/audio.h"
#include "drivers/airwave/airwave_module.h"
#include "app_shell/startdeck/tests/launcher_device.h"

namespace launchertest {
namespace {

constexpr ce::POINT kEntTab{441, 103};
constexpr ce::POINT kSysTab{441, 229};
constexpr const char16_t* kFavKey = u"Software\\StartdeckFavBtn";

std::vector<ce::WPARAM> Launches(Recording& warden) { return warden.WParams(shell::WM_AP_LAUNCH_APP); }

std::vector<ce::POINT> Line(ce::POINT from, ce::POINT to, int steps = 10) {
  std::vector<ce::POINT> path;
  for (int i = 0; i <= steps; ++i)
    path.push_back({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
  return path;
}

struct ScreenCase {
  const char* golden;
  Model model;
  std::vector<ce::POINT> taps;  // before the shot
};

class StartdeckScreens : public LauncherDevice, public ::testing::WithParamInterface<ScreenCase> {};

// Each golden was looked at once by a person: the page, its buttons and captions, the tabs.
TEST_P(StartdeckScreens, MatchTheReviewedGolden) {
  const ScreenCase& c = GetParam();
  Boot(c.model);
  InHost([&] {
    StartLauncher(6000);  // the clock too
    for (const ce::POINT& p : c.taps) {
      Tap(p.x, p.y);
      Wait(2000);
    }
    ExpectGolden(Screen(), c.golden);
  });
}

Model Sku2NoBluetooth() {
  Model m;
  m.flags = {{u"HW_Sku", 2}, {u"Project_Define", 501}};
  return m;
}
Model Small() {
  Model m;
  m.width = 320;
  m.height = 240;
  m.flags = {{u"HW_Sku", 1}, {u"Project_Define", 501}, {u"ENABLE_BT", 1}};
  return m;
}
Model Explorer141() {
  Model m;
  m.flags = {{u"HW_Sku", 1},         {u"Project_Define", 141}, {u"ENABLE_BT", 1},           {u"ENABLE_ENT_VIDEO", 1},
             {u"ENABLE_ENT_DTV", 1}, {u"DISABLE_SYS_LANG", 1}, {u"DISABLE_SYS_MERIDIAN", 1}};
  return m;
}

INSTANTIATE_TEST_SUITE_P(Models, StartdeckScreens,
                         ::testing::Values(ScreenCase{"image_model_favourites.png", ImageModel(), {}},
                                           ScreenCase{"sku2_no_bluetooth_favourites.png", Sku2NoBluetooth(), {}},
                                           ScreenCase{"small_screen_favourites.png", Small(), {}},
                                           ScreenCase{"project141_entertainment.png", Explorer141(), {kEntTab}}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                           std::string name = info.param.golden;
                           name = name.substr(0, name.find('.'));
                           return name;
                         });

// Pixels of `drawn` that differ from `text` drawn white with DrawText's `format` over `empty`,
// the same strip of the screen before the text came; `extent` gets the text's size.
int64_t PixelsOffTheText(const ce::sim::Image& empty, const ce::sim::Image& drawn, const ce::RECT& strip,
                         const std::u16string& text, ce::UINT format, ce::SIZE* extent = nullptr) {
  const int w = strip.right - strip.left, h = strip.bottom - strip.top;
  const ce::HDC dc = ce::CreateCompatibleDC(ce::HDC{});
  const ce::HBITMAP bitmap = ce::CreateBitmap(w, h, 1, 32, nullptr);
  const ce::HGDIOBJ old = ce::SelectObject(dc, bitmap);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = empty.At(x, y);
      ce::SetPixel(dc, x, y, ce::RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    }
  }
  if (extent) ce::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), extent);
  ce::SetTextColor(dc, ce::RGB(255, 255, 255));
  ce::SetBkMode(dc, ce::TRANSPARENT);
  ce::RECT area{0, 0, w, h};
  ce::DrawText(dc, text.c_str(), -1, &area, format);
  int64_t differing = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const ce::COLORREF c = ce::GetPixel(dc, x, y);
      const uint32_t rgb = static_cast<uint32_t>(ce::GetRValue(c)) << 16 |
                           static_cast<uint32_t>(ce::GetGValue(c)) << 8 | ce::GetBValue(c);
      differing += rgb != (drawn.At(x, y) & 0xFFFFFF) ? 1 : 0;
    }
  }
  ce::SelectObject(dc, old);
  ce::DeleteObject(bitmap);
  ce::DeleteDC(dc);
  return differing;
}

class StartdeckTest : public LauncherDevice {};

// Coloured pixels (icon and accent, not the dark background and faces) in an area of the screen.
int ColouredPixels(const ce::sim::Image& shot) {
  int n = 0;
  for (uint32_t p : shot.argb) {
    const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    n += std::max({r, g, b}) - std::min({r, g, b}) > 80;
  }
  return n;
}

// The small set has no video picture of its own: the button still shows one, on both pages.
TEST_F(StartdeckTest, TheSmallSetsVideoButtonShowsItsPicture) {
  Model model = Small();
  model.flags[u"ENABLE_ENT_VIDEO"] = 1;
  Boot(model);
  InHost([&] {
    StartLauncher(6000);
    const ce::RECT favourite{211 - 50, 73 - 50, 211 + 50, 73 + 35};  // the sixth-layout's third place
    const int onFavourites = ColouredPixels(Screen(&favourite));
    Tap(292, 119);  // the entertainment tab
    Wait(2000);
    const ce::RECT page{211 - 50, 118 - 50, 211 + 50, 118 + 35};  // third of three
    const int onPage = ColouredPixels(Screen(&page));
    EXPECT_GT(onFavourites, 800);
    EXPECT_GT(onPage, 800);
  });
}

// Opaque pixels of a picture's frame (its left edge at `frameLeft`) that the screen shows
// otherwise in a button whose top left is `at`; below the star and above the caption, and
// the opaque pixels counted in `opaque`.
int OffThePicture(const ce::sim::Image& screen, ce::POINT at, const ce::sim::Image& picture, int frameLeft,
                  int* opaque) {
  int off = 0;
  *opaque = 0;
  for (int y = 46; y < 88; ++y) {
    for (int x = 20; x < 88; ++x) {
      const uint32_t p = picture.At(frameLeft + x, y);
      if (p >> 24 != 0xFF) continue;
      ++*opaque;
      off += (screen.At(at.x + x, at.y + y) & 0xFFFFFF) != (p & 0xFFFFFF);
    }
  }
  return off;
}

// The small set's TV button shows its own picture, at rest and under the pen (the pressed
// frame of the same picture), not the video button's nor the favourites tab's faces.
TEST_F(StartdeckTest, TheSmallSetsTvButtonShowsItsOwnPictureAtRestAndPressed) {
  Model model = Small();
  model.flags[u"ENABLE_ENT_VIDEO"] = 1;
  model.flags[u"ENABLE_ENT_DTV"] = 1;
  Boot(model);
  std::string error;
  const auto picture = ce::sim::ReadPng(root_ / "fs/ShellDisk/Shell/ZOVORad/320X240/320X240BTN_1segDTV.png", &error);
  ASSERT_TRUE(picture) << error;
  ASSERT_EQ(picture->width, 216);
  InHost([&] {
    StartLauncher(6000);
    Tap(292, 119);  // the entertainment tab: Music, Photos, Video (86,166), TV (171,166)
    Wait(2000);
    const ce::POINT tv{171 - 54, 166 - 54}, video{86 - 54, 166 - 54};
    const ce::sim::Image atRest = Screen();
    ce::sim::DeviceInput input(*device_);
    input.StylusDown({171, 160});
    input.Wait(20);
    const ce::sim::Image pressed = Screen();
    input.StylusUp({171, 160});
    int opaque = 0;
    EXPECT_EQ(OffThePicture(atRest, tv, *picture, 108, &opaque), 0);
    EXPECT_GT(opaque, 2000);
    EXPECT_EQ(OffThePicture(pressed, tv, *picture, 0, &opaque), 0);
    EXPECT_GT(opaque, 2000);
    EXPECT_GT(OffThePicture(atRest, video, *picture, 108, &opaque), 500);  // the video button's is another
  });
}

TEST_F(StartdeckTest, TapsBecomeLaunchRequestsOnceEveryThreeSeconds) {
  Boot(ImageModel());
  InHost([&] {
    auto warden = Recorder(u"WardenRec.exe", u"Warden");
    StartLauncher();
    InHost([&] {
      Tap(91, 183);  // photo favourite
      Wait(500);
      EXPECT_EQ(Launches(*warden), (std::vector<ce::WPARAM>{6}));
      const ce::sim::AudioLog sounds = ce::sim::GetAudioLog(*device_);
      ASSERT_FALSE(sounds.entries.empty());
      const std::u16string& click = sounds.entries.back().path;
      EXPECT_NE(click.find(u"click_08.wav"), std::u16string::npos);
      EXPECT_EQ(sounds.entries.back().outcome, ce::sim::SoundOutcome::Played);
      Wait(1000);
      Tap(91, 183);  // within 3000 ms: nothing
      Wait(500);
      EXPECT_EQ(Launches(*warden).size(), 1u);
      Wait(1500);
      // 25 px in both axes is still a tap (music).
      Drag(Line({197, 80}, {222, 105}, 5));
      Wait(500);
      EXPECT_EQ(Launches(*warden), (std::vector<ce::WPARAM>{6, 5}));
      Wait(3500);
      // 26 px is a drag: the button goes home and nothing starts.
      Drag(Line({197, 80}, {223, 80}, 5));
      Wait(3500);
      EXPECT_EQ(Launches(*warden).size(), 2u);
      // The tab column switches pages; the dial-up button of the communication page launches 22.
      Tap(441, 166);
      Wait(2000);
      Tap(197, 183);  // the dial-up button, last of the five-button row
      Wait(1500);
      EXPECT_EQ(Launches(*warden).back(), 22u);
    });
    // Heartbeat 3 is answered, other ids are not.
    EXPECT_TRUE(Post(shell::kTitleStartdeck, shell::WM_AP_HEARTBEAT, 3));
    EXPECT_TRUE(Post(shell::kTitleStartdeck, shell::WM_AP_HEARTBEAT, 1));
    Wait(200);
    EXPECT_EQ(warden->WParams(shell::WM_AP_HEARTBEAT_ACK), (std::vector<ce::WPARAM>{3}));
  });
}

TEST_F(StartdeckTest, FirstDropOnAModelWithoutDefaultsStoresNavigationAndTheButton) {
  Model m;
  m.flags = {{u"HW_Sku", 3}, {u"ENABLE_BT", 1}};
  Boot(m);
  InHost([&] {
    StartLauncher();  // the first-boot check has seen the backup
    InHost([&] { ce::DeleteFile(u"\\ShellDisk\\Shell\\RegBack.fdf"); });
    Tap(kEntTab.x, kEntTab.y);
    Wait(2000);
    Drag(Line({139, 120}, {445, 120}, 20));  // music onto the tab column
    Wait(3000);
    const char16_t* names[] = {u"FAV_1ST_IBTN_ID", u"FAV_2ND_IBTN_ID", u"FAV_3RD_IBTN_ID", u"FAV_4TH_IBTN_ID",
                               u"FAV_5TH_IBTN_ID", u"FAV_6TH_IBTN_ID", u"FAV_BTN_COUNT"};
    const int64_t expected[] = {0, 8, 0, 0, 0, 0, 2};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, kFavKey, names[i]), expected[i]) << i;
    EXPECT_TRUE(FileExists(u"\\ShellDisk\\Shell\\RegBack.fdf"));
    // The favourites page shows both, the dropped one as a favourite.
    Tap(441, 40);
    Wait(2000);
    const ce::sim::Image page = Screen();
    const uint32_t empty = page.At(202, 120);  // between the two buttons of row 2
    EXPECT_NE(page.At(139, 120), empty);
    EXPECT_NE(page.At(261, 120), empty);
  });
}

TEST_F(StartdeckTest, RemovingAMiddleFavouriteAfterTheConfirmRewritesTheList) {
  Boot(ImageModel());  // defaults: navigation, music, video, photo, volume
  InHost([&] {
    StartLauncher();
    // Slot 0 comes home without a question and nothing is written.
    Drag(Line({91, 80}, {445, 80}, 20));
    Wait(3000);
    EXPECT_FALSE(WindowExists(u"WynConfirmBox"));
    EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, kFavKey, u"FAV_BTN_COUNT"), -1);
    // Video (slot 2) onto the tab column: the confirm box, then yes.
    Drag(Line({303, 80}, {445, 80}, 20));
    Wait(1000);
    ASSERT_TRUE(WindowExists(u"WynConfirmBox"));
    Post(u"WynConfirmBox", shell::WM_AP_DIALOG_KEY, 0);
    Wait(2000);
    const int64_t expected[] = {0, 8, 7, 3, 3, 0, 4};
    const char16_t* names[] = {u"FAV_1ST_IBTN_ID", u"FAV_2ND_IBTN_ID", u"FAV_3RD_IBTN_ID", u"FAV_4TH_IBTN_ID",
                               u"FAV_5TH_IBTN_ID", u"FAV_6TH_IBTN_ID", u"FAV_BTN_COUNT"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, kFavKey, names[i]), expected[i]) << i;
    // "No" keeps the list.
    Drag(Line({261, 80}, {445, 80}, 20));  // music, now in the 2x2 row
    Wait(1000);
    ASSERT_TRUE(WindowExists(u"WynConfirmBox"));
    Post(u"WynConfirmBox", shell::WM_AP_DIALOG_KEY, 1);
    Wait(3000);
    EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, kFavKey, u"FAV_BTN_COUNT"), 4);
  });
}

TEST_F(StartdeckTest, ASeventhFavouriteIsRefusedWithTheFullAlert) {
  Model m = ImageModel();
  m.flags[u"ENABLE_ENT_DTV"] = 1;  // six defaults
  Boot(m);
  InHost([&] {
    StartLauncher();
    Tap(kSysTab.x, kSysTab.y);
    Wait(2000);
    Drag(Line({91, 80}, {445, 80}, 20));  // backlight
    Wait(1000);
    ASSERT_TRUE(WindowExists(u"WynConfirmBox"));
    Post(u"WynConfirmBox", shell::WM_AP_DIALOG_KEY, 2);
    Wait(3000);
    EXPECT_EQ(Dword(ce::HKEY_CURRENT_USER, kFavKey, u"FAV_BTN_COUNT"), -1);
  });
}

TEST_F(StartdeckTest, StoredFavouritesTheLauncherNeverWritesCountAsMissing) {
  // The screen of each stored list against the model's defaults (nothing stored).
  using Types = std::array<uint32_t, 6>;
  auto favouritesPage = [this](bool store, uint32_t count, const Types& types) {
    Boot(ImageModel());
    ce::sim::Image page;
    InHost([&] {
      if (store) {
        const char16_t* names[] = {u"FAV_1ST_IBTN_ID", u"FAV_2ND_IBTN_ID", u"FAV_3RD_IBTN_ID",
                                   u"FAV_4TH_IBTN_ID", u"FAV_5TH_IBTN_ID", u"FAV_6TH_IBTN_ID"};
        for (size_t i = 0; i < types.size(); ++i) {
          shelltest::SetValue(ce::HKEY_CURRENT_USER, kFavKey, names[i], ce::REG_DWORD, shelltest::Dword(types[i]));
        }
        shelltest::SetValue(ce::HKEY_CURRENT_USER, kFavKey, u"FAV_BTN_COUNT", ce::REG_DWORD, shelltest::Dword(count));
      }
      StartLauncher(6000);  // the clock too
      page = Screen();
    });
    TearDown();
    return page;
  };
  const ce::sim::Image defaults = favouritesPage(false, 0, {});
  struct Case {
    const char* label;
    uint32_t count;
    Types types;
    bool defaults;
  } cases[] = {
      {"navigation and music", 2, {0, 8, 8, 8, 8, 8}, false},  // slots past the count hold anything
      {"navigation alone", 1, {0, 0, 0, 0, 0, 0}, false},
      {"count past six", 7, {0, 8, 9, 7, 12, 1}, true},
      {"type past the table", 2, {0, 18, 0, 0, 0, 0}, true},
      {"count 0", 0, {0, 8, 0, 0, 0, 0}, true},
      {"first slot music", 1, {8, 0, 0, 0, 0, 0}, true},
      {"six photo albums", 6, {7, 7, 7, 7, 7, 7}, true},
      {"music twice after navigation", 3, {0, 8, 8, 0, 0, 0}, true},
      {"navigation twice", 2, {0, 0, 8, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    const ce::sim::Image page = favouritesPage(true, c.count, c.types);
    const int64_t diff = ce::sim::CountDifferentPixels(page, defaults);
    EXPECT_EQ(diff == 0, c.defaults) << c.label << ": diff " << diff;
  }
}

TEST_F(StartdeckTest, BatteryCodesPickTheirFrames) {
  Boot(ImageModel());
  StartLauncher();
  const ce::RECT battery{376, 5, 392, 33};
  const ce::sim::Image erased = Screen(&battery);
  std::map<ce::WPARAM, ce::sim::Image> shown;
  for (ce::WPARAM code : {1, 2, 3, 4, 6, 7, 0, 8}) {
    Post(shell::kTitleStartdeck, shell::WM_AP_BATTERY_ICON, code);
    Wait(300);
    shown[code] = Screen(&battery);
  }
  EXPECT_EQ(ce::sim::CountDifferentPixels(shown[0], erased), 0);
  EXPECT_EQ(ce::sim::CountDifferentPixels(shown[8], erased), 0);
  for (ce::WPARAM a : {1, 2, 3, 4, 6, 7}) {
    EXPECT_GT(ce::sim::CountDifferentPixels(shown[a], erased), 0) << a;
    for (ce::WPARAM b : {1, 2, 3, 4, 6, 7}) {
      if (a < b) {
        EXPECT_GT(ce::sim::CountDifferentPixels(shown[a], shown[b]), 0) << a << " " << b;
      }
    }
  }
  // Code 5: the low-battery alert for 5000 ms over the empty frame of code 4 (one host step,
  // so the clock moves only in its waits).
  bool visibleAfter1s = false;
  bool visibleAfter5s5 = true;
  InHost([&] {
    Post(shell::kTitleStartdeck, shell::WM_AP_BATTERY_ICON, 5);
    ce::Sleep(1000);
    visibleAfter1s = ce::IsWindowVisible(ce::FindWindow(nullptr, shell::kTitleMessageBox));
    ce::Sleep(4500);
    visibleAfter5s5 = ce::IsWindowVisible(ce::FindWindow(nullptr, shell::kTitleMessageBox));
  });
  EXPECT_TRUE(visibleAfter1s);
  EXPECT_FALSE(visibleAfter5s5);
  EXPECT_EQ(ce::sim::CountDifferentPixels(Screen(&battery), shown[4]), 0);
}

struct PowerCase {
  const char* name;
  std::vector<ce::WPARAM> notices;
  uint32_t factory;
  bool suspends;
};

class StartdeckPower : public LauncherDevice, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(StartdeckPower, PowerOffAsksForSuspendOnlyWhenNothingHoldsItBack) {
  const PowerCase& c = GetParam();
  Model m = ImageModel();
  m.flags[u"StatusInFatory"] = c.factory;
  Boot(m);
  InHost([&] {
    auto warden = Recorder(u"WardenRec.exe", u"Warden");
    auto cursor = Recorder(u"CursorRec.exe", u"CursorDialog");
    StartLauncher();
    for (ce::WPARAM n : c.notices) {
      Post(shell::kTitleStartdeck, shell::WM_AP_SHELL_NOTICE, n);
      Wait(1000);
    }
    Post(shell::kTitleStartdeck, shell::WM_AP_POWER_OFF);
    Wait(3000);
    EXPECT_EQ(warden->Of(shell::WM_AP_DO_SUSPEND).size(), c.suspends ? 1u : 0u);
  });
}

INSTANTIATE_TEST_SUITE_P(Holds, StartdeckPower,
                         ::testing::Values(PowerCase{"gps_starting", {}, 0, false},
                                           PowerCase{"gps_ready", {5}, 0, true}, PowerCase{"gps_failed", {4}, 0, true},
                                           PowerCase{"usb_mass_storage", {5, 1}, 0, false},
                                           PowerCase{"usb_removed_again", {5, 1, 2}, 0, true},
                                           PowerCase{"factory", {5}, 1, false}),
                         [](const ::testing::TestParamInfo<PowerCase>& info) { return std::string(info.param.name); });

TEST_F(StartdeckTest, NoticesShowAlertsAndSwitchTheBusyCursor) {
  Boot(ImageModel());
  InHost([&] {
    auto cursor = Recorder(u"CursorRec.exe", u"CursorDialog");
    StartLauncher();
    auto alertVisible = [&] {
      bool v = false;
      InHost([&] { v = ce::IsWindowVisible(ce::FindWindow(nullptr, shell::kTitleMessageBox)); });
      return v;
    };
    // At start the busy cursor is told to hide.
    EXPECT_EQ(cursor->Of(shell::WM_AP_CURSOR_HIDE).size(), 1u);
    Post(shell::kTitleStartdeck, shell::WM_AP_BUSY_CURSOR, 1);
    Wait(200);
    EXPECT_EQ(cursor->Of(shell::WM_AP_CURSOR_SHOW).size(), 1u);
    Post(shell::kTitleStartdeck, shell::WM_AP_SHELL_NOTICE, 5);  // GPS ready: hide
    Wait(200);
    EXPECT_EQ(cursor->Of(shell::WM_AP_CURSOR_HIDE).size(), 2u);
    // Notice 0: the alert for 2500 ms.
    Post(shell::kTitleStartdeck, shell::WM_AP_SHELL_NOTICE, 0);
    Wait(1000);
    EXPECT_TRUE(alertVisible());
    Wait(2000);
    EXPECT_FALSE(alertVisible());
    // Notice 1 keeps its alert until notice 2.
    Post(shell::kTitleStartdeck, shell::WM_AP_SHELL_NOTICE, 1);
    Wait(4000);
    EXPECT_TRUE(alertVisible());
    Post(shell::kTitleStartdeck, shell::WM_AP_SHELL_NOTICE, 2);
    Wait(500);
    EXPECT_FALSE(alertVisible());
    // Notices 3 and 6 show nothing; 7 blacks the screen; codes above 7 are ignored.
    for (ce::WPARAM code : {3, 6, 8}) Post(shell::kTitleStartdeck, shell::WM_AP_SHELL_NOTICE, code);
    Wait(500);
    EXPECT_FALSE(alertVisible());
    Post(shell::kTitleStartdeck, shell::WM_AP_SHELL_NOTICE, 7);
    Wait(500);
    const ce::sim::Image black = Screen();
    EXPECT_EQ(black.At(200, 100) & 0xFFFFFF, 0u);
    EXPECT_EQ(black.At(440, 40) & 0xFFFFFF, 0u);
  });
}

TEST_F(StartdeckTest, LanguageChangeRecaptionsThePageShown) {
  Boot(ImageModel());
  InHost([&] {
    StartLauncher();
    Tap(kEntTab.x, kEntTab.y);
    Wait(2000);
    const ce::RECT captions{0, 33, 403, 272};
    const ce::RECT status{0, 0, 403, 33};
    const ce::sim::Image before = Screen(&captions), statusBefore = Screen(&status);
    InHost([&] {
      shelltest::SetValue(ce::HKEY_CURRENT_USER, u"ControlPanel\\Language", u"ShellLang", ce::REG_DWORD,
                          shelltest::Dword(2));
    });
    Post(shell::kTitleStartdeck, shell::WM_AP_LANGUAGE_CHANGED, 2);
    Wait(1000);
    EXPECT_GT(ce::sim::CountDifferentPixels(Screen(&captions), before), 0);
    EXPECT_EQ(ce::sim::CountDifferentPixels(Screen(&status), statusBefore), 0);
    // Language values of 30 and above change nothing.
    const ce::sim::Image after = Screen(&captions);
    InHost([&] {
      shelltest::SetValue(ce::HKEY_CURRENT_USER, u"ControlPanel\\Language", u"ShellLang", ce::REG_DWORD,
                          shelltest::Dword(0));
    });
    Post(shell::kTitleStartdeck, shell::WM_AP_LANGUAGE_CHANGED, 30);
    Wait(1000);
    EXPECT_EQ(ce::sim::CountDifferentPixels(Screen(&captions), after), 0);
  });
}

TEST_F(StartdeckTest, FirstBootCalibratesThenBacksUpAndTheNextBootSkipsIt) {
  Model m = ImageModel();
  m.image = "fresh";
  Boot(m);
  InHost([&] {
    ASSERT_TRUE(shell::InstallShellStandIns(*device_));
    EXPECT_FALSE(FileExists(u"\\ShellDisk\\Shell\\RegBack.fdf"));
    StartLauncher();
    ASSERT_TRUE(WindowExists(u"Calibration"));
    EXPECT_TRUE(FileExists(u"\\windows\\b.bmp"));
    Wait(5000);
    EXPECT_FALSE(FileExists(u"\\ShellDisk\\Shell\\RegBack.fdf"));  // not calibrated yet
    Tap(240, 136);
    Wait(5000);
    EXPECT_FALSE(WindowExists(u"Calibration"));
    EXPECT_TRUE(FileExists(u"\\ShellDisk\\Shell\\RegBack.fdf"));
    // The next start finds the backup and runs no calibration.
    Post(shell::kTitleStartdeck, ce::WM_CLOSE);
    Wait(1000);
    ASSERT_FALSE(WindowExists(shell::kTitleStartdeck));
    StartLauncher(3000);
    EXPECT_TRUE(WindowExists(shell::kTitleStartdeck));
    EXPECT_FALSE(WindowExists(u"Calibration"));
  });
}

TEST_F(StartdeckTest, PhoneNameStoredAsUtf8BytesIsDrawnDecoded) {
  Model m = ImageModel();
  m.flags[u"BluetoothStatus"] = 3;
  Boot(m);
  const ce::RECT name{142, 5, 280, 33};
  InHost([&] {
    auto storeName = [](const std::string& bytes) {
      std::u16string units;
      for (unsigned char c : bytes) units.push_back(c);  // one byte per unit, as the phone program stores it
      SetStrToHKLM(units.c_str(), u"Platform", u"PhoneName", static_cast<ce::DWORD>((units.size() + 1) * 2));
    };
    storeName("");
    StartLauncher();
    const ce::sim::Image empty = Screen(&name);
    storeName("J\xC3\xBCrgen \xE2\x82\xAC");
    Wait(1500);  // the next status tick
    const ce::sim::Image drawn = Screen(&name);
    // The same text drawn decoded on the empty strip, as the launcher draws it.
    const std::u16string expected = startdeck::DecodeStoredPhoneName(u"J\u00C3\u00BCrgen \u00E2\u0082\u00AC");
    ASSERT_EQ(expected, u"J\u00FCrgen \u20AC");
    EXPECT_EQ(PixelsOffTheText(empty, drawn, name, expected, 0x8006), 0);
    EXPECT_GT(ce::sim::CountDifferentPixels(drawn, empty), 0);
  });
}

// The profile behind the phone's name is drawn whole, as a person reads "Anna [HFP]".
TEST_F(StartdeckTest, TheConnectedProfileIsDrawnWhole) {
  Model m = ImageModel();
  m.flags[u"BluetoothStatus"] = 3;
  Boot(m);
  const ce::RECT profile{282, 5, 332, 33};
  InHost([&] {
    auto store = [](const char16_t* name, const std::u16string& text) {
      SetStrToHKLM(text.c_str(), u"Platform", name, static_cast<ce::DWORD>((text.size() + 1) * 2));
    };
    store(u"PhoneName", u"Anna");
    store(u"ProfileName", u" ");
    StartLauncher();
    const ce::sim::Image empty = Screen(&profile);
    for (const std::u16string text : {u"[HFP]", u"[DUN]"}) {
      store(u"ProfileName", text);
      Wait(1500);  // the next status tick
      const ce::sim::Image drawn = Screen(&profile);
      // The whole text, without an ellipsis, on the empty strip.
      ce::SIZE extent{};
      EXPECT_EQ(PixelsOffTheText(empty, drawn, profile, text, 0x0004, &extent), 0);
      EXPECT_LE(extent.cx, profile.right - profile.left);
    }
  });
}

TEST_F(StartdeckTest, WithWardenThePhotoButtonStartsTheAlbum) {
  Boot(ImageModel());
  ASSERT_TRUE(shell::InstallShellStandIns(*device_));
  ASSERT_TRUE(Warden_Install(*device_, std::u16string(kFolder) + u"Warden.exe"));
  ASSERT_TRUE(Airwave_Install(*device_, std::u16string(kFolder) + u"Airwave.dll"));
  InHost([&] {
    Start(u"Warden.exe");  // its boot starts the launcher
    // Without an engine Warden gives up waiting for GPS after 20 s: it hides the busy cursor,
    // which had locked the launcher's input, and the launcher's alert comes and goes.
    Wait(30000);
    ASSERT_TRUE(WindowExists(shell::kTitleStartdeck));
    EXPECT_FALSE(WindowExists(shell::kTitlePhoto));
    // Photo: the last but one of the image model's five favourites.
    const int32_t photoX = ce::sim::ScreenSize(*device_).cx == 480 ? 91 : 46;
    Tap(photoX, 183);
    Wait(2000);
    EXPECT_TRUE(WindowExists(shell::kTitlePhoto));
  });
}

}  // namespace
}  // namespace launchertest
