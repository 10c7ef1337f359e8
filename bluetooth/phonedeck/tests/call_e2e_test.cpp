// The phone program on the real module driver with the simulated module on "COM2:", in device
// time: search, profile choice and connection (golden screenshots in the test font), a ring
// answered automatically or by a tap, the mini pad's hang-up, a call from the dial pad with
// extension digits, tones typed in the call and the call history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "app_shell/popups/callbar/callbar.h"
#include "app_shell/popups/callbar/callbar_dlg.h"
#include "bluetooth/pairlink/bt_setting_data.h"
#include "bluetooth/phonedeck/bt_dial_list_dlg.h"
#include "bluetooth/phonedeck/tests/phone_fixture.h"
#include "tools/btsim/bt_device.h"
#include "tools/btsim/btsim.h"
#include "platform/tests/golden.h"
#include "tools/testsupport/image_items.h"
#include "tools/testsupport/screen_ocr.h"

namespace phonedeck_test {
namespace {

// Plays whole calls through the installed programs the way a person would, with taps and page
// commands, and judges them by visible windows, the simulator's command log, messages caught by a
// recorder and screenshots. Device time stands still except inside Timed, so the screen and the
// log can be examined between steps without racing the program. Each test writes the settings
// file, starts the phone program and connects "Anna" before its own steps. Checks on the program's
// own objects go through InPhone, which runs them in that program's process.
constexpr char kScenario[] = R"(module name="Navigator" address=0018E4000001 firmware="BTM 2.1"
phone address=00112233AABB name="Anna" accept=2,3,5 profile_chars=21
phone address=0022446688CC name="Office" accept=2
dial phone=00112233AABB answer_after=2
ring phone=00112233AABB at=30 caller=0456789 ring_for=20
)";

// The real program and the mini pad on the simulated module.
class CallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ce::sim::DeviceOptions o = ImageOptions(dir_);
    device_ = std::make_unique<ce::sim::Device>(o);
    ce::sim::DrawingOptions options;
    // Keeps the golden screenshots to one known font; the tap-to-answer test goes back to the
    // default options before it reads text by OCR.
    options.test_font_only = true;
    ce::sim::SetDrawingOptions(*device_, options);
    LumApi_Install(*device_);
    LumGuiLib_Install(*device_, u"\\ShellDisk\\Shell\\LumGuiLib.dll");
    Phonedeck_Install(*device_);
    Callbar_Install(*device_);
    std::string error;
    auto scenario = btsim::ParseScenario(kScenario, &error);
    // A scenario that does not parse stops here with the parser's message, before the empty result
    // is dereferenced below.
    ASSERT_TRUE(scenario) << error;
    sim_ = std::make_shared<btsim::BtSim>(std::move(*scenario));
    btsim::AttachToDevice(*device_, sim_);
    tester_ = device_->NewProcess(u"tester");
    input_ = std::make_unique<ce::sim::DeviceInput>(*device_);
    warden_ = std::make_unique<Recorder>(*device_, shell::kTitleWarden);
    // Comes last: from here on device time moves only while Timed runs a function.
    device_->HoldClock();
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when SetUp stopped early, so the device may not have been
    // made.
    if (!device_) return;
    device_->ReleaseClock();
    // The recorder and the input object were built on the device, so they go before it.
    warden_.reset();
    input_.reset();
    device_.reset();
  }
  // Encodes the settings with pairlink's own encoder and puts them where the program looks for
  // them. The delay of 3 seconds is written even when automatic answering is off, so the two kinds
  // of test differ in the switch alone.
  void WriteSettings(bool autoAnswer) {
    _BT_SETTING_DATA_ s;
    s.power = 1;
    s.autoAnswer = autoAnswer ? 1 : 0;
    s.autoAnswerTime = 3;
    const auto bytes = pairlink::EncodeSettings(s);
    const auto folder = device_->FileSystemRoot() / "ShellDisk" / "Shell" / "BtData";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "BTSettings.dat", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 16);
  }
  // Lets the clock run just while fn runs in the tester process. A failed ASSERT inside fn returns
  // from that lambda only, so the clock is still held again afterwards and the caller carries on;
  // callers check the outcome themselves.
  void Timed(const std::function<void()>& fn) {
    tester_->Run([&] {
      device_->ReleaseClock();
      fn();
      device_->HoldClock();
    });
  }
  void Wait(ce::DWORD ms) {
    Timed([ms] { ce::Sleep(ms); });
  }
  void Tap(ce::POINT p) {
    Timed([&] {
      input_->Tap(p);
      // Gives the program 30 ms of device time to handle the tap before the clock stops again.
      ce::Sleep(30);
    });
  }
  // Returns null when no window has the title. A hidden window is found too, so this tells whether
  // a window exists, not whether it shows.
  ce::HWND Find(const char16_t* title) {
    ce::HWND h{};
    tester_->Run([&] { h = ce::FindWindow(nullptr, title); });
    return h;
  }
  bool Visible(const char16_t* title) {
    bool v = false;
    tester_->Run([&] {
      const ce::HWND h = ce::FindWindow(nullptr, title);
      ce::RECT r{};
      // A window with the visible flag but no width counts as not visible, and so does a missing
      // one.
      if (h && ce::IsWindowVisible(h) && ce::GetWindowRect(h, &r)) v = r.right > r.left;
    });
    return v;
  }
  // Polls every 100 ms of device time.
  bool WaitFor(const std::function<bool()>& done, int ms) {
    // Checks before it waits, so a condition that already holds costs no device time. With ms =
    // 2000 it checks at 0, 100, ... 2000, which is 21 times, and returns false after one more wait
    // of 100.
    for (int waited = 0; waited <= ms; waited += 100) {
      if (done()) return true;
      Wait(100);
    }
    return false;
  }
  void Command(ce::WPARAM w) {
    const ce::HWND menu = Find(shell::kTitlePhone);
    tester_->Run([&] { ce::PostMessage(menu, shell::WM_AP_BT_MENU_COMMAND, w, 0); });
    // The command is only posted; these 800 ms let the program handle it and open or close its
    // page before the caller looks.
    Wait(800);
  }
  // Runs fn inside the phone program's process, where the window handle can be turned back into
  // the dialog object. A failed ASSERT here leaves this helper but not the test, and fn is then
  // not run, so callers start their results at values such as -1 that a later check rejects.
  void InPhone(const std::function<void(phonedeck::CBtMenuDlg&)>& fn) {
    auto p = device_->FindProcess(u"Phonedeck.exe");
    ASSERT_TRUE(p);
    const ce::HWND h = Find(shell::kTitlePhone);
    p->Run([&] {
      auto* menu = dynamic_cast<phonedeck::CBtMenuDlg*>(mfc::CWnd::FromHandlePermanent(h));
      ASSERT_NE(menu, nullptr);
      fn(*menu);
    });
  }
  // Gives the position of the first exact match at or after from, or -1. Positions can be compared
  // to prove the order of commands, and from skips those sent before a certain step.
  int Index(const std::string& command, size_t from = 0) {
    const auto cmds = sim_->Commands();
    for (size_t i = from; i < cmds.size(); ++i)
      if (cmds[i] == command) return static_cast<int>(i);
    return -1;
  }
  // Gives the device time of the first matching command sent by the device, or 0 if there was
  // none; later repeats are not seen.
  uint64_t TimeOf(const std::string& command) {
    for (const btsim::LogEntry& e : sim_->Log())
      if (e.fromDevice && e.text == command) return e.deviceMs;
    return 0;
  }
  // Compares the screen with tests/golden/<name>.png; NAV_UPDATE_GOLDEN=1 rewrites it.
  void ExpectGolden(const std::string& name) {
    ce::test::ExpectGolden(ce::sim::CaptureScreen(*device_), "bluetooth/phonedeck/tests/golden", name);
  }

  void StartPhone() {
    Timed([] {
      ce::PROCESS_INFORMATION info{};
      ASSERT_TRUE(ce::CreateProcess(u"\\ShellDisk\\Shell\\Phonedeck.exe", nullptr, nullptr, nullptr, ce::FALSE, 0,
                                    nullptr, nullptr, nullptr, &info));
      ce::CloseHandle(info.hProcess);
      ce::CloseHandle(info.hThread);
      // Process creation returns before the program has built its windows, so the two Find checks
      // below need this time as well.
      ce::Sleep(3000);  // the module power-cycles and reports itself
    });
    ASSERT_TRUE(Find(shell::kTitlePhone));
    ASSERT_TRUE(Find(shell::kTitleCallbar)) << "the phone program starts the mini pad";
  }
  // Search, the phone "Anna", hands-free. Screenshots when asked.
  void ConnectAnna(bool shots) {
    Command(shell::kPageConnection);
    ASSERT_TRUE(Visible(u"Bluetooth Connect"));
    Tap({438, 66});  // "BTN_SEARCH"
    Wait(15000);
    int row = -1;
    InPhone([&](phonedeck::CBtMenuDlg& m) {
      // The row is looked up by name, so the test does not depend on the order in which the search
      // lists the two phones.
      auto& list = m.ConnectPage()->List();
      for (int i = 0; i < list.GetItemNums(); ++i)
        if (std::string(list.Record(i).name) == "Anna") row = i;
    });
    ASSERT_GE(row, 0) << "Anna found";
    if (shots) ExpectGolden("search_list");
    // Rows are 36 pixels high and the first one is centred at y 62, so row 1 is tapped at y 98.
    Tap({200, 62 + 36 * row});
    Tap({438, 116});  // "BTN_CONNECT"
    Wait(500);
    ASSERT_TRUE(Visible(u"Bluetooth ConnectProf"));
    if (shots) ExpectGolden("profile_page");
    Tap({240, 85});  // "BTN_PROF_HF"
    // The page closing by itself is the sign of success; 32000 ms is the longest the connection
    // may take.
    ASSERT_TRUE(WaitFor([&] { return !Visible(u"Bluetooth Connect"); }, 32000)) << "connected: the page leaves";
    // Opened again only to show the connected state for the screenshot.
    Command(shell::kPageConnection);
    if (shots) ExpectGolden("connected");
    // An open connection page makes the program ignore the dial command, so the helper leaves no
    // page behind.
    Command(shell::kPageCloseAll);
  }

  ce::test::TempDir dir_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<btsim::BtSim> sim_;
  std::shared_ptr<ce::sim::Process> tester_;
  std::unique_ptr<ce::sim::DeviceInput> input_;
  std::unique_ptr<Recorder> warden_;
};

TEST_F(CallTest, ARingIsAnsweredAfterThreeSecondsAndThePadHangsUp) {
  WriteSettings(true);
  StartPhone();
  ConnectAnna(true);
  ASSERT_TRUE(WaitFor([&] { return Visible(u"Bluetooth IncomingCall"); }, 40000)) << "the scripted ring";
  uint64_t rang = 0;
  // Read after WaitFor noticed the window, so up to about 100 ms after it appeared. An answer
  // exactly 3000 ms after the ring would then measure near 2900, which the tolerance of 300 takes
  // in.
  tester_->Run([&] { rang = ce::GetTickCount(); });
  ASSERT_TRUE(WaitFor([&] { return Index("(a)") >= 0; }, 5000));
  EXPECT_NEAR(static_cast<double>(TimeOf("(a)")) - static_cast<double>(rang), 3000.0, 300.0);
  ASSERT_TRUE(WaitFor([&] { return !Visible(u"Bluetooth IncomingCall"); }, 2000));
  EXPECT_TRUE(Visible(shell::kTitleCallbar)) << "the mini pad stands in for the dial page";
  const auto talking = warden_->WParams(shell::WM_AP_BT_TALKING);
  // Value 1 announces a running call; it may stand among other values, so the list is searched
  // rather than compared.
  EXPECT_NE(std::find(talking.begin(), talking.end(), 1u), talking.end());
  auto pad = device_->FindProcess(u"Callbar.exe");
  ASSERT_TRUE(pad);
  const ce::HWND padWnd = Find(shell::kTitleCallbar);
  // The pad is a separate program, so its dialog object is looked up in its own process, as
  // InPhone does for the phone program.
  pad->Run([&] {
    auto* dlg = dynamic_cast<callbar::CCallbarDlg*>(mfc::CWnd::FromHandlePermanent(padWnd));
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->UnmuteButton().GetState(LUMCTL_VISIBLE)) << "PhoneMute 0: the pad offers mute";
  });
  ExpectGolden("call_with_pad");
  Tap({285 + 20, 2 + 18});  // the pad's hang-up
  ASSERT_TRUE(WaitFor([&] { return Index("(h)") >= 0; }, 2000));
  ASSERT_TRUE(WaitFor([&] { return !Visible(shell::kTitleCallbar); }, 2000)) << "the call ended: the pad hides";
}

TEST_F(CallTest, WithoutAutoAnswerATapAnswers) {
  WriteSettings(false);
  StartPhone();
  ConnectAnna(false);
  ASSERT_TRUE(WaitFor([&] { return Visible(u"Bluetooth IncomingCall"); }, 40000));
  // Longer than the 3 seconds in the settings file, so a program that ignored the switch and
  // obeyed only the delay would have answered by now.
  Wait(5000);
  EXPECT_EQ(Index("(a)"), -1) << "no automatic answer";
  ExpectGolden("incoming_call");
  {
    // The fixed label under the heading, read in the device's fonts, is true of every call.
    ASSERT_TRUE(testsupport::OcrAvailable()) << "tesseract-ocr is missing: run tools/setup.sh";
    ce::sim::SetDrawingOptions(*device_, ce::sim::DrawingOptions{});
    const ce::HWND incoming = Find(u"Bluetooth IncomingCall");
    Timed([&] {
      // The changed drawing options affect only what is drawn from now on, so the window is
      // repainted before the text is captured.
      ce::InvalidateRect(incoming, nullptr, ce::TRUE);
      ce::UpdateWindow(incoming);
      ce::Sleep(50);
    });
    const auto label = testsupport::OcrText(ce::sim::CaptureScreen(*device_), {40, 70, 440, 110}, 3, true);
    ASSERT_TRUE(label);
    // The label must not call the caller unknown, as it is shown whether or not there is a number.
    // Both comparisons use lowered text, so the case of the letters read does not matter.
    EXPECT_EQ(testsupport::OcrLowered(*label).find("unknown"), std::string::npos) << *label;
    EXPECT_NE(testsupport::OcrLowered(*label).find("incoming call"), std::string::npos) << *label;
  }
  Tap({140, 220});  // "BTN_HANG_UP": answer
  ASSERT_TRUE(WaitFor([&] { return Index("(a)") >= 0; }, 2000));
  ASSERT_TRUE(WaitFor([&] { return !Visible(u"Bluetooth IncomingCall"); }, 2000));
}

TEST_F(CallTest, TheDialPadCallsWithExtensionDigitsAndTheHistoryDialsAgain) {
  WriteSettings(false);
  StartPhone();
  ConnectAnna(false);
  Command(shell::kPageDial);
  ASSERT_TRUE(Visible(u"Bluetooth Dial"));
  // Finds a pad key by its label and returns the centre of its rectangle, read from the live page
  // so that the test holds no key coordinates. An unknown label gives (-1, -1).
  auto key = [&](const std::u16string& label) {
    ce::POINT p{-1, -1};
    InPhone([&](phonedeck::CBtMenuDlg& m) {
      for (int i = 0; i < kDialPadKeys; ++i) {
        const CLumButton& k = m.DialPage()->Pad().Key(i);
        if (k.GetText().str() == label)
          p = ce::POINT{(k.m_rect.left + k.m_rect.right) / 2, (k.m_rect.top + k.m_rect.bottom) / 2};
      }
    });
    return p;
  };
  for (const char16_t* k : {u"0", u"1", u"2", u"3", u"*", u"*", u"*", u"4", u"5", u"6"}) Tap(key(k));
  // Three presses of the star key in a row leave a single "p", which separates the number from the
  // extension digits.
  InPhone([](phonedeck::CBtMenuDlg& m) { EXPECT_EQ(m.Dial().number, u"0123p456"); });
  ExpectGolden("dial_typed");
  {
    // The settings, call and contacts buttons stand in the column the page's background frames
    // (x 400-476): between it and the frame of the pad's panel (to x 390) the background shows.
    const auto background =
        testsupport::ImageItemPixels(dir_.path() / "device/fs/ShellDisk/Shell/resources", "BGND_WITH_TITLE2");
    ASSERT_TRUE(background);
    const ce::RECT gap{390, 92, 400, 258};
    const ce::sim::Image shot = ce::sim::CaptureScreen(*device_, &gap);
    int differ = 0;
    for (int y = gap.top; y < gap.bottom; ++y) {
      for (int x = gap.left; x < gap.right; ++x) {
        // The mask drops the alpha byte. The capture starts at the corner of the gap while the
        // background starts at the screen's corner, hence the subtraction on one side only.
        differ += (shot.At(x - gap.left, y - gap.top) & 0xFFFFFF) != (background->At(x, y) & 0xFFFFFF);
      }
    }
    EXPECT_EQ(differ, 0);
  }
  {
    // The pad and the page's buttons stand on the page's panel: left of the pad (where the page
    // draws nothing) the panel runs on without a frame line down to below the lowest key and
    // button.
    int lowest = 0;
    InPhone([&](phonedeck::CBtMenuDlg& m) {
      for (int i = 0; i < kDialPadKeys; ++i) lowest = std::max<int>(lowest, m.DialPage()->Pad().Key(i).m_rect.bottom);
    });
    lowest = std::max(lowest, 258);  // the history and contacts buttons
    const ce::sim::Image shot = ce::sim::CaptureScreen(*device_);
    int firstOff = -1;  // the first row that steps sharply from the one above: a frame line
    // Follows one pixel column at x 20 downwards and compares each row with the one above. A
    // change of up to 10 per colour channel passes as shading; a larger one counts as an edge and
    // ends the scan.
    for (int y = 100; y < lowest + 2 && firstOff < 0; ++y) {
      const uint32_t p = shot.At(20, y), above = shot.At(20, y - 1);
      for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((above >> shift) & 0xFF)) > 10)
          firstOff = y;
      }
    }
    EXPECT_EQ(firstOff, -1) << "the panel ends at y " << firstOff << ", above the keys' bottom " << lowest;
  }
  {
    // The back-space key's text is hidden: its picture shows the symbol, in light ink on the face.
    const ce::POINT bs = key(u"<-");
    // The area is 40 by 28 pixels around the key's centre, 1120 in all; at least 30 of them must
    // have all three channels above 200.
    const ce::RECT area{bs.x - 20, bs.y - 14, bs.x + 20, bs.y + 14};
    const ce::sim::Image shot = ce::sim::CaptureScreen(*device_, &area);
    const auto light = std::count_if(shot.argb.begin(), shot.argb.end(), [](uint32_t p) {
      return ((p >> 16) & 255) > 200 && ((p >> 8) & 255) > 200 && (p & 255) > 200;
    });
    EXPECT_GE(light, 30);
  }
  Tap({430, 175});  // "BTN_CALLOUT"
  // The last extension digit is awaited, so by then the whole sequence for "0123p456" is in the
  // log: "(i0123)" dials the part before the "p", and the digits 4, 5 and 6 follow as tones. The
  // checks below prove that order.
  ASSERT_TRUE(WaitFor([&] { return Index("(g6)") >= 0; }, 8000));
  const int dialled = Index("(i0123)");
  ASSERT_GE(dialled, 0);
  EXPECT_GT(Index("(g4)"), dialled);
  EXPECT_GT(Index("(g5)"), Index("(g4)"));
  EXPECT_GT(Index("(g6)"), Index("(g5)"));
  // Keys typed in the call: tones, at most one per 100 ms.
  Tap(key(u"7"));
  Tap(key(u"8"));
  Tap(key(u"9"));
  Wait(1000);
  const uint64_t t7 = TimeOf("(g7)"), t8 = TimeOf("(g8)"), t9 = TimeOf("(g9)");
  // TimeOf gives 0 for a missing command. With t7 known to be above 0, a missing second or third
  // tone fails the comparisons below as well.
  ASSERT_GT(t7, 0u);
  EXPECT_GE(t8, t7 + 100);
  EXPECT_GE(t9, t8 + 100);
  Tap({340, 175});  // "BTN_HANGUP"
  ASSERT_TRUE(WaitFor([&] { return Index("(h)") >= 0; }, 2000));
  Wait(1000);
  {
    // Where Mute and Hang-up were, the page's own background shows again.
    const auto background =
        testsupport::ImageItemPixels(dir_.path() / "device/fs/ShellDisk/Shell/resources", "BGND_WITH_TITLE2");
    ASSERT_TRUE(background);
    // The capture covers just this area, so its pixels are again addressed relative to the area's
    // corner.
    const ce::RECT area{300, 92, 380, 200};
    const ce::sim::Image shot = ce::sim::CaptureScreen(*device_, &area);
    int differ = 0;
    for (int y = area.top; y < area.bottom; ++y) {
      for (int x = area.left; x < area.right; ++x) {
        differ += (shot.At(x - area.left, y - area.top) & 0xFFFFFF) != (background->At(x, y) & 0xFFFFFF);
      }
    }
    EXPECT_EQ(differ, 0);
  }
  Tap({340, 233});  // "BTN_HISTORY"
  Wait(500);
  ASSERT_TRUE(Visible(u"Bluetooth DialList"));
  std::u16string first;
  InPhone([&](phonedeck::CBtMenuDlg& m) { first = m.DialPage()->HistoryPage()->List().Cell(0).GetText().str(); });
  EXPECT_NE(first.find(u"0123"), std::u16string::npos) << "the call history lists the number";
  ExpectGolden("call_history");
  // "(i0123)" is already in the log from the first call, so only commands from this position on
  // can prove the second dialling.
  const size_t before = sim_->Commands().size();
  Tap({125, 62});  // the first entry
  ASSERT_TRUE(WaitFor([&] { return Index("(i0123)", before) >= 0; }, 3000)) << "a tap dials it again";
}

}  // namespace
}  // namespace phonedeck_test
