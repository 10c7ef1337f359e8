// A simulated device with the simulated Bluetooth module on "COM2:" and a phone-program
// process whose window receives the library's events.
#pragma once

#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bluetooth/pairlink/bt_setting_data.h"
#include "bluetooth/pairlink/bt_types.h"
#include "bluetooth/pairlink/phonebook_sink.h"
#include "ce/kernel.h"
#include "ce/sim/audio.h"
#include "ce/sim/device.h"
#include "ce/windows.h"
#include "tools/btsim/bt_device.h"

namespace pairlink_test {

namespace fs = std::filesystem;

// The process id keeps test binaries that run side by side apart, the counter keeps calls within
// one binary apart. Anything left under the same name is removed; the folder itself is not created
// here.
inline fs::path FreshRoot(const std::string& name) {
  static std::atomic<int> counter{0};  // test-only: unique folders within one test binary
  fs::path root = fs::temp_directory_path() /
                  ("pairlink_" + name + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  fs::remove_all(root);
  return root;
}

// Events posted to the window, in order.
struct EventWindow {
  ce::HWND hwnd{};
  std::vector<std::pair<int, intptr_t>> events;

  void Create() {
    ce::WNDCLASS wc{};
    wc.lpfnWndProc = ce::DefWindowProc;
    wc.lpszClassName = u"BtTestTarget";
    ce::RegisterClass(&wc);
    hwnd = ce::CreateWindow(u"BtTestTarget", u"Bluetooth test", 0, 0, 0, 10, 10, ce::HWND{}, ce::HMENU{},
                            ce::HINSTANCE{}, nullptr);
  }
  // Empties the calling thread's message queue, so it has to run on the thread that created the
  // window. Messages other than WM_AP_BT_EVENT are taken off and dropped, not dispatched.
  void Pump() {
    ce::MSG msg{};
    while (ce::PeekMessage(&msg, ce::HWND{}, 0, 0, ce::PM_REMOVE))
      if (msg.message == WM_AP_BT_EVENT) events.emplace_back(static_cast<int>(msg.wParam), msg.lParam);
  }
  // Looks through every event gathered since the list was last cleared, so an old event satisfies
  // it too. Clear `events` first to wait for a new one.
  bool Has(int code, intptr_t value) {
    Pump();
    for (auto& e : events)
      if (e.first == code && e.second == value) return true;
    return false;
  }
  std::vector<intptr_t> Values(int code) {
    Pump();
    std::vector<intptr_t> v;
    for (auto& e : events)
      if (e.first == code) v.push_back(e.second);
    return v;
  }
  // Polls every 50 ms of device time; false when the time runs out.
  bool WaitFor(const std::function<bool()>& done, ce::DWORD ms) {
    // The condition is tested before the time, so 0 ms still gives one test, and 100 ms gives
    // tests at 0, 50 and 100.
    for (ce::DWORD waited = 0;; waited += 50) {
      Pump();
      if (done()) return true;
      if (waited >= ms) return false;
      ce::Sleep(50);
    }
  }
};

// Records the downloaded contacts.
// Records the downloaded contacts (filled on the receive thread, read by the test).
struct RecordingSink : pairlink::PhonebookSink {
  bool AddContact(const std::u16string& name, const std::u16string& number) override {
    std::lock_guard<std::mutex> lock(mu);
    contacts.emplace_back(name, number);
    return true;
  }
  void DeleteAll() override {
    std::lock_guard<std::mutex> lock(mu);
    contacts.clear();
  }
  bool SaveDatabase() override {
    std::lock_guard<std::mutex> lock(mu);
    ++saves;
    return true;
  }
  // Clears like DeleteAll but is counted, which lets a test tell the two apart.
  void DiscardDownload() override {
    std::lock_guard<std::mutex> lock(mu);
    contacts.clear();
    ++discards;
  }
  int Discards() {
    std::lock_guard<std::mutex> lock(mu);
    return discards;
  }
  // Returns a copy made under the lock, so the test can walk through it while the receive thread
  // goes on adding contacts.
  std::vector<std::pair<std::u16string, std::u16string>> Contacts() {
    std::lock_guard<std::mutex> lock(mu);
    return contacts;
  }
  int Saves() {
    std::lock_guard<std::mutex> lock(mu);
    return saves;
  }
  std::mutex mu;
  std::vector<std::pair<std::u16string, std::u16string>> contacts;
  int saves = 0;
  int discards = 0;
};

// Owns the host folder, the device, the module and the phone process. The module's log and the
// device's files stay readable after Run returns, until this object is destroyed.
struct BtDevice {
  fs::path root;
  std::unique_ptr<ce::sim::Device> device;
  std::shared_ptr<btsim::BtSim> sim;
  std::shared_ptr<ce::sim::Process> phone;

  // powerSetting: the stored Bluetooth power setting (1 = on).
  explicit BtDevice(const std::string& name, const std::string& scenario = btsim::BuiltInScenarioText(),
                    const std::string& faults = "", int powerSetting = 1, bool withModule = true) {
    root = FreshRoot(name);
    ce::sim::DeviceOptions o;
    o.root = root;
    // Timeouts in the tests are measured on the virtual clock, in device time.
    o.clock = ce::sim::ClockMode::Virtual;
    device = std::make_unique<ce::sim::Device>(o);
    const fs::path fsRoot = device->FileSystemRoot();
    // The folders must exist before the first WriteHostFile, because opening an output stream
    // creates no directories.
    fs::create_directories(fsRoot / "ShellDisk" / "Shell" / "BtData");
    fs::create_directories(fsRoot / "MyFlashDisk");
    // A negative value writes no settings file, so the library starts from its defaults.
    if (powerSetting >= 0) {
      _BT_SETTING_DATA_ s;
      s.power = static_cast<uint8_t>(powerSetting);
      const auto bytes = pairlink::EncodeSettings(s);
      WriteHostFile("ShellDisk/Shell/BtData/BTSettings.dat", std::string(bytes.begin(), bytes.end()));
    }
    // A tenth of a second of silence: 800 samples at 8000 per second, each at 128, the middle of
    // the 8-bit range.
    ce::sim::PcmSound tone{8000, 1, 8, std::vector<uint8_t>(800, 128)};
    const auto wav = ce::sim::WritePcmWav(tone);
    for (const char* f : {"btdisconnection.wav", "beconnection.wav", "dundialupfail.wav", "dundialupok.wav"})
      WriteHostFile(std::string("ShellDisk/Shell/") + f, std::string(wav.begin(), wav.end()));
    // Without a module `sim` stays null, and CommandIndex must not be called.
    if (withModule) {
      std::string error;
      auto parsed = btsim::ParseScenario(scenario, &error);
      // A scenario or fault text that does not parse throws here, so a mistyped script cannot pass
      // as a quiet module.
      if (!parsed) throw std::runtime_error("scenario: " + error);
      sim = std::make_shared<btsim::BtSim>(std::move(*parsed));
      auto f = btsim::ParseFaults(faults, &error);
      if (!f) throw std::runtime_error("faults: " + error);
      sim->SetFaults(std::move(*f));
      btsim::AttachToDevice(*device, sim);
    }
    phone = device->NewProcess(u"Phonedeck");
  }
  // The process goes before the device it was made by, and the folder goes last. The error code
  // form of remove_all keeps a failed removal from throwing out of the destructor.
  ~BtDevice() {
    phone.reset();
    device.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Replaces the whole file; the path is relative to the device's file system root.
  void WriteHostFile(const std::string& rel, const std::string& bytes) {
    std::ofstream(device->FileSystemRoot() / rel, std::ios::binary) << bytes;
  }
  std::string ReadHostFile(const std::string& rel) {
    std::ifstream in(device->FileSystemRoot() / rel, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool HostFileExists(const std::string& rel) { return fs::exists(device->FileSystemRoot() / rel); }
  void Run(std::function<void()> fn) { phone->Run(std::move(fn)); }
  // Index of the first logged command equal to `text` at or after `from`; -1 when none.
  int CommandIndex(const std::string& text, int from = 0) const {
    const auto cmds = sim->Commands();
    // A start past the end gives -1. So does a negative one, since it becomes a huge size_t; the
    // result of a failed lookup can therefore be passed on as `from`.
    for (size_t i = static_cast<size_t>(from); i < cmds.size(); ++i)
      if (cmds[i] == text) return static_cast<int>(i);
    return -1;
  }
};

}  // namespace pairlink_test
