// A device with the default image, the phone program on a fake link, and windows titled as
// its partners ("Warden", "Bluetooth Callbar", "Contacts") that record what reaches them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "app_shell/lumapilib/lumapi_module.h"
#include "app_shell/lumguilib/lumgui_module.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "bluetooth/phonedeck/bt_connect_dlg.h"
#include "bluetooth/phonedeck/bt_dial_dlg.h"
#include "bluetooth/phonedeck/bt_dun_dial_up_dlg.h"
#include "bluetooth/phonedeck/bt_incoming_call_dlg.h"
#include "bluetooth/phonedeck/bt_menu_dlg.h"
#include "bluetooth/phonedeck/bt_setting_dlg.h"
#include "bluetooth/phonedeck/phonedeck.h"
#include "bluetooth/phonedeck/tests/fake_link.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/registry.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "mfc/cwnd.h"
#include "platform/tests/test_device.h"
#include "tools/devsim/device_image.h"

namespace phonedeck_test {

// Runs the phone program on a simulated device and gives tests the means to start it, tap it, send
// it messages and look inside it. The constructor installs the image, the libraries and the
// program, whose link shares state_ with the test; StartPhone then launches it and must come
// before anything that uses its main window. Calls that need a guest thread run in a separate
// tester process or in the phone itself. A recorder stands in for a partner window and keeps the
// messages sent to its title.
struct Message {
  ce::UINT msg;
  ce::WPARAM w;
  ce::LPARAM l;
  friend bool operator==(const Message&, const Message&) = default;
};

// A window with a title that records every message of the WM_AP ranges.
class Recorder {
 public:
  Recorder(ce::sim::Device& device, std::u16string title) : title_(std::move(title)) {
    process_ = device.NewProcess(u"recorder");
    ce::HANDLE ready{};
    // A manual-reset event: it stays signalled once the window exists, even if the constructor
    // starts waiting later.
    process_->Run([&] { ready = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr); });
    // The window is created on the thread that runs its message loop, because a window's messages
    // go to the thread that created it.
    process_->StartThread([this, ready] {
      ce::WNDCLASS wc{};
      wc.lpfnWndProc = &Recorder::Proc;
      wc.lpszClassName = u"PhoneTestRecorder";
      ce::RegisterClass(&wc);
      hwnd_ = ce::CreateWindow(u"PhoneTestRecorder", title_.c_str(), 0, 0, 0, 10, 10, ce::HWND{}, ce::HMENU{},
                               ce::HINSTANCE{}, nullptr);
      // Only now can Proc find this object; messages that arrive during the creation meet a null
      // pointer there and are not recorded.
      ce::SetWindowLong(hwnd_, ce::GWL_USERDATA, static_cast<ce::LONG_PTR>(reinterpret_cast<intptr_t>(this)));
      // Comes after hwnd_ and the user data are set, so a constructor released by this event
      // leaves a recorder that is ready for use.
      ce::SetEvent(ready);
      ce::MSG m;
      while (ce::GetMessage(&m, ce::HWND{}, 0, 0) > 0) ce::DispatchMessage(&m);
      return ce::DWORD{0};
    });
    process_->Run([&] { ce::WaitForSingleObject(ready, 5000); });
  }
  // Terminate only asks the thread to end; it may still be in Proc with this object.
  ~Recorder() {
    process_->Terminate(0);
    process_->WaitForExit();
  }
  // Returns a copy in order of arrival, taken under the lock, since the window's thread may add
  // messages meanwhile.
  std::vector<Message> Messages(ce::UINT msg) {
    std::lock_guard lock(mu_);
    std::vector<Message> out;
    for (const Message& m : messages_)
      if (m.msg == msg) out.push_back(m);
    return out;
  }
  // Takes no lock of its own: Messages locks and hands back a copy, and locking the mutex here as
  // well would block on itself.
  std::vector<ce::WPARAM> WParams(ce::UINT msg) {
    std::vector<ce::WPARAM> out;
    for (const Message& m : Messages(msg)) out.push_back(m.w);
    return out;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    messages_.clear();
  }
  ce::HWND Window() const { return hwnd_; }

 private:
  static ce::LRESULT Proc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM w, ce::LPARAM l) {
    // 0x8000 is WM_APP, the start of the messages programs define for themselves. They are
    // answered with 0, while lower ones get the default handling.
    if (msg >= 0x8000) {
      auto* self = reinterpret_cast<Recorder*>(static_cast<intptr_t>(ce::GetWindowLong(hwnd, ce::GWL_USERDATA)));
      if (self != nullptr) {
        std::lock_guard lock(self->mu_);
        self->messages_.push_back({msg, w, l});
      }
      return 0;
    }
    return ce::DefWindowProc(hwnd, msg, w, l);
  }
  std::u16string title_;
  std::shared_ptr<ce::sim::Process> process_;
  ce::HWND hwnd_{};
  std::mutex mu_;
  std::vector<Message> messages_;
};

// The image has to be installed first, as the registry seed is read from the installed files. An
// error is reported as a test failure, but the options are returned all the same.
inline ce::sim::DeviceOptions ImageOptions(const ce::test::TempDir& dir) {
  ce::sim::DeviceOptions o = ce::test::Options(dir);
  const std::string error = devsim::InstallImage("configured", o.root);
  EXPECT_EQ(error, "");
  o.registry_seed = devsim::InstalledRegistrySeed(o.root);
  return o;
}

class PhoneFixture : public ::testing::Test {
 protected:
  PhoneFixture() : device_(ImageOptions(dir_)) {
    ce::sim::DrawingOptions options;
    options.test_font_only = true;
    ce::sim::SetDrawingOptions(device_, options);
    LumApi_Install(device_);
    LumGuiLib_Install(device_, u"\\ShellDisk\\Shell\\LumGuiLib.dll");
    // Defaults for all tests: power on and one paired phone. A test changes them before StartPhone
    // if the program is to find something else at its start.
    state_->settings.power = 1;
    state_->trusted = {MakePhone("001122334455", "Anna")};
    // The factory captures this copy of the shared pointer, so the state lives as long as the
    // program may still create a link, and test and link see the same object.
    auto state = state_;
    Phonedeck_Install(device_, u"\\ShellDisk\\Shell\\Phonedeck.exe",
                      [state] { return std::make_unique<FakeLink>(state); });
    tester_ = device_.NewProcess(u"tester");
    input_ = std::make_unique<ce::sim::DeviceInput>(device_);
    // Device time moves only inside the test's own waits.
    device_.HoldClock();
  }
  ~PhoneFixture() override {
    // The clock runs again before the phone is ended, so its threads are not left waiting on a
    // held clock.
    device_.ReleaseClock();
    if (auto p = Phone()) p->Terminate(0);
  }
  // Runs fn on a guest thread of the test with the clock free to move.
  // The hold is released from inside the guest thread, which holds the clock while it runs.
  void Timed(const std::function<void()>& fn) {
    tester_->Run([&] {
      device_.ReleaseClock();
      fn();
      device_.HoldClock();
    });
  }

  void StartPhone() {
    Timed([] {
      ce::PROCESS_INFORMATION info{};
      ASSERT_TRUE(ce::CreateProcess(u"\\ShellDisk\\Shell\\Phonedeck.exe", nullptr, nullptr, nullptr, ce::FALSE, 0,
                                    nullptr, nullptr, nullptr, &info));
      ce::CloseHandle(info.hProcess);
      ce::CloseHandle(info.hThread);
      // Looks for the main window every 50 ms, up to 100 times, which allows 5000 ms of device
      // time. The check after Find reports a window that never came.
      for (int i = 0; i < 100 && !ce::FindWindow(nullptr, shell::kTitlePhone); ++i) ce::Sleep(50);
    });
    menuWnd_ = Find(shell::kTitlePhone);
    ASSERT_TRUE(menuWnd_);
    Wait(600);  // the mini pad's look-up
  }
  std::shared_ptr<ce::sim::Process> Phone() { return device_.FindProcess(u"Phonedeck.exe"); }
  ce::HWND Find(const char16_t* title) {
    ce::HWND h{};
    tester_->Run([&] { h = ce::FindWindow(nullptr, title); });
    return h;
  }
  bool Visible(const char16_t* title) {
    bool v = false;
    tester_->Run([&] {
      const ce::HWND h = ce::FindWindow(nullptr, title);
      if (!h || !ce::IsWindowVisible(h)) return;
      ce::RECT r{};
      ce::GetWindowRect(h, &r);
      // A window of no width counts as not visible, even if its visible flag is set.
      v = r.right > r.left;
    });
    return v;
  }
  // Only queues the message for the main window; the program handles it during a later Wait or
  // Tap.
  void Post(ce::UINT msg, ce::WPARAM w = 0, ce::LPARAM l = 0) {
    const ce::HWND h = menuWnd_;
    tester_->Run([&] { ce::PostMessage(h, msg, w, l); });
  }
  void Wait(ce::DWORD ms) {
    Timed([ms] { ce::Sleep(ms); });
  }
  // Runs fn in the phone's process with its main window object.
  void InPhone(const std::function<void(phonedeck::CBtMenuDlg&)>& fn) {
    auto p = Phone();
    ASSERT_TRUE(p);
    const ce::HWND h = menuWnd_;
    p->Run([&] {
      device_.ReleaseClock();
      // The lookup runs in the phone's process, where the window object lives. The cast gives null
      // if the handle has no object or one of another class.
      auto* menu = dynamic_cast<phonedeck::CBtMenuDlg*>(mfc::CWnd::FromHandlePermanent(h));
      if (menu != nullptr) fn(*menu);
      device_.HoldClock();
      // Comes last because a failed ASSERT returns at once, and the clock must be held again by
      // then.
      ASSERT_NE(menu, nullptr);
    });
  }
  // A tap of 50 ms, then 30 ms for the program to handle it.
  // The screen in `area` as it stands, then after the window `title` paints itself afresh: a
  // control whose look does not follow its state shows as a difference.
  bool ShownAsRepainted(const ce::RECT& area, const char16_t* title) {
    const ce::sim::Image shown = ce::sim::CaptureScreen(device_, &area);
    const ce::HWND h = Find(title);
    Timed([&] {
      // Invalidates the whole window with its background, and UpdateWindow paints without waiting
      // for the queue, so the second capture shows a full repaint.
      ce::InvalidateRect(h, nullptr, ce::TRUE);
      ce::UpdateWindow(h);
      ce::Sleep(50);
    });
    return ce::sim::CaptureScreen(device_, &area).argb == shown.argb;
  }
  void Tap(ce::POINT p) {
    Timed([&] {
      input_->Tap(p);
      ce::Sleep(30);
    });
  }
  void BtEvent(int code, intptr_t value) { Post(WM_AP_BT_EVENT, static_cast<ce::WPARAM>(code), value); }
  // The state is written before the event is posted, so a program that asks the link while
  // handling the event already gets the new value.
  void SetState(int hfp) {
    state_->hfp = hfp;
    BtEvent(BT_EVT_HFP_STATE, hfp);
    Wait(100);
  }
  // Gives 0 both for a stored 0 and for a missing key or value.
  ce::DWORD Flag(const char16_t* name) {
    ce::DWORD v = 0;
    tester_->Run([&] {
      ce::HKEY key;
      if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, 0, &key) != ce::ERROR_SUCCESS) return;
      ce::DWORD size = sizeof v;
      ce::RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<ce::BYTE*>(&v), &size);
      ce::RegCloseKey(key);
    });
    return v;
  }
  void SetPhoneMute(ce::DWORD v) {
    tester_->Run([&] {
      ce::HKEY key;
      ce::DWORD d = 0;
      // Creates the key if it is missing, so the value can be set before any program has stored
      // one.
      ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, 0, nullptr, &key, &d);
      ce::RegSetValueEx(key, u"PhoneMute", 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&v), sizeof v);
      ce::RegCloseKey(key);
    });
  }

  // Declared before device_, whose options are built from it; members are destroyed in reverse, so
  // the directory outlives the device.
  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<FakeState> state_ = std::make_shared<FakeState>();
  std::shared_ptr<ce::sim::Process> tester_;
  std::unique_ptr<ce::sim::DeviceInput> input_;
  ce::HWND menuWnd_{};
};

}  // namespace phonedeck_test
