// Double taps made of two real taps, and a window's timers set and killed from the other
// threads of its process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <functional>
#include <string>
#include <vector>

#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/msgqueue.h"
#include "ce/power.h"
#include "ce/registry.h"
#include "ce/sim/power.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "platform/tests/test_device.h"
#include "platform/tests/windows/window_test_support.h"

namespace ce {
namespace {

constexpr const WCHAR* kDoubleClass = u"DoubleTaps";

// The test registers its own class because the double-click style belongs to the class, not to the
// window; the messages still end up in the shared handler code.
LRESULT DoubleClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return test::HandlerProc(hwnd, msg, wParam, lParam);
}

struct TapCase {
  const char* name;
  bool classWantsDoubles;
  DWORD gapMs;              // from the first down to the second
  POINT second;             // where the second tap lands (the first is at 50, 50)
  bool thirdTap;            // a third tap right after the second
  std::vector<UINT> downs;  // what the window gets in place of each down
};

class DoubleTapTest : public ::testing::TestWithParam<TapCase> {};

// The app process records what its window receives while the host side taps, and the order of the
// recorded downs is compared with the case. Each tap must also give one up, whatever its down
// turned into.
TEST_P(DoubleTapTest, TheSecondDownOfAPairBecomesADoubleClickOnlyWhereTheClassAsks) {
  const TapCase& c = GetParam();
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  sim::DeviceInput input(device);
  test::Recorder got;
  // Written by the app before it sets the ready event and read here only after the wait on that
  // event, so the two threads never touch it at once.
  HWND window;
  auto app = device.StartProcess(u"app", [&] {
    test::Handler h = [&](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
      if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_LBUTTONUP) got.Add(hwnd, msg, wp, lp);
      // Recorded messages count as not handled, so they still get their usual treatment.
      return std::nullopt;
    };
    WNDCLASS wc{};
    wc.style = c.classWantsDoubles ? CS_DBLCLKS : 0;
    wc.lpfnWndProc = DoubleClassProc;
    wc.lpszClassName = kDoubleClass;
    RegisterClass(&wc);
    window =
        CreateWindowEx(0, kDoubleClass, u"taps", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr, nullptr, &h);
    // Creating a named event that exists opens it, so either process may come first. The event is
    // manual-reset and its handle stays open, so the set state is still there for a waiter that
    // arrives late.
    SetEvent(CreateEvent(nullptr, TRUE, FALSE, u"ready"));
    return static_cast<DWORD>(test::RunLoop());
  });
  // Run returns when its body has ended, which holds the test here until the window exists.
  device.NewProcess(u"wait")->Run([] { WaitForSingleObject(CreateEvent(nullptr, TRUE, FALSE, u"ready"), INFINITE); });

  EXPECT_EQ(input.Tap(POINT{50, 50}, 20), window);
  // The first tap holds the stylus down for 20 ms, so the rest of the gap is waited here: for 120
  // that is 20 + 100 from down to down. The subtraction is unsigned, so gapMs must be at least 20.
  input.Wait(c.gapMs - 20);
  input.Tap(c.second, 20);
  if (c.thirdTap) {
    // The third down comes 20 + 40 = 60 ms after the second, well within the time limit. It is
    // still a plain down, because the second tap has already used up the pair.
    input.Wait(40);
    input.Tap(c.second, 20);
  }
  // The recorder is read only after the app has worked through its input.
  ASSERT_TRUE(input.WaitIdle());
  std::vector<UINT> downs;
  size_t ups = 0;
  for (const test::Received& r : got.All()) {
    if (r.msg == WM_LBUTTONUP) {
      ++ups;
    } else {
      // The handler records three messages, so what is not an up is a down or a double click.
      downs.push_back(r.msg);
    }
  }
  EXPECT_EQ(downs, c.downs);
  EXPECT_EQ(ups, c.downs.size());  // every tap still ends with its up
  sim::PostToTopLevelWindows(device, WM_QUIT, 0, 0);
  // The app's handler holds references to this function's locals, so the process must end before
  // they go.
  app->WaitForExit();
}

constexpr UINT D = WM_LBUTTONDOWN;
constexpr UINT DD = WM_LBUTTONDBLCLK;

// The box is 8 pixels wide and centred on the first tap, so 4 pixels off, as at (54, 46), still
// pairs and 5 off, as at (55, 50), does not. The time limit is inclusive: a gap of 500 ms pairs,
// 520 does not.
INSTANTIATE_TEST_SUITE_P(Cases, DoubleTapTest,
                         ::testing::Values(TapCase{"Quick", true, 120, {50, 50}, false, {D, DD}},
                                           TapCase{"WithinTheBox", true, 120, {54, 46}, false, {D, DD}},
                                           TapCase{"OutsideTheBox", true, 120, {55, 50}, false, {D, D}},
                                           TapCase{"AtTheTimeLimit", true, 500, {50, 50}, false, {D, DD}},
                                           TapCase{"TooSlow", true, 520, {50, 50}, false, {D, D}},
                                           TapCase{"ClassWithoutDoubles", false, 120, {50, 50}, false, {D, D}},
                                           TapCase{"AThirdTapStartsANewPair", true, 120, {50, 50}, true, {D, DD, D}}),
                         [](const ::testing::TestParamInfo<TapCase>& info) { return std::string(info.param.name); });

// 300 is set first so that the return to 500 shows the zero at work and not merely an unchanged
// default.
TEST(DoubleTap, TheTimeIsSetForTheDeviceAndTheBoxIsASystemMetric) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"app")->Run([] {
    EXPECT_EQ(GetDoubleClickTime(), 500u);
    EXPECT_TRUE(SetDoubleClickTime(300));
    EXPECT_EQ(GetDoubleClickTime(), 300u);
    EXPECT_TRUE(SetDoubleClickTime(0));  // back to the default
    EXPECT_EQ(GetDoubleClickTime(), 500u);
    EXPECT_EQ(GetSystemMetrics(SM_CXDOUBLECLK), 8);
    EXPECT_EQ(GetSystemMetrics(SM_CYDOUBLECLK), 8);
  });
}

// Who calls SetTimer/KillTimer on the window of the process's user-interface thread.
enum class Caller { OwnThread, Worker, OtherProcess };

struct TimerCase {
  const char* name;
  Caller setter;
  Caller killer;
  bool setWorks;  // else nothing is set, and the kill finds no timer
  bool killWorks;
};

class CrossThreadTimerTest : public ::testing::TestWithParam<TimerCase> {};

// One caller sets timer 7, it runs for a while, another caller tries to kill it, and the tick
// counts before and after tell whether each call took effect. The device's own timer list is
// checked as well, so a timer that exists but does not tick would also be noticed.
TEST_P(CrossThreadTimerTest, AnyThreadOfTheProcessSetsAndKillsAWindowsTimers) {
  const TimerCase& c = GetParam();
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  sim::DeviceInput input(device);
  std::atomic<int> ticks{0};
  std::atomic<DWORD> tickThread{0};
  HWND window;
  DWORD uiThread = 0;
  auto app = device.StartProcess(u"app", [&] {
    test::Handler h = [&](HWND, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
      if (msg == WM_TIMER && wp == 7) {
        ++ticks;
        tickThread = GetCurrentThreadId();
      }
      // lp is the address of a function object on the sender's stack. It stays valid because
      // SendMessage does not return before this handler has run it.
      if (msg == WM_USER) (*reinterpret_cast<std::function<void()>*>(lp))();  // run on this thread
      return std::nullopt;
    };
    window = test::MakeWindow(&h, u"ui", RECT{0, 0, 10, 10});
    // Stored before the ready event is set, so the host side can compare it later without a lock.
    uiThread = GetCurrentThreadId();
    SetEvent(CreateEvent(nullptr, TRUE, FALSE, u"ready"));
    return static_cast<DWORD>(test::RunLoop());
  });
  device.NewProcess(u"wait")->Run([] { WaitForSingleObject(CreateEvent(nullptr, TRUE, FALSE, u"ready"), INFINITE); });
  auto other = device.NewProcess(u"other");

  // Runs fn as the caller; its result and last error.
  const auto as = [&](Caller who, const std::function<UINT_PTR()>& fn) {
    std::pair<UINT_PTR, DWORD> out{0, 0};
    std::function<void()> body = [&] {
      // Cleared first, so an error read afterwards comes from fn. The last error belongs to the
      // thread, so it must also be read inside the body, right after the call.
      SetLastError(0);
      out.first = fn();
      out.second = GetLastError();
    };
    if (who == Caller::OtherProcess) {
      other->Run(body);
    } else if (who == Caller::Worker) {
      // The user-interface thread is busy in its message loop, so this body runs in the same
      // process but on another thread.
      app->Run(body);
    } else {
      // A second thread of the app sends the body to the window, whose handler then runs it on the
      // thread that owns the window.
      app->Run([&] { SendMessage(window, WM_USER, 0, reinterpret_cast<LPARAM>(&body)); });
    }
    return out;
  };

  const auto set = as(c.setter, [&] { return SetTimer(window, 7, 100, nullptr); });
  // SetTimer gives back the timer's id, here 7, or 0 when it is refused.
  EXPECT_EQ(set.first, c.setWorks ? 7u : 0u);
  if (!c.setWorks) {
    EXPECT_EQ(set.second, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(sim::WindowTimers(device, window), c.setWorks ? std::vector<UINT_PTR>{7} : std::vector<UINT_PTR>{});
  // With a period of 100 ms, ticks fall due at 100, 200, 300 and 400, so 450 ms leave room for at
  // least four.
  input.Wait(450);
  // The window's own thread gets the ticks, whoever set the timer. (Device time also runs
  // while the host is between two calls: the counts are compared, not fixed.)
  EXPECT_EQ(ticks.load() >= 4, c.setWorks);
  if (c.setWorks) {
    EXPECT_EQ(tickThread.load(), uiThread);
  }

  const auto kill = as(c.killer, [&] { return static_cast<UINT_PTR>(KillTimer(window, 7)); });
  EXPECT_EQ(kill.first != 0, c.killWorks);
  // Taken after the kill, so ticks that came before it do not count against it.
  const int after = ticks.load();
  input.Wait(450);
  // A timer that survives the refused kill must go on ticking at the same rate, at least four more
  // times in 450 ms.
  EXPECT_EQ(ticks.load() - after >= 4, c.setWorks && !c.killWorks);
  if (!c.setWorks || c.killWorks) {
    EXPECT_EQ(ticks.load(), after);
  }
  // The list is empty in two cases: the timer was killed, or it was never set.
  EXPECT_EQ(sim::WindowTimers(device, window).empty(), !c.setWorks || c.killWorks);
  sim::PostToTopLevelWindows(device, WM_QUIT, 0, 0);
  app->WaitForExit();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrossThreadTimerTest,
    ::testing::Values(TimerCase{"SetByTheWindowKilledByAWorker", Caller::OwnThread, Caller::Worker, true, true},
                      TimerCase{"SetByAWorkerKilledByTheWindow", Caller::Worker, Caller::OwnThread, true, true},
                      TimerCase{"SetAndKilledByAWorker", Caller::Worker, Caller::Worker, true, true},
                      TimerCase{"NotKilledFromAnotherProcess", Caller::OwnThread, Caller::OtherProcess, true, false},
                      TimerCase{"NotSetFromAnotherProcess", Caller::OtherProcess, Caller::OwnThread, false, false}),
    [](const ::testing::TestParamInfo<TimerCase>& info) { return std::string(info.param.name); });

// The backlight's time-out: the screen goes dark after the battery time-out; a tap lights it
// again (and goes no further) only with TurnOnByTapping; a key always does; on external power
// with UseExt 0 it never goes dark.
void SetDwords(HKEY root, const WCHAR* path, std::initializer_list<std::pair<const char16_t*, DWORD>> values) {
  HKEY key{};
  DWORD disposition = 0;
  // A failed ASSERT leaves only this helper; the calling process carries on without the values.
  ASSERT_EQ(RegCreateKeyEx(root, path, 0, nullptr, 0, 0, nullptr, &key, &disposition), ERROR_SUCCESS);
  for (const auto& [name, value] : values) {
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }
  RegCloseKey(key);
}

// A full-screen white window that records the given input messages; runs its message loop.
DWORD RunWhiteScreen(test::Recorder& got, std::initializer_list<UINT> recorded) {
  // recorded is captured by reference. Its values live until the caller's whole call expression
  // ends, and that includes the message loop below, so the handler can use them throughout.
  test::Handler h = [&](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
    if (std::find(recorded.begin(), recorded.end(), msg) != recorded.end()) got.Add(hwnd, msg, wp, lp);
    if (msg != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps{};
    const HDC dc = BeginPaint(hwnd, &ps);
    const RECT all{0, 0, 480, 272};
    const HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
    EndPaint(hwnd, &ps);
    return 0;
  };
  const HWND w = test::MakeWindow(&h, u"lit", RECT{0, 0, 480, 272});
  // Key messages go to the window with the focus, so without this the key checks would record
  // nothing.
  SetFocus(w);
  // Set only after the caller's registry values are written and the window exists, so a test that
  // waits for it starts with both in place.
  SetEvent(CreateEvent(nullptr, TRUE, FALSE, u"ready"));
  return static_cast<DWORD>(test::RunLoop());
}

void WaitForWhiteScreen(sim::Device& device) {
  device.NewProcess(u"wait")->Run([] { WaitForSingleObject(CreateEvent(nullptr, TRUE, FALSE, u"ready"), INFINITE); });
}

// The mask drops the alpha byte. Only pure white counts as lit, so this works only while the white
// window covers (100, 100).
bool ScreenLit(sim::Device& device) { return (sim::CaptureScreen(device).At(100, 100) & 0xFFFFFF) == 0xFFFFFF; }

struct DarkCase {
  const char* name;
  bool external;
  DWORD turnOnByTapping;
  bool darkAfterTimeOut;
  bool tapLights;
};

class BacklightTimeOutTest : public ::testing::TestWithParam<DarkCase> {};

// Looks at the screen shortly before and shortly after the 30 s time-out, then tries a tap and a
// key on the dark screen. The key comes second because it lights the screen in either setting,
// while the tap may leave it dark.
TEST_P(BacklightTimeOutTest, TheScreenGoesDarkAfterTheTimeOutAndATapOrKeyBringsItBack) {
  const DarkCase& c = GetParam();
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  sim::SetBatteryScript(device, {sim::BatteryPoint{0, static_cast<uint8_t>(c.external ? 1 : 0), 80, false, {}}});
  sim::DeviceInput input(device);
  test::Recorder got;
  auto app = device.StartProcess(u"app", [&] {
    SetDwords(HKEY_CURRENT_USER, u"ControlPanel\\Backlight",
              {{u"BatteryTimeout", 30},
               {u"UseBattery", 1},
               {u"ACTimeout", 30},
               {u"UseExt", 0},
               {u"TurnOnByTapping", c.turnOnByTapping}});
    return RunWhiteScreen(got, {WM_LBUTTONDOWN, WM_KEYDOWN});
  });
  WaitForWhiteScreen(device);
  const auto lit = [&] { return ScreenLit(device); };

  // Takes off the milliseconds past the last full second, so the wait ends on a whole second: from
  // 250 it waits 28750 and ends at 29000. The next 2 s then step over the time-out at 30000.
  input.Wait(29000 - static_cast<DWORD>(device.NowMs() % 1000));
  EXPECT_TRUE(lit());
  input.Wait(2000);
  EXPECT_EQ(lit(), !c.darkAfterTimeOut);
  // On external power the screen is still lit, so there is nothing to wake and the case ends here.
  if (c.darkAfterTimeOut) {
    EXPECT_EQ(input.Tap(POINT{100, 100}), HWND{});  // the tap goes no further
    ASSERT_TRUE(input.WaitIdle());
    EXPECT_TRUE(got.Of(WM_LBUTTONDOWN).empty());
    EXPECT_EQ(lit(), c.tapLights);
    input.PressKey('K');
    ASSERT_TRUE(input.WaitIdle());
    EXPECT_TRUE(lit());
    // Unlike the tap, the key that lights the screen also reaches the program.
    EXPECT_EQ(got.Of(WM_KEYDOWN).size(), 1u);
    // Lit again, the next time-out counts from the last input.
    input.Wait(29000);
    // 29 s after the key the screen is still lit and 2 s later it is dark, so the full 30 s ran
    // again from the key.
    EXPECT_TRUE(lit());
    input.Wait(2000);
    EXPECT_FALSE(lit());
  }
  sim::PostToTopLevelWindows(device, WM_QUIT, 0, 0);
  app->WaitForExit();
}

INSTANTIATE_TEST_SUITE_P(Cases, BacklightTimeOutTest,
                         ::testing::Values(DarkCase{"OnBatteryATapLightsIt", false, 1, true, true},
                                           DarkCase{"OnBatteryWithoutTapToLight", false, 0, true, false},
                                           DarkCase{"OnExternalPowerNotUsed", true, 1, false, false}),
                         [](const ::testing::TestParamInfo<DarkCase>& info) { return std::string(info.param.name); });

// The power manager's time-outs: on battery the device goes to sleep once the user-idle,
// system-idle and suspend stages have run out one after the other; its screen is dark and the
// first tap, key or press of the power button wakes it and goes no further. On external power
// with ACSuspend 0 it never sleeps. The backlight's own time-outs are off here, so the dark
// screen is the sleep's.
enum class Waker { Tap, Key, PowerButton };

// waker has no effect when sleeps is false, since the test returns before it uses it.
struct SleepCase {
  const char* name;
  bool external;
  Waker waker;
  bool sleeps;
};

class SuspendTimeOutTest : public ::testing::TestWithParam<SleepCase> {};

// Follows one device through idle time, sleep, waking and a second sleep, and checks each change
// in several places: the screen, the activity state, the power event log, the program's
// notification queue and its wake-up event.
TEST_P(SuspendTimeOutTest, TheDeviceSleepsAfterTheStagesAndATapKeyOrThePowerButtonWakesIt) {
  const SleepCase& c = GetParam();
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  sim::SetBatteryScript(device, {sim::BatteryPoint{0, static_cast<uint8_t>(c.external ? 1 : 0), 80, false, {}}});
  sim::DeviceInput input(device);
  test::Recorder got;
  // The app makes both handles; short helper processes read from them later, while the app itself
  // stays in its message loop.
  HANDLE queue{};
  HANDLE wakeEvent{};
  auto app = device.StartProcess(u"app", [&] {
    SetDwords(HKEY_CURRENT_USER, u"ControlPanel\\Backlight",
              {{u"BatteryTimeout", 0}, {u"ACTimeout", 0}, {u"UseBattery", 1}, {u"UseExt", 1}, {u"TurnOnByTapping", 0}});
    SetDwords(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts",
              {{u"BattUserIdle", 30},
               {u"BattSystemIdle", 30},
               {u"BattSuspend", 60},
               {u"ACUserIdle", 30},
               {u"ACSystemIdle", 30},
               {u"ACSuspend", 0}});
    // Room for 8 messages of up to 216 bytes, opened for reading. The reader's buffer below has
    // the same size, so no message can be too long for it.
    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, 8, 216, TRUE};
    queue = CreateMsgQueue(nullptr, &options);
    RequestPowerNotifications(queue, POWER_NOTIFY_ALL);
    // The name must match the end of the path given to CeRunAppAtEvent, which sets this event at
    // wake-up instead of starting a program. The event is auto-reset and stays set until a wait
    // takes it.
    wakeEvent = CreateEvent(nullptr, FALSE, FALSE, u"SYSWAKEUPEVENT");
    CeRunAppAtEvent(u"\\\\.\\Notifications\\NamedEvents\\SYSWAKEUPEVENT", NOTIFICATION_EVENT_WAKEUP);
    return RunWhiteScreen(got, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN});
  });
  WaitForWhiteScreen(device);
  const auto lit = [&] { return ScreenLit(device); };
  // Waits to an absolute device time, so time spent between the steps does not add up. ms must not
  // lie in the past: a negative difference would turn into a huge unsigned wait.
  const auto waitUntil = [&](int64_t ms) { input.Wait(static_cast<DWORD>(ms - device.NowMs())); };
  // What the program's queue got, in order.
  const auto notices = [&] {
    std::vector<DWORD> out;
    device.NewProcess(u"reader")->Run([&] {
      uint8_t buffer[216];
      DWORD read = 0, flags = 0;
      // With a time-out of 0 the read fails once the queue is empty, which ends the loop. Each
      // call thus empties the queue, and the next one returns only what came since.
      while (ReadMsgQueue(queue, buffer, sizeof buffer, &read, 0, &flags)) {
        POWER_BROADCAST_HEADER header{};
        // The buffer is plain bytes, so the header is copied out rather than read through a cast
        // pointer.
        std::memcpy(&header, buffer, sizeof header);
        // A transition is told by the state in its flags, any other notice by its message, so one
        // list can hold both: waking gives PBT_RESUME, then POWER_STATE_ON.
        out.push_back(header.Message == PBT_TRANSITION ? header.Flags : header.Message);
      }
    });
    return out;
  };

  waitUntil(119000);  // 30 + 30 + 60 s from boot, less one
  EXPECT_TRUE(lit());
  EXPECT_FALSE(sim::GetActivityState(device).suspended);
  waitUntil(121000);
  if (!c.sleeps) {
    // More than three times the 120 s that send the device to sleep on battery.
    waitUntil(400000);
    EXPECT_TRUE(lit());
    EXPECT_TRUE(sim::PowerEvents(device).empty());
    sim::PostToTopLevelWindows(device, WM_QUIT, 0, 0);
    app->WaitForExit();
    return;
  }
  EXPECT_FALSE(lit());
  EXPECT_TRUE(sim::GetActivityState(device).suspended);
  ASSERT_EQ(sim::PowerEvents(device).size(), 1u);
  // The stages add up exactly, 30000 + 30000 + 60000, with nothing lost between them.
  EXPECT_EQ(sim::PowerEvents(device)[0].deviceMs, 120000);
  EXPECT_EQ(notices(), (std::vector<DWORD>{POWER_STATE_SUSPEND}));

  switch (c.waker) {
    case Waker::Tap:
      EXPECT_EQ(input.Tap(POINT{100, 100}), HWND{});
      break;
    case Waker::Key:
      input.PressKey('K');
      break;
    case Waker::PowerButton:
      sim::PressPowerButton(device);
      break;
  }
  ASSERT_TRUE(input.WaitIdle());
  EXPECT_TRUE(lit());
  EXPECT_FALSE(sim::GetActivityState(device).suspended);
  EXPECT_TRUE(got.Of(WM_LBUTTONDOWN).empty());  // the waking input goes no further
  EXPECT_TRUE(got.Of(WM_LBUTTONUP).empty());
  EXPECT_TRUE(got.Of(WM_KEYDOWN).empty());
  EXPECT_EQ(notices(), (std::vector<DWORD>{PBT_RESUME, POWER_STATE_ON}));
  // A wait of 0 only looks whether the event is already set, so the wake-up must have set it by
  // now.
  device.NewProcess(u"woken")->Run([&] { EXPECT_EQ(WaitForSingleObject(wakeEvent, 0), WAIT_OBJECT_0); });
  ASSERT_EQ(sim::PowerEvents(device).size(), 2u);
  EXPECT_EQ(sim::PowerEvents(device)[1].kind, sim::PowerEventKind::Wake);

  // Awake, input reaches the program; the next sleep counts from the last input.
  EXPECT_NE(input.Tap(POINT{100, 100}), HWND{});
  ASSERT_TRUE(input.WaitIdle());
  EXPECT_EQ(got.Of(WM_LBUTTONDOWN).size(), 1u);
  // Read after the queue has drained, so it may lie a little after the tap. The check at 118 s
  // therefore leaves 2 s of room before the sleep is due at 120 s.
  const int64_t lastInput = device.NowMs();
  waitUntil(lastInput + 118000);
  EXPECT_TRUE(lit());
  waitUntil(lastInput + 121000);
  EXPECT_FALSE(lit());
  // The power button wakes it and sends it to sleep again at once.
  sim::PressPowerButton(device);
  // Checked without WaitIdle: the button has taken effect by the time the call returns.
  EXPECT_TRUE(lit());
  sim::PressPowerButton(device);
  EXPECT_FALSE(lit());
  EXPECT_TRUE(sim::GetActivityState(device).suspended);
  sim::PressPowerButton(device);
  EXPECT_TRUE(lit());
  sim::PostToTopLevelWindows(device, WM_QUIT, 0, 0);
  app->WaitForExit();
}

// The three battery cases differ only in what wakes the device; the last one shows that ACSuspend
// 0 keeps it awake although the two idle stages still have times.
INSTANTIATE_TEST_SUITE_P(Cases, SuspendTimeOutTest,
                         ::testing::Values(SleepCase{"OnBatteryATapWakesIt", false, Waker::Tap, true},
                                           SleepCase{"OnBatteryAKeyWakesIt", false, Waker::Key, true},
                                           SleepCase{"OnBatteryThePowerButtonWakesIt", false, Waker::PowerButton, true},
                                           SleepCase{"OnExternalPowerWithoutSuspend", true, Waker::Tap, false}),
                         [](const ::testing::TestParamInfo<SleepCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ce
