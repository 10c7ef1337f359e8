// The mini pad on the default image: show, hide and close commands, taps with and without the
// phone program's window, and a press that slides off the pad.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "app_shell/lumguilib/lumgui_module.h"
#include "app_shell/popups/callbar/callbar.h"
#include "app_shell/popups/callbar/callbar_dlg.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/registry.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "platform/tests/test_device.h"
#include "tools/devsim/device_image.h"

namespace {

// The phone program's window: records the requests sent to it.
struct PhoneWindow {
  // Requests arrive on the phone window's thread while the test reads them from its own.
  std::mutex mu;
  std::vector<ce::WPARAM> requests;
  static ce::LRESULT Proc(ce::HWND h, ce::UINT msg, ce::WPARAM w, ce::LPARAM l) {
    if (msg == shell::WM_AP_CALLBAR_REQUEST) {
      // The window carries its recorder in its user data, which StartPhoneWindow sets before the
      // message loop begins to dispatch.
      auto* self = reinterpret_cast<PhoneWindow*>(static_cast<intptr_t>(ce::GetWindowLong(h, ce::GWL_USERDATA)));
      std::lock_guard lock(self->mu);
      self->requests.push_back(w);
      return 0;
    }
    return ce::DefWindowProc(h, msg, w, l);
  }
  // Returns a copy made under the lock, so the caller can compare it while further requests
  // arrive.
  std::vector<ce::WPARAM> Requests() {
    std::lock_guard lock(mu);
    return requests;
  }
};

ce::sim::DeviceOptions ImageOptions(const ce::test::TempDir& dir) {
  ce::sim::DeviceOptions o = ce::test::Options(dir);
  // An empty string means that the image was installed; otherwise the failure shows the returned
  // text.
  EXPECT_EQ(devsim::InstallImage("configured", o.root), "");
  o.registry_seed = devsim::InstalledRegistrySeed(o.root);
  return o;
}

// Screen points of the pad's buttons when shown.
constexpr ce::POINT kHangUp{285 + 20, 2 + 18};
// One point serves both buttons, because mute and unmute take turns at the same place.
constexpr ce::POINT kMuteButtons{285 + 58, 2 + 18};

// Starts the pad program on a simulated device and holds the device's clock between steps, so
// timers advance only inside Timed. Commands and taps go in from outside, while InPad looks at the
// dialog's state from within its own process.
class CallbarTest : public ::testing::Test {
 protected:
  CallbarTest() : CallbarTest(480, 272) {}
  CallbarTest(int screenWidth, int screenHeight) : device_(ImageOptions(dir_)) {
    // The size is set before the pad starts, since the pad computes its place from the screen
    // width.
    ce::sim::ConfigureScreen(device_, screenWidth, screenHeight);
    ce::sim::DrawingOptions options;
    options.test_font_only = true;
    ce::sim::SetDrawingOptions(device_, options);
    // Installed before the pad is started, because the program loads this library first thing in
    // InitInstance.
    LumGuiLib_Install(device_, u"\\ShellDisk\\Shell\\LumGuiLib.dll");
    Callbar_Install(device_);
    tester_ = device_.NewProcess(u"tester");
    input_ = std::make_unique<ce::sim::DeviceInput>(device_);
    device_.HoldClock();
    Timed([&] {
      ce::PROCESS_INFORMATION info{};
      ASSERT_TRUE(ce::CreateProcess(u"\\ShellDisk\\Shell\\Callbar.exe", nullptr, nullptr, nullptr, ce::FALSE, 0,
                                    nullptr, nullptr, nullptr, &info));
      // The process handle is kept so that the close command can be checked by waiting on it; the
      // thread handle is not needed.
      process_ = info.hProcess;
      ce::CloseHandle(info.hThread);
      // Waits up to 100 times 20 ms, or 2 seconds, for the dialog to set its title.
      for (int i = 0; i < 100 && !ce::FindWindow(nullptr, shell::kTitleCallbar); ++i) ce::Sleep(20);
      pad_ = ce::FindWindow(nullptr, shell::kTitleCallbar);
    });
  }
  ~CallbarTest() override {
    // The clock is released before the program is terminated. A test that closed the pad itself
    // may leave no process to find.
    device_.ReleaseClock();
    if (auto p = device_.FindProcess(u"Callbar.exe")) p->Terminate(0);
  }

  // Lets device time run just as long as fn does. Sleeps and waits must be inside it, or the held
  // clock would never bring them to an end.
  void Timed(const std::function<void()>& fn) {
    tester_->Run([&] {
      device_.ReleaseClock();
      fn();
      device_.HoldClock();
    });
  }
  void Command(ce::WPARAM w, ce::LPARAM l) {
    Timed([&] {
      ce::PostMessage(pad_, shell::WM_AP_CALLBAR_COMMAND, w, l);
      // PostMessage returns at once, so the pause gives the pad time to handle the command and
      // repaint.
      ce::Sleep(50);
    });
  }
  void InPad(const std::function<void(callbar::CCallbarDlg&)>& fn) {
    auto p = device_.FindProcess(u"Callbar.exe");
    ASSERT_TRUE(p);
    const ce::HWND h = pad_;
    // The dialog object belongs to the pad's process, so the handle is looked up there; the cast
    // fails the test if the window is not a CCallbarDlg.
    p->Run([&] {
      auto* dlg = dynamic_cast<callbar::CCallbarDlg*>(mfc::CWnd::FromHandlePermanent(h));
      ASSERT_NE(dlg, nullptr);
      fn(*dlg);
    });
  }
  ce::RECT PadRect() {
    ce::RECT r{};
    tester_->Run([&] { ce::GetWindowRect(pad_, &r); });
    return r;
  }
  ce::DWORD PhoneMute() {
    // 99 is returned when the value cannot be read, which keeps that case apart from the 0 and 1
    // the pad writes.
    ce::DWORD v = 99;
    tester_->Run([&] {
      ce::HKEY key;
      if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, 0, &key) != ce::ERROR_SUCCESS) return;
      ce::DWORD size = sizeof v;
      ce::RegQueryValueEx(key, u"PhoneMute", nullptr, nullptr, reinterpret_cast<ce::BYTE*>(&v), &size);
      ce::RegCloseKey(key);
    });
    return v;
  }
  // The pad's mute-button area as it stands on the screen.
  std::vector<uint32_t> PadPixels() {
    const ce::sim::Image shot = ce::sim::CaptureScreen(device_);
    std::vector<uint32_t> out;
    // A square of 24 by 24 pixels around the tap point, enough to tell one button's face from the
    // other's.
    for (int y = kMuteButtons.y - 12; y < kMuteButtons.y + 12; ++y)
      for (int x = kMuteButtons.x - 12; x < kMuteButtons.x + 12; ++x) out.push_back(shot.At(x, y));
    return out;
  }
  void Tap(ce::POINT p) {
    Timed([&] {
      input_->Tap(p);
      ce::Sleep(30);
    });
  }
  // Starts the phone program's window; the pad finds it within 500 ms.
  void StartPhoneWindow() {
    phoneProcess_ = device_.NewProcess(u"phone");
    // The window needs a thread with a message loop, because the pad sends its requests and waits
    // for the reply.
    phoneProcess_->StartThread([this] {
      ce::WNDCLASS wc{};
      wc.lpfnWndProc = &PhoneWindow::Proc;
      wc.lpszClassName = u"PhoneStub";
      ce::RegisterClass(&wc);
      // The title matters here and not the class: the pad looks the phone window up by title
      // alone.
      const ce::HWND h = ce::CreateWindow(u"PhoneStub", shell::kTitlePhone, 0, 0, 0, 10, 10, ce::HWND{}, ce::HMENU{},
                                          ce::HINSTANCE{}, nullptr);
      ce::SetWindowLong(h, ce::GWL_USERDATA, static_cast<ce::LONG_PTR>(reinterpret_cast<intptr_t>(&phone_)));
      ce::MSG m;
      while (ce::GetMessage(&m, ce::HWND{}, 0, 0) > 0) ce::DispatchMessage(&m);
      return ce::DWORD{0};
    });
    // Longer than one 500 ms period of the search timer, so the pad holds the window and runs its
    // release timer when this returns.
    Timed([] { ce::Sleep(600); });
  }

  // Declared before the device, so the directory exists when the device is built and is removed
  // only after the device is gone.
  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> tester_;
  std::shared_ptr<ce::sim::Process> phoneProcess_;
  std::unique_ptr<ce::sim::DeviceInput> input_;
  PhoneWindow phone_;
  ce::HANDLE process_{};
  ce::HWND pad_{};
};

TEST_F(CallbarTest, ShowHideAndCloseCommands) {
  ASSERT_TRUE(pad_);
  EXPECT_EQ(PadRect().right - PadRect().left, 0) << "hidden at start";
  struct Case {
    ce::LPARAM l;
    bool muteShown, unmuteShown;
  };
  // 21: muted (the pad offers unmute); 22: not muted; 0 (the launcher): as they were.
  for (const Case& c : {Case{21, true, false}, Case{0, true, false}, Case{22, false, true}, Case{0, false, true}}) {
    // The cases build on each other: each 0 follows a 21 or 22 and must keep the buttons that case
    // set.
    SCOPED_TRACE(c.l);
    Command(shell::kCallbarShow, c.l);
    const ce::RECT r = PadRect();
    EXPECT_EQ(r.left, 285);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right - r.left, 116);
    EXPECT_EQ(r.bottom - r.top, 37);
    InPad([&](callbar::CCallbarDlg& d) {
      EXPECT_EQ(d.MuteButton().GetState(LUMCTL_VISIBLE), c.muteShown);
      EXPECT_EQ(d.UnmuteButton().GetState(LUMCTL_VISIBLE), c.unmuteShown);
      EXPECT_TRUE(d.HangUpButton().GetState(LUMCTL_VISIBLE));
    });
  }
  Command(shell::kCallbarBottom, 0);
  // The bottom command takes the pad's size away, so a width of 0 means hidden.
  EXPECT_EQ(PadRect().right - PadRect().left, 0);
  Command(shell::kCallbarClose, 0);
  ce::DWORD waited = 1;
  // The wait runs inside Timed because its timeout and the program's exit need the clock to move.
  Timed([&] { waited = ce::WaitForSingleObject(process_, 1000); });
  EXPECT_EQ(waited, ce::WAIT_OBJECT_0) << "command 12 ends the program";
}

TEST_F(CallbarTest, TapsBeforeThePhoneWindowExistsChangeTheButtonsButSendNothing) {
  Command(shell::kCallbarShow, 22);
  // Kept to recognise the same face again after the pad has been through the muted state.
  const std::vector<uint32_t> unmuteFace = PadPixels();
  Tap(kMuteButtons);  // the unmute button: the user mutes
  EXPECT_EQ(PhoneMute(), 1u);
  InPad([](callbar::CCallbarDlg& d) {
    EXPECT_TRUE(d.MuteButton().GetState(LUMCTL_VISIBLE)) << "the pad shows what was written";
    EXPECT_FALSE(d.UnmuteButton().GetState(LUMCTL_VISIBLE));
  });
  const std::vector<uint32_t> muteFace = PadPixels();
  EXPECT_NE(muteFace, unmuteFace) << "the other button is on screen";
  Command(shell::kCallbarShow, 21);  // the muted pad as the phone program shows it
  // The face after a tap and the face after a show command must be the same picture.
  EXPECT_EQ(PadPixels(), muteFace);
  Tap(kHangUp);
  EXPECT_TRUE(phone_.Requests().empty());

  StartPhoneWindow();
  Tap(kMuteButtons);  // the mute button: unmutes
  // Exactly one request: the earlier mute and hang-up taps were not saved up for the phone
  // window's arrival.
  EXPECT_EQ(phone_.Requests(), std::vector<ce::WPARAM>{shell::kCallbarUnmuted});
  EXPECT_EQ(PhoneMute(), 0u);
  EXPECT_EQ(PadPixels(), unmuteFace);
  Tap(kMuteButtons);  // the unmute button: mutes
  Tap(kHangUp);
  EXPECT_EQ(phone_.Requests(),
            (std::vector<ce::WPARAM>{shell::kCallbarUnmuted, shell::kCallbarMuted, shell::kCallbarHangUp}));
  EXPECT_EQ(PhoneMute(), 1u);
}

TEST_F(CallbarTest, APressSlidOffThePadIsReleasedWithinFiftyMilliseconds) {
  StartPhoneWindow();
  Command(shell::kCallbarShow, 22);
  // Left of the pad's edge at 285 and well below its bottom at 39.
  const ce::POINT outside{240, 150};
  Timed([&] {
    input_->StylusDown(kHangUp);
    ce::Sleep(30);
    // Slides straight down from the hang-up button to y 60, which is already below the pad.
    input_->StylusMove(ce::POINT{kHangUp.x, 60});
    ce::Sleep(30);
    input_->StylusUp(outside);
    ce::Sleep(5);
  });
  // One period of the 50 ms release timer and a little more, so at least one check falls after the
  // pen is up.
  Timed([] { ce::Sleep(60); });
  InPad([](callbar::CCallbarDlg& d) {
    EXPECT_FALSE(d.HangUpButton().GetPressState(PRESS_DOWN));
    EXPECT_FALSE(d.HangUpButton().GetPressState(PRESS_OVER));
    EXPECT_FALSE(d.Touched());
  });
  EXPECT_TRUE(phone_.Requests().empty()) << "a press lifted outside the pad hangs nothing up";
}

// The 320x240 screen is narrower than the pad's place: the pad stands at its right edge, and
// both of its buttons are there to tap.
class CallbarSmallScreenTest : public CallbarTest {
 protected:
  CallbarSmallScreenTest() : CallbarTest(320, 240) {}
};

TEST_F(CallbarSmallScreenTest, ThePadStandsInsideTheScreenWithBothButtons) {
  ASSERT_TRUE(pad_);
  Command(shell::kCallbarShow, shell::kCallbarUnmuted);
  const ce::RECT r = PadRect();
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.right - r.left, 116);
  EXPECT_EQ(r.top, 2);
  // The pad moves from 285 to 204, a shift of -81, so the tap point moves from x 343 to 262.
  const ce::LONG shift = r.left - 285;
  Tap({kMuteButtons.x + shift, kMuteButtons.y});  // the unmute button: the user mutes
  EXPECT_EQ(PhoneMute(), 1u);
  // The same point now hits the other button, which took the first one's place.
  Tap({kMuteButtons.x + shift, kMuteButtons.y});
  EXPECT_EQ(PhoneMute(), 0u);
}

}  // namespace
