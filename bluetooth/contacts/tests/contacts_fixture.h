// A device with the default image and the contacts program, beside windows that stand for its
// partners: the phone program "Bluetooth Menu", the SMS writer and another program that loads
// the contacts library (it seeds contacts and counts the reloads that saves cause).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/lumapi_module.h"
#include "app_shell/lumguilib/lumgui_module.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "bluetooth/contacts/contacts.h"
#include "bluetooth/contacts/contacts_list_dlg.h"
#include "bluetooth/namebook/contacts_protocol.h"
#include "bluetooth/namebook/namebook_exports.h"
#include "bluetooth/namebook/namebook_module.h"
#include "ce/kernel.h"
#include "ce/loader.h"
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

namespace contacts_test {

struct Message {
  ce::UINT msg;
  ce::WPARAM w;
  ce::LPARAM l;
};

// A window with a title in a process of its own that records the messages of the WM_AP
// ranges; with `loadsContacts`, the process loads the contacts library and gets its reloads.
class Partner {
 public:
  Partner(ce::sim::Device& device, std::u16string title, bool loadsContacts, int width = 10, int height = 10)
      : title_(std::move(title)) {
    process_ = device.NewProcess(u"partner");
    ce::sim::SetProgramPath(*process_, u"\\ShellDisk\\Shell\\Partner.exe");
    ce::HANDLE ready{};
    process_->Run([&] { ready = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr); });
    process_->StartThread([this, ready, loadsContacts, width, height] {
      ce::WNDCLASS wc{};
      wc.lpfnWndProc = &Partner::Proc;
      wc.lpszClassName = u"ContactsTestPartner";
      ce::RegisterClass(&wc);
      hwnd_ = ce::CreateWindow(u"ContactsTestPartner", title_.c_str(), ce::WS_VISIBLE, 0, 0, width, height, ce::HWND{},
                               ce::HMENU{}, ce::HINSTANCE{}, nullptr);
      ce::SetWindowLong(hwnd_, ce::GWL_USERDATA, static_cast<ce::LONG_PTR>(reinterpret_cast<intptr_t>(this)));
      if (loadsContacts) {
        ce::LoadLibrary(u"Namebook.dll");
        LumPimSetCuurentAppHandle(hwnd_);
      }
      ce::SetEvent(ready);
      ce::MSG m;
      while (ce::GetMessage(&m, ce::HWND{}, 0, 0) > 0) ce::DispatchMessage(&m);
      return ce::DWORD{0};
    });
    process_->Run([&] {
      device.ReleaseClock();
      ce::WaitForSingleObject(ready, 5000);
      device.HoldClock();
    });
    device_ = &device;
  }
  // Runs fn in the partner's process with the clock free to move.
  void Run(const std::function<void()>& fn) {
    process_->Run([&] {
      device_->ReleaseClock();
      fn();
      device_->HoldClock();
    });
  }
  // Terminate only asks the thread to end; it may still be in Proc with this object.
  ~Partner() {
    process_->Terminate(0);
    process_->WaitForExit();
  }
  std::vector<Message> Messages(ce::UINT msg) {
    std::lock_guard lock(mu_);
    std::vector<Message> out;
    for (const Message& m : messages_)
      if (m.msg == msg) out.push_back(m);
    return out;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    messages_.clear();
  }
  ce::HWND Window() const { return hwnd_; }
  ce::sim::Process& Process() { return *process_; }

 private:
  static ce::LRESULT Proc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM w, ce::LPARAM l) {
    if (msg >= 0x8000) {
      auto* self = reinterpret_cast<Partner*>(static_cast<intptr_t>(ce::GetWindowLong(hwnd, ce::GWL_USERDATA)));
      if (self != nullptr) {
        std::lock_guard lock(self->mu_);
        self->messages_.push_back({msg, w, l});
      }
      return 0;
    }
    return ce::DefWindowProc(hwnd, msg, w, l);
  }
  std::u16string title_;
  ce::sim::Device* device_ = nullptr;
  std::shared_ptr<ce::sim::Process> process_;
  ce::HWND hwnd_{};
  std::mutex mu_;
  std::vector<Message> messages_;
};

inline ce::sim::DeviceOptions ImageOptions(const ce::test::TempDir& dir) {
  ce::sim::DeviceOptions o = ce::test::Options(dir);
  const std::string error = devsim::InstallImage("configured", o.root);
  EXPECT_EQ(error, "");
  o.registry_seed = devsim::InstalledRegistrySeed(o.root);
  return o;
}

// A contact's first name, last name and mobile phone.
struct Person {
  std::u16string first, last, mobile;
};

inline PimContactFields FieldsOf(const Person& p) {
  PimContactFields f{};
  std::copy(p.first.begin(), p.first.end(), f.text[kPimFirstName]);
  std::copy(p.last.begin(), p.last.end(), f.text[kPimLastName]);
  std::copy(p.mobile.begin(), p.mobile.end(), f.text[kPimMobilePhone]);
  return f;
}

// Screen points of the list page's controls.
inline ce::POINT RowPoint(int row) { return {150, 44 + 36 * row + 18}; }
inline constexpr ce::POINT kTapSet{430, 117};
inline constexpr ce::POINT kTapReturn{30, 20};
inline constexpr ce::POINT kTapCallOut{430, 175};
inline constexpr ce::POINT kTapSync{355, 250};
inline constexpr ce::POINT kTapDelete{270, 250};
inline constexpr ce::POINT kTapExport{438, 225};
inline constexpr ce::POINT kTapSelectAll{60, 250};

class ContactsDevice {
 public:
  explicit ContactsDevice(const ce::test::TempDir& dir) : device_(ImageOptions(dir)) {
    ce::sim::DrawingOptions options;
    options.test_font_only = true;
    ce::sim::SetDrawingOptions(device_, options);
    LumApi_Install(device_);
    LumGuiLib_Install(device_, u"\\ShellDisk\\Shell\\LumGuiLib.dll");
    Namebook_Install(device_);
    Contacts_Install(device_);
    tester_ = device_.NewProcess(u"tester");
    input_ = std::make_unique<ce::sim::DeviceInput>(device_);
    // Device time moves only inside the test's own waits.
    device_.HoldClock();
  }
  ~ContactsDevice() {
    device_.ReleaseClock();
    if (auto p = device_.FindProcess(u"Contacts.exe")) p->Terminate(0);
  }
  // Runs fn on a guest thread of the test with the clock free to move.
  void Timed(const std::function<void()>& fn) {
    tester_->Run([&] {
      device_.ReleaseClock();
      fn();
      device_.HoldClock();
    });
  }

  ce::sim::Device& Device() { return device_; }
  ce::sim::Process& Tester() { return *tester_; }

  void Start() {
    Timed([] {
      ce::PROCESS_INFORMATION info{};
      ASSERT_TRUE(ce::CreateProcess(u"\\ShellDisk\\Shell\\Contacts.exe", nullptr, nullptr, nullptr, ce::FALSE, 0,
                                    nullptr, nullptr, nullptr, &info));
      ce::CloseHandle(info.hProcess);
      ce::CloseHandle(info.hThread);
      for (int i = 0; i < 100 && !ce::FindWindow(nullptr, shell::kTitleContacts); ++i) ce::Sleep(50);
      ce::Sleep(300);  // the first drawing
    });
    window_ = Find(shell::kTitleContacts);
    ASSERT_TRUE(window_);
  }
  ce::HWND Window() const { return window_; }
  ce::HWND Find(const char16_t* title) {
    ce::HWND h{};
    Timed([&] { h = ce::FindWindow(nullptr, title); });
    return h;
  }
  ce::RECT Rect(const char16_t* title) {
    ce::RECT r{};
    Timed([&] {
      const ce::HWND h = ce::FindWindow(nullptr, title);
      if (h) ce::GetWindowRect(h, &r);
    });
    return r;
  }
  // Sends a message to the contact list from the tester's process.
  void Send(ce::UINT msg, ce::WPARAM w = 0, ce::LPARAM l = 0) {
    const ce::HWND h = window_;
    Timed([&] { ce::SendMessage(h, msg, w, l); });
  }
  void Post(ce::UINT msg, ce::WPARAM w = 0, ce::LPARAM l = 0) {
    const ce::HWND h = window_;
    Timed([&] { ce::PostMessage(h, msg, w, l); });
  }
  void Wait(ce::DWORD ms) {
    Timed([ms] { ce::Sleep(ms); });
  }
  bool WaitFor(const std::function<bool()>& done, int ms) {
    for (int waited = 0; waited <= ms; waited += 100) {
      if (done()) return true;
      Wait(100);
    }
    return false;
  }
  void Tap(ce::POINT p) {
    Timed([&] {
      input_->Tap(p);
      ce::Sleep(30);
    });
  }
  void Press(ce::POINT p) {
    Timed([&] { input_->StylusDown(p); });
  }
  void Release(ce::POINT p) {
    Timed([&] { input_->StylusUp(p); });
  }
  // Runs fn in the contacts program's process with its list page.
  void InContacts(const std::function<void(contacts::CContactsListDlg&)>& fn) {
    auto p = device_.FindProcess(u"Contacts.exe");
    ASSERT_TRUE(p);
    const ce::HWND h = window_;
    p->Run([&] {
      device_.ReleaseClock();
      auto* page = dynamic_cast<contacts::CContactsListDlg*>(mfc::CWnd::FromHandlePermanent(h));
      if (page != nullptr) fn(*page);
      device_.HoldClock();
      ASSERT_NE(page, nullptr);
    });
  }
  // The screen in `area` as it stands, then as the contact list paints it afresh: a control
  // whose look does not follow its state shows as a difference.
  // `title` names another window of the program to paint afresh.
  std::pair<ce::sim::Image, ce::sim::Image> ShownAndRepainted(const ce::RECT& area, const char16_t* title = nullptr) {
    const ce::sim::Image shown = ce::sim::CaptureScreen(device_, &area);
    const ce::HWND h = title != nullptr ? Find(title) : window_;
    Timed([&] {
      ce::InvalidateRect(h, nullptr, ce::TRUE);
      ce::UpdateWindow(h);
      ce::Sleep(50);
    });
    return {shown, ce::sim::CaptureScreen(device_, &area)};
  }
  int Count() {
    int n = -1;
    InContacts([&](contacts::CContactsListDlg&) { n = LumPimGetItemCount(); });
    return n;
  }
  bool Visible(contacts::CContactsListDlg::Id id) {
    bool v = false;
    InContacts([&](contacts::CContactsListDlg& page) { v = page.Button(id).GetState(LUMCTL_VISIBLE); });
    return v;
  }
  bool Enabled(contacts::CContactsListDlg::Id id) {
    bool v = false;
    InContacts([&](contacts::CContactsListDlg& page) { v = !page.Button(id).GetState(LUMCTL_DISABLED); });
    return v;
  }
  // Answers the open confirm box: true Yes (or OK), false No.
  bool Answer(bool yes) {
    if (!WaitFor([&] { return static_cast<bool>(Find(u"WynConfirmBox")); }, 5000)) return false;
    const ce::HWND box = Find(u"WynConfirmBox");
    Timed([&] { ce::PostMessage(box, 1163, yes ? 2 : 1, 5); });
    return WaitFor([&] { return !Find(u"WynConfirmBox"); }, 3000);
  }
  void SetFlag(const char16_t* name, ce::DWORD value) {
    Timed([&] { LumRegistrySetFlag(name, value); });
  }
  void SetText(const char16_t* key, const char16_t* name, const std::u16string& text) {
    Timed([&] { SetStrToHKLM(text.c_str(), key, name, static_cast<ce::DWORD>(text.size() * 2 + 2)); });
  }
  std::u16string Text(const char16_t* name) {
    char16_t buffer[64] = {};
    Timed([&] { GetStrFromHKLM(buffer, u"Platform", name, sizeof buffer - 2); });
    return buffer;
  }
  std::vector<uint8_t> SelectedItems() {
    std::vector<uint8_t> bytes(64);
    ce::DWORD size = static_cast<ce::DWORD>(bytes.size());
    Timed([&] {
      ce::HKEY key;
      ASSERT_EQ(ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, 0, &key), ce::ERROR_SUCCESS);
      if (ce::RegQueryValueEx(key, kValueContactsSelectedItems, nullptr, nullptr, bytes.data(), &size) !=
          ce::ERROR_SUCCESS)
        size = 0;
      ce::RegCloseKey(key);
    });
    bytes.resize(size);
    return bytes;
  }

 private:
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> tester_;
  std::unique_ptr<ce::sim::DeviceInput> input_;
  ce::HWND window_{};
};

// Adds the people through the partner's own library, saves, and so reaches every process.
inline void Seed(Partner& partner, const std::vector<Person>& people) {
  partner.Run([&] {
    for (const Person& p : people) {
      const PimContactFields f = FieldsOf(p);
      LumPimAddContact(&f);
    }
    LumPimSaveDatabase();
  });
}

// "Contacts.db" read by the test's own reader: records F0 A0, fields (tag A000 + index, byte
// length, UTF-16LE text), F1 A0; all 16-bit little-endian.
inline std::vector<std::vector<std::u16string>> ReadContactsFile(const std::filesystem::path& path) {
  std::vector<std::vector<std::u16string>> records;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return records;
  std::vector<uint8_t> b;
  for (int c; (c = std::fgetc(f)) != EOF;) b.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  size_t at = 0;
  auto u16 = [&](uint16_t* v) {
    if (at + 2 > b.size()) return false;
    *v = static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
    at += 2;
    return true;
  };
  uint16_t word = 0;
  while (u16(&word)) {
    EXPECT_EQ(word, 0xA0F0) << "record start at " << at - 2;
    if (word != 0xA0F0) break;
    std::vector<std::u16string> fields(kPimFieldCount);
    while (u16(&word) && word != 0xA0F1) {
      uint16_t length = 0;
      if (!u16(&length) || word < 0xA000 || word >= 0xA000 + kPimFieldCount) {
        ADD_FAILURE() << "bad field at " << at;
        return records;
      }
      std::u16string text;
      for (int i = 0; i < length / 2; ++i) {
        uint16_t c = 0;
        u16(&c);
        text.push_back(static_cast<char16_t>(c));
      }
      fields[word - 0xA000] = text;
    }
    records.push_back(fields);
  }
  return records;
}

}  // namespace contacts_test
