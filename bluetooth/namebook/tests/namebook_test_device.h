// A device with Namebook installed and programs that load it, for the library's tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "bluetooth/namebook/namebook_exports.h"
#include "bluetooth/namebook/namebook_module.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "ce/windows.h"

namespace namebook::test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "namebook-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A virtual-time device whose folders \ShellDisk\Shell and \SDMMC\Contacts exist and whose
// catalogue holds "Namebook.dll".
class NamebookDevice {
 public:
  explicit NamebookDevice(ce::sim::ClockMode clock = ce::sim::ClockMode::Virtual) {
    ce::sim::DeviceOptions options;
    options.root = dir_.path() / "device";
    options.clock = clock;
    device_ = std::make_unique<ce::sim::Device>(options);
    setup_ = device_->NewProcess(u"setup");
    setup_->Run([] {
      for (const char16_t* folder : {u"\\ShellDisk", u"\\ShellDisk\\Shell", u"\\ShellDisk\\Other", u"\\SDMMC",
                                     u"\\SDMMC\\Contacts", u"\\MyFlashDisk"}) {
        ce::CreateDirectory(folder, nullptr);
      }
    });
    Namebook_Install(*device_);
  }

  ce::sim::Device& Device() { return *device_; }
  // Host path of a device path ("\ShellDisk\Shell\Contacts.db").
  std::filesystem::path Host(std::string device_path) const {
    for (char& c : device_path) {
      if (c == '\\') c = '/';
    }
    return device_->FileSystemRoot() / device_path.substr(1);
  }
  // A process whose program file is `program` (relative names and LumCurrentDir follow it).
  std::shared_ptr<ce::sim::Process> Program(const std::u16string& name, const std::u16string& program) {
    auto p = device_->NewProcess(name);
    ce::sim::SetProgramPath(*p, program);
    return p;
  }
  // Runs fn in the process with Namebook loaded.
  static void WithNamebook(ce::sim::Process& p, const std::function<void()>& fn) {
    p.Run([&] {
      const ce::HMODULE module = ce::LoadLibrary(u"\\Windows\\Namebook.dll");
      ASSERT_TRUE(module);
      fn();
      ce::FreeLibrary(module);
    });
  }

 private:
  TempDir dir_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<ce::sim::Process> setup_;
};

// A top-level window of the calling thread whose messages go to `proc`.
inline ce::HWND MakeWindow(ce::WNDPROC proc, const char16_t* title) {
  ce::WNDCLASS wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = title;
  ce::RegisterClass(&wc);
  return ce::CreateWindow(title, title, ce::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Serves the calling thread's messages until WM_QUIT.
inline void RunMessageLoop() {
  ce::MSG msg{};
  while (ce::GetMessage(&msg, nullptr, 0, 0) > 0) ce::DispatchMessage(&msg);
}

inline PimContactFields Fields(std::initializer_list<std::u16string> values) {
  PimContactFields f{};
  int i = 0;
  for (const std::u16string& v : values) {
    std::copy(v.begin(), v.end(), f.text[i]);
    ++i;
  }
  return f;
}

inline std::u16string FieldText(const PimContactFields& f, int i) { return std::u16string(f.text[i]); }

}  // namespace namebook::test
