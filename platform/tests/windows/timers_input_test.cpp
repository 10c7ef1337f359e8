// Timers on the device clock, stylus and key input, and the end of a process with windows.
#include <gtest/gtest.h>

#include <atomic>

#include "ce/kernel.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "platform/tests/test_device.h"
#include "platform/tests/windows/window_test_support.h"

namespace ce {
namespace {

TEST(Timers, A2000msTimerFiresSevenTimesIn14sOfDeviceTime) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  std::vector<DWORD> fired;
  std::vector<DWORD> thread_timer;
  auto app = device.StartProcess(u"app", [&] {
    test::Handler h = [&](HWND hwnd, UINT msg, WPARAM id, LPARAM) -> std::optional<LRESULT> {
      if (msg != WM_TIMER) return std::nullopt;
      if (id == 1) fired.push_back(GetTickCount());
      if (id == 2) {  // the end of the 14 s (due at 14000 after timer 1's last tick)
        KillTimer(hwnd, 1);
        KillTimer(hwnd, 2);
        PostQuitMessage(0);
      }
      return 0;
    };
    const HWND w = test::MakeWindow(&h, u"clock", RECT{0, 0, 10, 10});
    EXPECT_EQ(SetTimer(w, 1, 2000, nullptr), 1u);
    EXPECT_EQ(SetTimer(w, 2, 14000, nullptr), 2u);
    // A thread timer with a procedure, killed after its third tick.
    static std::vector<DWORD>* ticks = nullptr;
    ticks = &thread_timer;
    const UINT_PTR id = SetTimer(nullptr, 0, 3000, [](HWND, UINT, UINT_PTR, DWORD time) { ticks->push_back(time); });
    EXPECT_NE(id, 0u);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0) {
      DispatchMessage(&m);
      if (thread_timer.size() == 3) KillTimer(nullptr, id);
    }
    EXPECT_EQ(GetTickCount(), 14000u);
    return DWORD{0};
  });
  app->WaitForExit();
  // Every tick lands on its millisecond of the device clock, and once the last waiting thread
  // ended the clock stood still at the quit: nothing ran on the host's clock.
  EXPECT_EQ(fired, (std::vector<DWORD>{2000, 4000, 6000, 8000, 10000, 12000, 14000}));
  EXPECT_EQ(thread_timer, (std::vector<DWORD>{3000, 6000, 9000}));
  EXPECT_EQ(device.NowMs(), 14000);
}

struct InputApp {
  test::Recorder got;
  test::Handler handler = [this](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
    if ((msg >= WM_MOUSEMOVE && msg <= WM_LBUTTONUP) || msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR) {
      got.Add(hwnd, msg, wp, lp);
    }
    return std::nullopt;
  };
  HWND main, covered, disabled, button;
};

TEST(Input, ADragEndingOutsideItsWindowStaysWithItAndADisabledWindowGetsNothing) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  InputApp app;
  auto process = device.StartProcess(u"app", [&] {
    app.main = test::MakeWindow(&app.handler, u"main", RECT{10, 10, 110, 110});
    app.button = test::MakeWindow(&app.handler, nullptr, RECT{10, 10, 30, 30}, WS_CHILD | WS_VISIBLE, app.main, 0, 7);
    app.covered = test::MakeWindow(&app.handler, u"covered", RECT{200, 0, 300, 100});
    app.disabled = test::MakeWindow(&app.handler, u"disabled", RECT{220, 20, 280, 80});
    EnableWindow(app.disabled, FALSE);
    SetFocus(app.main);
    SetEvent(CreateEvent(nullptr, TRUE, FALSE, u"ready"));
    return static_cast<DWORD>(test::RunLoop());
  });
  sim::DeviceInput input(device);
  device.NewProcess(u"wait")->Run([] { WaitForSingleObject(CreateEvent(nullptr, TRUE, FALSE, u"ready"), INFINITE); });

  // Down in main, out through its right edge, up at (150, 60): all of it to main, in client
  // coordinates (negative or past the edge outside it).
  const std::vector<POINT> path{{50, 60}, {90, 60}, {130, 60}, {150, 60}, {150, -5}};
  EXPECT_EQ(input.Drag(path), app.main);
  ASSERT_TRUE(input.WaitIdle());
  const auto all = app.got.All();
  ASSERT_EQ(all.size(), path.size() + 1);
  for (size_t i = 0; i < all.size(); ++i) {
    const UINT expected = i == 0 ? WM_LBUTTONDOWN : (i == all.size() - 1 ? WM_LBUTTONUP : WM_MOUSEMOVE);
    const POINT at = path[std::min(i, path.size() - 1)];
    EXPECT_EQ(all[i].hwnd, app.main) << i;
    EXPECT_EQ(all[i].msg, expected) << i;
    EXPECT_EQ(GET_X_LPARAM(all[i].lParam), at.x - 10) << i;
    EXPECT_EQ(GET_Y_LPARAM(all[i].lParam), at.y - 10) << i;
  }

  // A tap goes to the deepest window under it; a tap on a disabled window to no one, not even
  // the window below it.
  app.got.Clear();
  EXPECT_EQ(input.Tap(POINT{25, 25}), app.button);
  EXPECT_EQ(input.Tap(POINT{250, 50}), HWND{});
  EXPECT_EQ(input.Tap(POINT{210, 50}), app.covered);
  ASSERT_TRUE(input.WaitIdle());
  const auto taps = app.got.All();
  ASSERT_EQ(taps.size(), 4u);
  EXPECT_EQ(taps[0].hwnd, app.button);
  EXPECT_EQ(taps[1].hwnd, app.button);
  EXPECT_EQ(taps[2].hwnd, app.covered);
  EXPECT_EQ(taps[3].hwnd, app.covered);

  // Keys go to the focus window; TranslateMessage adds WM_CHAR.
  app.got.Clear();
  EXPECT_EQ(input.PressKey('K'), app.main);
  ASSERT_TRUE(input.WaitIdle());
  std::vector<UINT> keys;
  for (const auto& r : app.got.All()) keys.push_back(r.msg);
  EXPECT_EQ(keys, (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
  EXPECT_EQ(app.got.Of(WM_CHAR)[0].wParam, static_cast<WPARAM>(u'k'));
  sim::PostToTopLevelWindows(device, WM_QUIT, 0, 0);
  process->WaitForExit();
}

TEST(Input, ExplicitCaptureOutlivesTheUpAndAsyncKeyStateFollowsTheStylus) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  sim::DeviceInput input(device);
  device.NewProcess(u"app")->Run([&] {
    test::Recorder got;
    test::Handler h = [&](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
      got.Add(hwnd, msg, wp, lp);
      if (msg == WM_LBUTTONDOWN) SetCapture(hwnd);
      return std::nullopt;
    };
    const HWND left = test::MakeWindow(&h, u"left", RECT{0, 0, 100, 100});
    const HWND right = test::MakeWindow(&h, u"right", RECT{100, 0, 200, 100});
    input.StylusDown(POINT{50, 50});
    EXPECT_NE(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
    test::Pump();
    EXPECT_EQ(GetCapture(), left);
    input.StylusUp(POINT{50, 50});
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
    // Still captured: a tap on the right window goes to the left one.
    EXPECT_EQ(input.Tap(POINT{150, 50}, 10), left);
    test::Pump();
    ReleaseCapture();
    test::Pump();
    EXPECT_EQ(got.Of(WM_CAPTURECHANGED).size(), 1u);
    EXPECT_EQ(input.Tap(POINT{150, 50}, 10), right);
  });
}

TEST(ProcessEnd, KillingAProcessDestroysItsWindowsStopsItsTimersAndReleasesItsSenders) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  std::atomic<int> ticks{0};
  HWND victim_window;
  auto victim = device.StartProcess(u"victim", [&] {
    test::Handler h = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
      if (msg == WM_TIMER) ++ticks;
      if (msg == WM_USER) {  // hangs: never replies
        WaitForSingleObject(CreateEvent(nullptr, TRUE, FALSE, nullptr), INFINITE);
      }
      return std::nullopt;
    };
    victim_window = test::MakeWindow(&h, u"Victim", RECT{0, 0, 480, 272});
    test::MakeWindow(&h, nullptr, RECT{0, 0, 10, 10}, WS_CHILD | WS_VISIBLE, victim_window);
    SetTimer(victim_window, 1, 100, nullptr);
    return static_cast<DWORD>(test::RunLoop());
  });
  struct Sender {
    LRESULT result = -1;
    DWORD error = 0;
  };
  Sender first, second;
  auto send = [&](Sender& s, DWORD delay) {
    return device.StartProcess(u"sender", [&s, delay] {
      Sleep(delay);
      SetLastError(0);
      s.result = SendMessage(FindWindow(nullptr, u"Victim"), WM_USER, 0, 0);
      s.error = GetLastError();
      return DWORD{0};
    });
  };
  auto p1 = send(first, 1000);   // taken by the victim, which hangs in it
  auto p2 = send(second, 1500);  // waits in the victim's inbox
  sim::DeviceInput input(device);
  input.Wait(3000);
  const int ticks_before = ticks.load();
  EXPECT_GE(ticks_before, 9);
  EXPECT_EQ(sim::ListWindows(device).size(), 2u);

  victim->Terminate(1);
  EXPECT_EQ(victim->WaitForExit(), 1u);
  p1->WaitForExit();
  p2->WaitForExit();
  for (const Sender* s : {&first, &second}) {
    EXPECT_EQ(s->result, 0);
    EXPECT_EQ(s->error, ERROR_INVALID_WINDOW_HANDLE);
  }
  EXPECT_TRUE(sim::ListWindows(device).empty());
  input.Wait(1000);
  EXPECT_EQ(ticks.load(), ticks_before);
  device.NewProcess(u"check")->Run([&] {
    EXPECT_FALSE(IsWindow(victim_window));
    EXPECT_FALSE(FindWindow(nullptr, u"Victim"));
    EXPECT_FALSE(PostMessage(victim_window, WM_USER, 0, 0));
  });
}

}  // namespace
}  // namespace ce
