// A virtual-time device with "LumApi.dll" and "Airwave.dll" installed and a shell program's
// process ("Warden" in \ShellDisk\Shell) that loads LumApi by name and binds its exports.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app_shell/lumapilib/lumapi_module.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/registry.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "ce/windows.h"
#include "drivers/airwave/airwave_module.h"

namespace lumtest {

// The fixture builds a simulated device in a scratch folder, installs the two libraries and gives
// tests a shell process in which to call the exports. Guest code goes through InShell, and Bind
// turns an export name into a typed pointer there. Free helpers prepare and inspect the registry
// and files from guest threads. A WatcherWindow, made by Watch, collects window messages on its
// own thread; a test calls Sync before reading them with Of, so that messages still in the queue
// are not missed.
inline constexpr const char16_t* kProgramPath = u"\\ShellDisk\\Shell\\Warden.exe";
// Ends in a backslash, so a file name can be appended directly.
inline constexpr const char16_t* kShellFolder = u"\\ShellDisk\\Shell\\";

// Registry helpers for guest threads.
inline void SetDword(ce::HKEY root, const char16_t* path, const char16_t* name, uint32_t value) {
  ce::HKEY key;
  ce::DWORD disposition = 0;
  // Creates the key when it is missing. A failed ASSERT leaves this helper but not its caller,
  // which carries on with the failure recorded.
  ASSERT_EQ(ce::RegCreateKeyEx(root, path, 0, nullptr, 0, ce::KEY_ALL_ACCESS, nullptr, &key, &disposition), 0);
  ASSERT_EQ(ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), 4), 0);
  ce::RegCloseKey(key);
}

// The caller picks the type, so a test can store any bytes under any registry type.
inline void SetBytes(ce::HKEY root, const char16_t* path, const char16_t* name, ce::DWORD type,
                     const std::vector<uint8_t>& bytes) {
  ce::HKEY key;
  ce::DWORD disposition = 0;
  ASSERT_EQ(ce::RegCreateKeyEx(root, path, 0, nullptr, 0, ce::KEY_ALL_ACCESS, nullptr, &key, &disposition), 0);
  ASSERT_EQ(ce::RegSetValueEx(key, name, 0, type, bytes.data(), static_cast<ce::DWORD>(bytes.size())), 0);
  ce::RegCloseKey(key);
}

// The value's bytes, or nothing (with `found` false) when the key or value is missing.
inline std::vector<uint8_t> GetBytes(ce::HKEY root, const char16_t* path, const char16_t* name, bool* found = nullptr) {
  std::vector<uint8_t> out;
  if (found) *found = false;
  ce::HKEY key;
  // Opens without creating, so asking for a missing key does not bring it into being.
  if (ce::RegOpenKeyEx(root, path, 0, ce::KEY_ALL_ACCESS, &key) != 0) return out;
  ce::DWORD size = 0;
  // The first query, without a buffer, yields the size; the second fills the buffer. `found` tells
  // an existing empty value from a missing one, as both return no bytes.
  if (ce::RegQueryValueEx(key, name, nullptr, nullptr, nullptr, &size) == 0) {
    out.resize(size);
    ce::RegQueryValueEx(key, name, nullptr, nullptr, out.data(), &size);
    if (found) *found = true;
  }
  ce::RegCloseKey(key);
  return out;
}

// The result is 64 bits wide so that -1 for a missing value cannot be mistaken for a stored one:
// 0xFFFFFFFF comes back as 4294967295. A value of another length than four bytes also gives -1;
// its type is not looked at.
inline int64_t GetDword(ce::HKEY root, const char16_t* path, const char16_t* name) {
  bool found = false;
  std::vector<uint8_t> b = GetBytes(root, path, name, &found);
  if (!found || b.size() != 4) return -1;
  return static_cast<int64_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

inline void WriteDeviceFile(const std::u16string& path, const std::string& bytes) {
  // An existing file is replaced whole, so tests can write the same path again with shorter
  // contents.
  ce::HANDLE f = ce::CreateFile(path.c_str(), ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, ce::INVALID_HANDLE_VALUE);
  ce::DWORD written = 0;
  ASSERT_TRUE(ce::WriteFile(f, bytes.data(), static_cast<ce::DWORD>(bytes.size()), &written, nullptr));
  ce::CloseHandle(f);
}

// A hidden top-level window on a thread of its own that records the messages it gets.
class WatcherWindow {
 public:
  struct Got {
    ce::UINT msg;
    ce::WPARAM wParam;
    ce::LPARAM lParam;
  };

  WatcherWindow(ce::sim::Process& process, std::u16string title) : title_(std::move(title)) {
    const std::u16string ready = u"ready_" + title_;
    ce::HANDLE readyEvent{};
    // This handle keeps the named event alive until the constructor has finished waiting.
    // Otherwise the loop could set and close it first, the event would vanish, and the wait below
    // would be on a new one that nobody sets. Manual reset keeps it signalled when the loop is
    // faster than the wait.
    process.Run([&] { readyEvent = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, ready.c_str()); });
    threadId_ = process.StartThread([this]() -> ce::DWORD { return Loop(); });
    // When this returns, window_ is set, so Sync can post to it at once.
    process.Run([&] {
      ce::HANDLE h = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, ready.c_str());
      ce::WaitForSingleObject(h, ce::INFINITE);
      ce::CloseHandle(h);
      ce::CloseHandle(readyEvent);
    });
  }

  // From a guest thread: waits until every message posted before now has been handled.
  void Sync() {
    const std::u16string synced = u"synced_" + title_;
    // Created before the message is posted, so the window procedure opens this same event. It is
    // found by name because the caller may be in another process, where a handle value would mean
    // nothing.
    ce::HANDLE h = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, synced.c_str());
    // Posted messages are taken in order, so this one is reached after those posted to the window
    // earlier.
    ce::PostMessage(window_, kSyncMessage, 0, 0);
    ce::WaitForSingleObject(h, ce::INFINITE);
    ce::CloseHandle(h);
  }

  // From a guest thread: ends the window's loop.
  void Stop() { ce::PostThreadMessage(threadId_, ce::WM_QUIT, 0, 0); }

  // Returns a copy in order of arrival, made under the lock because the window's thread may be
  // appending. Messages from the whole life of the watcher are included.
  std::vector<Got> Of(ce::UINT msg) const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Got> out;
    for (const Got& g : got_) {
      if (g.msg == msg) out.push_back(g);
    }
    return out;
  }

 private:
  static constexpr ce::UINT kSyncMessage = ce::WM_APP + 0x3F0;

  static ce::LRESULT Proc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
    auto* self = reinterpret_cast<WatcherWindow*>(ce::GetWindowLong(hwnd, ce::GWL_USERDATA));
    if (msg == ce::WM_CREATE) {
      // The object arrives as the last argument of CreateWindowEx and is kept with the window for
      // later messages. Anything that comes before WM_CREATE finds no object and goes unrecorded.
      self = static_cast<WatcherWindow*>(reinterpret_cast<const ce::CREATESTRUCT*>(lParam)->lpCreateParams);
      ce::SetWindowLong(hwnd, ce::GWL_USERDATA, reinterpret_cast<ce::LONG_PTR>(self));
    }
    if (self != nullptr) {
      if (msg == kSyncMessage) {
        ce::HANDLE h = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, (u"synced_" + self->title_).c_str());
        ce::SetEvent(h);
        ce::CloseHandle(h);
        // Sync messages are answered here and stay out of the record.
        return 0;
      }
      // The lock ends with this block, before DefWindowProc, which may send the window further
      // messages on the same thread; this mutex cannot be locked twice by one thread.
      std::lock_guard<std::mutex> lock(self->mu_);
      self->got_.push_back(Got{msg, wParam, lParam});
    }
    return ce::DefWindowProc(hwnd, msg, wParam, lParam);
  }

  // The window is created and served on this one thread, because its messages go to the queue of
  // the thread that created it.
  ce::DWORD Loop() {
    ce::WNDCLASS wc{};
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = u"LumTestWatcher";
    ce::RegisterClass(&wc);
    window_ = ce::CreateWindowEx(0, u"LumTestWatcher", title_.c_str(), ce::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, this);
    ce::HANDLE ready = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, (u"ready_" + title_).c_str());
    // Signalled after window_ is assigned, which is what the constructor waits for.
    ce::SetEvent(ready);
    ce::CloseHandle(ready);
    ce::MSG m;
    while (ce::GetMessage(&m, nullptr, 0, 0) > 0) ce::DispatchMessage(&m);
    ce::DestroyWindow(window_);
    return 0;
  }

  std::u16string title_;
  ce::DWORD threadId_ = 0;
  ce::HWND window_{};
  // Guards got_, and is mutable so that the const reader Of can lock it.
  mutable std::mutex mu_;
  std::vector<Got> got_;
};

class LumApiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes running side by side out of each other's
    // folders.
    root_ = std::filesystem::temp_directory_path() / ("lumapi_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    ce::sim::DeviceOptions opt;
    opt.root = root_;
    opt.clock = ce::sim::ClockMode::Virtual;
    opt.screen_width = ScreenWidth();
    opt.screen_height = ScreenWidth() == 480 ? 272 : 240;
    opt.boot_utc_ms = 1719792000000;  // 2024-07-01 00:00 UTC
    device_ = std::make_unique<ce::sim::Device>(opt);
    ASSERT_TRUE(LumApi_Install(*device_, u"\\Windows\\LumApi.dll"));
    ASSERT_TRUE(Airwave_Install(*device_, u"\\Windows\\Airwave.dll"));
    ASSERT_TRUE(ce::sim::InstallProgram(*device_, kProgramPath, ce::sim::StubProgram("Warden.exe")));
    shell_ = device_->NewProcess(u"Warden.exe");
    // Settings read from beside the program are then looked up in \ShellDisk\Shell.
    ce::sim::SetProgramPath(*shell_, kProgramPath);
  }

  void TearDown() override {
    shell_->Terminate(0);
    device_.reset();  // ends the watchers' threads before their objects go
    watchers_.clear();
    std::filesystem::remove_all(root_);
  }

  // A hidden window titled `title` in a process of its own.
  WatcherWindow& Watch(const std::u16string& title) {
    auto process = device_->NewProcess(title + u".exe");
    // The window's thread keeps a pointer to the watcher, so it is held by unique_ptr: the vector
    // may grow without moving it. Titles must differ within a test, since they name the events
    // used to synchronise.
    watchers_.push_back(std::make_unique<WatcherWindow>(*process, title));
    return *watchers_.back();
  }

  // A derived fixture may override this; a width other than 480 gives a height of 240. SetUp asks
  // for it, when the derived object is complete.
  virtual int ScreenWidth() const { return 480; }

  // Runs fn on a guest thread of the shell program's process.
  void InShell(std::function<void()> fn) { shell_->Run(std::move(fn)); }

  // Loads "LumApi.dll" in the shell process (once) and binds an export by name.
  template <class Fn>
  Fn Bind(const char* name) {
    // The module handle belongs to the shell process, so Bind is called from within InShell.
    // Loading waits for the first call, which lets a test change the installed files beforehand.
    if (!lumapi_) lumapi_ = ce::LoadLibrary(u"LumApi.dll");
    EXPECT_TRUE(lumapi_) << "LumApi.dll did not load";
    auto proc = ce::GetProcAddress(lumapi_, name);
    EXPECT_NE(proc, nullptr) << name;
    return reinterpret_cast<Fn>(proc);
  }

  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<ce::sim::Process> shell_;
  ce::HMODULE lumapi_{};
  std::vector<std::unique_ptr<WatcherWindow>> watchers_;
};

}  // namespace lumtest
