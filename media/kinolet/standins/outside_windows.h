// Stand-ins for the windows outside the system that the video player addresses: "MainShell"
// (records registrations, answers the Bluetooth and FM state queries from a setting), the task
// bar "HHTaskBar" and the media maker's "ksMemoryManagerClass".
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ce/sim/device.h"
#include "ce/types.h"

namespace kinolet::standins {

// The states "MainShell" answers: DWORD values "BluetoothState" and "FmState" under this key
// of HKEY_LOCAL_MACHINE (0 when missing), passed on unchanged.
inline constexpr const char16_t* kMainShellSettingsKey = u"Software\\MainShell";

struct ShellRegistration {
  bool registering = true;  // false: an unregistration
  std::u16string windowText;
  uint32_t appNumber = 0;
};

// What the stand-ins saw; read by tests and tools, written on the stand-ins' thread.
class OutsideWindowsLog {
 public:
  void AddRegistration(ShellRegistration r);
  void AddQuery(bool bluetooth);
  void AddBadPayload();
  void AddMemoryMessage(ce::UINT msg, ce::WPARAM wParam);
  std::vector<ShellRegistration> Registrations() const;
  int32_t BluetoothQueries() const;
  int32_t FmQueries() const;
  int32_t BadPayloads() const;
  std::vector<std::pair<ce::UINT, ce::WPARAM>> MemoryMessages() const;

 private:
  mutable std::mutex mu_;
  std::vector<ShellRegistration> registrations_;
  int32_t btQueries_ = 0;
  int32_t fmQueries_ = 0;
  int32_t badPayloads_ = 0;
  std::vector<std::pair<ce::UINT, ce::WPARAM>> memory_;
};

struct OutsideWindowsOptions {
  bool mainShell = true;
  bool taskBar = true;
  bool memoryManager = true;
  int32_t memoryBlocks = 2;  // handles the memory manager answers for indexes 0..n-1
};

// Starts a process "OutsideWindows" whose thread owns the windows and serves them until the
// device ends or the process is terminated. The windows exist when this returns.
std::shared_ptr<ce::sim::Process> StartOutsideWindows(ce::sim::Device& device, std::shared_ptr<OutsideWindowsLog> log,
                                                      OutsideWindowsOptions options = {});

}  // namespace kinolet::standins
