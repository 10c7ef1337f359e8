// A virtual-time device with the install tools: the card in, the package installer's
// stand-in, Setup, Tallywise and Deployer on the card, and packages made here.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app_shell/shellcommon/crc16.h"
#include "ce/dialogs.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/registry.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "ce/sim/hardware.h"
#include "ce/sim/message_boxes.h"
#include "ce/sim/power.h"
#include "ce/sim/storage.h"
#include "install/cabinet/cabinet.h"
#include "install/deployer/deployer.h"
#include "install/setup/setup.h"
#include "install/tallywise/tallywise.h"
#include "install/wceload/wceload.h"

namespace installtest {

// Builds packages and CRC lists in memory and gives the tests a simulated device that holds a
// storage card and the install tools. MakePackage, CrcList and WithCrc turn PackageFile entries
// and bytes into card contents, which the fixture's Write puts on the device. Helpers that touch
// files or the registry go through InHost, so they work from the test and from code already
// running on the device. RunUntilRestartOrEnd starts a program, waits for it, and replaces the
// host process after a restart.
inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct PackageFile {
  std::string member;
  std::string devicePath;
  std::string bytes;
};

// A cabinet with the files, their manifest and (when asked) the hook library.
inline std::string MakePackage(const std::vector<PackageFile>& files, bool withSetup = true) {
  std::vector<cabinet::Member> members;
  std::vector<cabinet::Placement> placements;
  for (const PackageFile& f : files) {
    members.push_back({f.member, std::vector<uint8_t>(f.bytes.begin(), f.bytes.end())});
    placements.push_back({f.member, f.devicePath});
  }
  const std::string manifest = cabinet::FormatManifest(placements);
  // The manifest ties each member name to its path on the device and is itself a member, added
  // after the files it describes.
  members.push_back({std::string(cabinet::kManifestName), std::vector<uint8_t>(manifest.begin(), manifest.end())});
  if (withSetup) members.push_back({std::string(cabinet::kSetupName), {'h', 'o', 'o', 'k'}});
  std::vector<uint8_t> cab;
  // A failure is recorded but does not stop the test, which then goes on with whatever bytes were
  // written.
  EXPECT_TRUE(cabinet::WriteCabinet(members, cab, nullptr));
  return std::string(cab.begin(), cab.end());
}

inline uint16_t CrcOf(const std::string& bytes) {
  return Crc16(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// "1d0f \path" lines for the files.
inline std::string CrcList(const std::vector<PackageFile>& files) {
  std::string out;
  for (const PackageFile& f : files) {
    // A 16-bit value needs at most four digits and a null. "%x" pads nothing, so 0x0BAD comes out
    // as "bad".
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", CrcOf(f.bytes));
    out += std::string(hex) + " " + f.devicePath + "\n";
  }
  return out;
}

// Two bytes that, appended, give the text the CRC-16 wanted.
inline std::string WithCrc(std::string bytes, uint16_t wanted) {
  // Tries all 65536 two-byte endings, low byte first: v = 0x1234 appends 0x34 and then 0x12. The
  // first ending that gives the wanted sum is returned; without one the test fails and the bytes
  // come back unchanged.
  for (uint32_t v = 0; v < 0x10000; ++v) {
    std::string tail{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    if (CrcOf(bytes + tail) == wanted) return bytes + tail;
  }
  ADD_FAILURE() << "no suffix";
  return bytes;
}

class InstallDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep the folders of test programs running at the same
    // time apart.
    root_ = std::filesystem::temp_directory_path() / ("installtest_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    ce::sim::DeviceOptions opt;
    opt.root = root_;
    opt.clock = ce::sim::ClockMode::Virtual;
    opt.screen_width = screen_.cx;
    opt.screen_height = screen_.cy;
    device_ = std::make_unique<ce::sim::Device>(opt);
    ce::sim::InsertStorageCard(*device_);
    ASSERT_TRUE(Wceload_Install(*device_));
    ASSERT_TRUE(Setup_Install(*device_));
    ASSERT_TRUE(Tallywise_Install(*device_));
    ASSERT_TRUE(Deployer_Install(*device_));
    host_ = device_->NewProcess(u"host");
    boxes_ = std::make_unique<ce::sim::MessageBoxScript>(*device_, [](const ce::sim::MessageBoxRecord&) {});
  }
  void TearDown() override {
    // The script was made for this device and goes before it, and the host process is ended before
    // the device is destroyed. host_ is null when an assertion in SetUp failed early.
    boxes_.reset();
    if (host_) host_->Terminate(0);
    device_.reset();
    std::filesystem::remove_all(root_);
  }

  void InHost(const std::function<void()>& fn) {
    // Code already running on the device calls `fn` directly. This is what lets a helper such as
    // Write be used inside another InHost, or inside a callback that a guest program makes.
    if (ce::sim::CurrentDevice() != nullptr) {
      fn();
    } else {
      host_->Run(fn);
    }
  }

  void Write(const std::u16string& path, const std::string& bytes) {
    InHost([&] {
      // Creates each parent folder in turn, starting after the leading backslash: for
      // \ShellDisk\Shell\Old.txt first \ShellDisk, then \ShellDisk\Shell. The results are ignored
      // because a folder may exist already.
      for (size_t at = path.find(u'\\', 1); at != std::u16string::npos; at = path.find(u'\\', at + 1)) {
        ce::CreateDirectory(path.substr(0, at).c_str(), nullptr);
      }
      // A read-only file could not be replaced by CREATE_ALWAYS. For a new file this call fails,
      // which does not matter.
      ce::SetFileAttributes(path.c_str(), ce::FILE_ATTRIBUTE_NORMAL);
      const ce::HANDLE f = ce::CreateFile(path.c_str(), ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
      // Leaves only the lambda: the test is marked as failed but carries on after Write.
      ASSERT_NE(f, ce::INVALID_HANDLE_VALUE);
      ce::DWORD written = 0;
      ce::WriteFile(f, bytes.data(), static_cast<ce::DWORD>(bytes.size()), &written, nullptr);
      ce::CloseHandle(f);
    });
  }

  // The file's bytes; nothing when it cannot be read.
  std::optional<std::string> Read(const std::u16string& path) {
    std::optional<std::string> out;
    InHost([&] {
      const ce::HANDLE f =
          ce::CreateFile(path.c_str(), ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
      // Null and INVALID_HANDLE_VALUE both count as a file that cannot be opened.
      if (!f || f == ce::INVALID_HANDLE_VALUE) return;
      std::string bytes;
      char chunk[4096];
      ce::DWORD got = 0;
      while (ce::ReadFile(f, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
      ce::CloseHandle(f);
      // Reached for an empty file too, which gives an empty string and not the missing value.
      out = bytes;
    });
    return out;
  }
  bool Exists(const std::u16string& path) {
    bool found = false;
    InHost([&] { found = ce::GetFileAttributes(path.c_str()) != ce::INVALID_FILE_ATTRIBUTES; });
    return found;
  }

  int64_t Flag(const char16_t* name) {
    // Stays -1 when the key or the value is absent. The stored value is an unsigned 32-bit number,
    // so it can never be mistaken for this.
    int64_t value = -1;
    InHost([&] {
      ce::HKEY key;
      if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, 0, &key) != 0) return;
      ce::DWORD v = 0, size = sizeof v;
      if (ce::RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<ce::BYTE*>(&v), &size) == 0) value = v;
      ce::RegCloseKey(key);
    });
    return value;
  }

  size_t RestartControls() {
    size_t n = 0;
    for (const auto& c : ce::sim::GetHardwareState(*device_).calls) n += c.code == 0x01012364 ? 1 : 0;
    return n;
  }

  // Starts the program and waits until it ends or the device restarts (true).
  bool RunUntilRestartOrEnd(const std::u16string& program, ce::DWORD limitMs = 120000) {
    // Both counts are taken before the start, so restarts from an earlier run on the same device
    // are not mistaken for this one.
    const uint32_t before = ce::sim::GetRestartRecord(*device_).count;
    const size_t controlsBefore = RestartControls();
    ce::DWORD pid = 0;
    InHost([&] {
      ce::PROCESS_INFORMATION pi;
      ASSERT_TRUE(
          ce::CreateProcess(program.c_str(), nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &pi));
      pid = pi.dwProcessId;
      ce::CloseHandle(pi.hProcess);
    });
    // A waiting guest keeps the device's clock moving; a restart ends it with every process.
    auto waiter = device_->StartProcess(u"waiter", [pid, limitMs]() -> ce::DWORD {
      // The program may have ended before the waiter opens it; without a handle the waiter simply
      // ends as well.
      if (const ce::HANDLE process = ce::OpenProcess(ce::PROCESS_ALL_ACCESS, ce::FALSE, pid)) {
        ce::WaitForSingleObject(process, limitMs);
        ce::CloseHandle(process);
      }
      return 0;
    });
    waiter->WaitForExit();
    // False also covers a program that is still running when limitMs has passed, not just one that
    // ended.
    if (RestartControls() == controlsBefore) return false;
    EXPECT_TRUE(ce::sim::WaitForRestart(*device_, before + 1, 60000));
    // The restart ended the old host process, and later InHost calls need a living one.
    host_ = device_->NewProcess(u"host");
    return true;
  }

  std::vector<std::u16string> Boxes() const {
    std::vector<std::u16string> out;
    for (const auto& r : boxes_->Shown()) out.push_back(r.text);
    return out;
  }
  bool LogHas(const std::string& text) const { return LogCount(text) > 0; }
  int LogCount(const std::string& text) const {
    int n = 0;
    // Counts log entries, not occurrences: an entry holding the text twice adds 1.
    for (const auto& l : device_->DebugLog()) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  ce::SIZE screen_{480, 272};  // set before SetUp
  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<ce::sim::Process> host_;
  std::unique_ptr<ce::sim::MessageBoxScript> boxes_;
};

}  // namespace installtest
