// A virtual-time device for the shell's tests: LumApi and Airwave in the shell folder, the
// real Warden, Igniter and Tracewatch, and recording programs that stand for the others. A
// recording program opens a window with the expected title, keeps every message it gets
// with its device time, and answers heartbeats as told.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_shell/igniter/igniter.h"
#include "app_shell/lumapilib/lumapi_module.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/tracewatch/tracewatch.h"
#include "app_shell/warden/warden.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/registry.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "ce/sim/hardware.h"
#include "ce/sim/message_boxes.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "drivers/airwave/airwave_module.h"

namespace shelltest {

inline constexpr const char16_t* kFolder = u"\\ShellDisk\\Shell\\";

// One message as the recorder received it; ms is the guest tick count read when the window
// procedure ran, not when the sender posted.
struct Got {
  int64_t ms;
  ce::UINT msg;
  ce::WPARAM w;
  ce::LPARAM l;
};

// Shared between a recording program, which writes it on its own thread, and the test, which reads
// it. The mutex guards got, starts and heartbeats. The answer rate is atomic so that a test can
// change it while the program runs.
struct Recording {
  std::mutex mu;
  std::vector<Got> got;
  int starts = 0;
  // Counts the pings received under heartbeatId, whether or not they were answered.
  int heartbeats = 0;
  // Heartbeat answers: 0 never; n answers every n-th ping.
  std::atomic<int> answerEvery{1};
  ce::WPARAM heartbeatId = 0;  // the id it answers; 0: none

  // Returns a copy in order of arrival, so the caller can walk it without the lock while the
  // program goes on recording.
  std::vector<Got> Of(ce::UINT msg) {
    std::lock_guard lock(mu);
    std::vector<Got> out;
    for (const Got& g : got) {
      if (g.msg == msg) out.push_back(g);
    }
    return out;
  }
  // Takes no lock of its own: Of locks mu, and a std::mutex must not be locked twice by one
  // thread.
  std::vector<ce::WPARAM> WParams(ce::UINT msg) {
    std::vector<ce::WPARAM> out;
    for (const Got& g : Of(msg)) out.push_back(g.w);
    return out;
  }
  int Starts() {
    std::lock_guard lock(mu);
    return starts;
  }
};

inline ce::LRESULT RecorderProc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM w, ce::LPARAM l) {
  // The window's user data carries the Recording. It is null until WM_CREATE stores it, so
  // messages that come before that go to the default procedure unrecorded.
  auto* r = reinterpret_cast<Recording*>(ce::GetWindowLong(hwnd, ce::GWL_USERDATA));
  if (msg == ce::WM_CREATE) {
    r = static_cast<Recording*>(reinterpret_cast<const ce::CREATESTRUCT*>(l)->lpCreateParams);
    ce::SetWindowLong(hwnd, ce::GWL_USERDATA, reinterpret_cast<ce::LONG_PTR>(r));
    return 0;
  }
  if (r == nullptr) return ce::DefWindowProc(hwnd, msg, w, l);
  // Keeps messages numbered from WM_CLOSE up, less painting and timer traffic. WM_CREATE and
  // WM_DESTROY have lower numbers, so a test won't find them in got.
  if (msg >= ce::WM_CLOSE && msg != ce::WM_PAINT && msg != ce::WM_ERASEBKGND && msg != ce::WM_TIMER) {
    // The lock must end with this block, because the heartbeat branch below takes the same mutex
    // again.
    std::lock_guard lock(r->mu);
    r->got.push_back(Got{static_cast<int64_t>(ce::GetTickCount()), msg, w, l});
  }
  // Both close messages destroy the window; WM_DESTROY then posts the quit message, the program's
  // loop ends and the program returns 0.
  if (msg == ce::WM_CLOSE || msg == shell::WM_AP_CLOSE_APP) {
    ce::DestroyWindow(hwnd);
    return 0;
  }
  if (msg == ce::WM_DESTROY) {
    ce::PostQuitMessage(0);
    return 0;
  }
  // Each matching ping is counted first and answered only when the count divides evenly: with
  // answerEvery 3, pings 3, 6 and 9 get an answer, and with 0 none does.
  if (msg == shell::WM_AP_HEARTBEAT && w == r->heartbeatId) {
    const int every = r->answerEvery.load();
    int n = 0;
    {
      std::lock_guard lock(r->mu);
      n = ++r->heartbeats;
    }
    // The answer goes back to the side that pings with this id: Igniter for the Warden id, Warden
    // for the others.
    const char16_t* target = w == shell::kHeartbeatWarden ? shell::kTitleIgniter : shell::kTitleWarden;
    if (every > 0 && n % every == 0) {
      // The target is looked up for each answer, so it may restart between pings; while it has no
      // window the answer is dropped.
      if (const ce::HWND t = ce::FindWindow(nullptr, target)) ce::PostMessage(t, shell::WM_AP_HEARTBEAT_ACK, w, 0);
    }
    return 0;
  }
  return ce::DefWindowProc(hwnd, msg, w, l);
}

// A recording program: a window titled `title` (class `className`, default "Recorder").
inline ce::sim::ProgramSpec RecorderProgram(std::string fileName, std::u16string title, std::u16string className,
                                            std::shared_ptr<Recording> r) {
  // The lambda holds the shared pointer, so the Recording lives as long as the installed program,
  // even if the test lets go of its own copy. The window itself gets only the raw pointer.
  return {std::move(fileName), [title, className, r](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
            {
              std::lock_guard lock(r->mu);
              // Counted before any window exists, so Starts may already have risen while a search
              // for the title still finds nothing.
              ++r->starts;
            }
            // Without a title the program only records that it was started and exits with 0.
            if (title.empty()) return 0;
            const std::u16string cls = className.empty() ? u"Recorder" : className;
            ce::WNDCLASS wc{};
            wc.lpfnWndProc = &RecorderProc;
            wc.lpszClassName = cls.c_str();
            ce::RegisterClass(&wc);
            const ce::HWND hwnd = ce::CreateWindowEx(0, cls.c_str(), title.c_str(), ce::WS_POPUP, 0, 0, 10, 10, nullptr,
                                                     nullptr, nullptr, r.get());
            if (!hwnd) return 1;
            // GetMessage gives 0 on the quit message and -1 on an error; the comparison ends the
            // loop on both.
            ce::MSG m;
            while (ce::GetMessage(&m, nullptr, 0, 0) > 0) ce::DispatchMessage(&m);
            return 0;
          }};
}

// Little-endian registry bytes, so 0x01020304 becomes 04 03 02 01. GetDword reads the same order
// back.
inline std::vector<uint8_t> Dword(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// Registry helpers for guest threads.
inline void SetValue(ce::HKEY root, const char16_t* path, const char16_t* name, ce::DWORD type,
                     const std::vector<uint8_t>& bytes) {
  ce::HKEY key;
  ce::DWORD disposition = 0;
  // Creates the key when it is missing. A failed assertion leaves only this helper; the calling
  // test goes on with the failure recorded.
  ASSERT_EQ(ce::RegCreateKeyEx(root, path, 0, nullptr, 0, 0, nullptr, &key, &disposition), 0);
  ASSERT_EQ(ce::RegSetValueEx(key, name, 0, type, bytes.data(), static_cast<ce::DWORD>(bytes.size())), 0);
  ce::RegCloseKey(key);
}

// Asks for the size first, then for the data. A missing value and an empty one both give an empty
// vector; only found tells them apart.
inline std::vector<uint8_t> GetValue(ce::HKEY root, const char16_t* path, const char16_t* name, bool* found = nullptr) {
  std::vector<uint8_t> out;
  if (found) *found = false;
  ce::HKEY key;
  if (ce::RegOpenKeyEx(root, path, 0, 0, &key) != 0) return out;
  ce::DWORD size = 0;
  if (ce::RegQueryValueEx(key, name, nullptr, nullptr, nullptr, &size) == 0) {
    out.resize(size);
    ce::RegQueryValueEx(key, name, nullptr, nullptr, out.data(), &size);
    if (found) *found = true;
  }
  ce::RegCloseKey(key);
  return out;
}

// Gives -1 when the value is missing or is not four bytes long. The wider return type keeps that
// apart from a stored 0xFFFFFFFF, which comes back as 4294967295.
inline int64_t GetDword(ce::HKEY root, const char16_t* path, const char16_t* name) {
  bool found = false;
  const std::vector<uint8_t> b = GetValue(root, path, name, &found);
  if (!found || b.size() != 4) return -1;
  // The unsigned cast on the top byte makes the whole expression unsigned, so a high bit is not
  // extended into the 64-bit result.
  return static_cast<int64_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

inline void WriteFileBytes(const std::u16string& path, const std::string& bytes) {
  ce::HANDLE f = ce::CreateFile(path.c_str(), ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, ce::INVALID_HANDLE_VALUE);
  ce::DWORD written = 0;
  ASSERT_TRUE(ce::WriteFile(f, bytes.data(), static_cast<ce::DWORD>(bytes.size()), &written, nullptr));
  ce::CloseHandle(f);
}

// UTF-16 little-endian with its byte-order mark.
inline std::string Utf16File(const std::string& text) {
  // Each input byte becomes one code unit with a zero high byte, so the text should be ASCII: "A"
  // gives FF FE 41 00.
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// The model file the tests start from; each test adds or replaces lines.
inline std::string ModelText(const std::string& extra = "") {
  // The extra text follows the last section, so lines without a section header of their own fall
  // under Initial_SKU1.
  return "[CustomizeProject]\nProjectDefine=501\nOnOffPlaySound=0\n"
         "[Initial]\nEnableBluetooth=0\nBackLightLevel=4\nVolume=6\nEnableTap=1\nTimeStyle=24\n"
         "[Navigation]\nCaption=NavStub\nClassName=NavStubClass\nPath=\\ShellDisk\\Navi\\NavStub.exe\n"
         "[Initial_SKU1]\nLanguageNum=2\nLanguage0=0\nLanguage1=1\nDefaultText=1\nDefaultVoice=1\nDefaultShell=1\n" +
         extra;
}

class ShellDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test processes running side by side out of each other's
    // folders; the folder is then cleared of leftovers from an earlier run.
    root_ = std::filesystem::temp_directory_path() / ("shelltest_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    ce::sim::DeviceOptions opt;
    opt.root = root_;
    opt.clock = ce::sim::ClockMode::Virtual;
    // The year is past 2008, the condition on which Warden's boot also copies nvqgps.dat.
    opt.boot_utc_ms = 1719792000000;  // 2024-07-01 00:00 UTC
    device_ = std::make_unique<ce::sim::Device>(opt);
    const std::u16string folder = kFolder;
    ASSERT_TRUE(LumApi_Install(*device_, folder + u"LumApi.dll"));
    ASSERT_TRUE(Airwave_Install(*device_, folder + u"Airwave.dll"));
    ASSERT_TRUE(Warden_Install(*device_, folder + u"Warden.exe"));
    ASSERT_TRUE(Igniter_Install(*device_, folder + u"Igniter.exe"));
    ASSERT_TRUE(Tracewatch_Install(*device_, folder + u"Tracewatch.exe"));
    host_ = device_->NewProcess(u"host");
    ce::sim::SetProgramPath(*host_, folder + u"Host.exe");
    boxes_ = std::make_unique<ce::sim::MessageBoxScript>(*device_, [this](const ce::sim::MessageBoxRecord& r) {
      // The script may call back on a thread other than the test's, so the list is written and
      // read under boxMu_.
      std::lock_guard lock(boxMu_);
      unexpectedBoxes_.push_back(r.text);
    });
  }

  void TearDown() override {
    // The box script refers to the device and so goes first. The root folder is removed only after
    // the device that uses it is gone.
    boxes_.reset();
    host_->Terminate(0);
    device_.reset();
    std::filesystem::remove_all(root_);
  }

  // A recording program at the device path (shell folder when the path has no folder).
  std::shared_ptr<Recording> Record(const std::u16string& path, std::u16string title, ce::WPARAM heartbeatId = 0,
                                    std::u16string className = {}) {
    // A bare "Phonedeck.exe" becomes "\ShellDisk\Shell\Phonedeck.exe"; a path with any backslash
    // is used as it stands.
    const std::u16string full = path.find(u'\\') == std::u16string::npos ? kFolder + path : path;
    const std::u16string name = full.substr(full.rfind(u'\\') + 1);
    auto r = std::make_shared<Recording>();
    // Set before the program is installed, since RecorderProc reads it without the lock.
    r->heartbeatId = heartbeatId;
    // The file name is narrowed one unit at a time, so it must be ASCII.
    auto spec = RecorderProgram(std::string(name.begin(), name.end()), std::move(title), std::move(className), r);
    EXPECT_TRUE(ce::sim::InstallProgram(*device_, full, std::move(spec)));
    return r;
  }

  // Runs fn on a guest thread of the host process (directly when already on one). Device time
  // moves freely while no guest thread runs, so a test that counts time runs its steps inside
  // one InHost: the clock then moves only in its waits.
  void InHost(const std::function<void()>& fn) {
    // Callers pass lambdas that capture locals by reference, so fn must have finished by the time
    // this returns. The direct call also lets the helpers below nest inside one InHost.
    if (ce::sim::CurrentDevice() != nullptr) {
      fn();
    } else {
      host_->Run(fn);
    }
  }
  void Wait(ce::DWORD ms) {
    InHost([ms] { ce::Sleep(ms); });
  }
  int64_t Now() const { return device_->NowMs(); }

  // Call it before Warden starts: the boot sequence applies this file as its first step.
  void WriteModel(const std::string& bytes) {
    InHost([&] { WriteFileBytes(std::u16string(kFolder) + u"ZUVovud.ini", bytes); });
  }

  // Starts a program of the device by path (shell folder for a bare name).
  void StartProgram(const std::u16string& name) {
    const std::u16string full = name.find(u'\\') == std::u16string::npos ? kFolder + name : name;
    InHost([&] {
      ce::PROCESS_INFORMATION pi;
      // A failed assertion leaves only the lambda, so the test itself runs on.
      ASSERT_TRUE(
          ce::CreateProcess(full.c_str(), nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &pi));
      // Closing the handle does not end the started program.
      ce::CloseHandle(pi.hProcess);
    });
  }

  // Posts to the window titled `title` from the host process.
  bool Post(const char16_t* title, ce::UINT msg, ce::WPARAM w = 0, ce::LPARAM l = 0) {
    // False when no window has the title or the post fails. True means queued, not yet handled.
    bool posted = false;
    InHost([&] {
      if (const ce::HWND h = ce::FindWindow(nullptr, title)) posted = ce::PostMessage(h, msg, w, l);
    });
    return posted;
  }

  bool WindowExists(const char16_t* title) {
    bool found = false;
    InHost([&] { found = static_cast<bool>(ce::FindWindow(nullptr, title)); });
    return found;
  }

  bool LogHas(const std::string& text) const {
    for (const auto& l : device_->DebugLog()) {
      // Matches within a single log entry; text split over two entries is not found.
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::vector<std::u16string> UnexpectedBoxes() {
    std::lock_guard lock(boxMu_);
    return unexpectedBoxes_;
  }

  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<ce::sim::Process> host_;
  // Its callback uses the two members below, which would be destroyed before it; the reset in
  // TearDown ends it while they still exist.
  std::unique_ptr<ce::sim::MessageBoxScript> boxes_;
  std::mutex boxMu_;
  std::vector<std::u16string> unexpectedBoxes_;
};

}  // namespace shelltest
