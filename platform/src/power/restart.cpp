#include "platform/src/power/restart.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "ce/devices.h"
#include "ce/kernel.h"
#include "ce/sim/power.h"
#include "platform/src/common/device_extension.h"
#include "platform/src/devices/stream_names.h"
#include "platform/src/kernel/scheduler.h"
#include "platform/src/serial/serial_ports.h"
#include "platform/src/text/utf.h"

namespace ce::sim {
namespace {

struct RestartState {
  explicit RestartState(DeviceState&) {}
  std::mutex running;  // held by the restart under way: one at a time
  std::mutex mu;
  std::condition_variable done;
  bool cleanFlag = false;
  RestartRecord record;
  std::function<void(Device&)> boot;
  std::vector<std::u16string> persistent{u"MyFlashDisk", u"ShellDisk", u"SDMMC", u"Windows"};
};

RestartState& Restarts(DeviceState& d) { return DeviceExtension<RestartState>(d); }

}  // namespace

bool SameFolderName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::vector<std::u16string> PersistentFolders(DeviceState& d) {
  RestartState& rs = Restarts(d);
  std::lock_guard lock(rs.mu);
  return rs.persistent;
}

namespace {

void EndEveryProcess(DeviceState& d) {
  std::vector<std::shared_ptr<Process>> processes;
  {
    std::lock_guard lock(d.threads_mu);
    processes = d.processes;
  }
  for (auto& p : processes) TerminateGuestProcess(d, p->State(), 0);
}

// Ends every process and waits until each has ended (the wait needs no device time: an ending
// thread does not block). Processes made meanwhile end with the others: those the host made since
// the restart's request, and those a program started before its thread unwound (they end at once,
// see Device::StartProcess), so the list is read again until the wait finds none new. Once every
// process has ended no guest thread is left to start another.
void EndEveryProcessAndWait(DeviceState& d) {
  size_t waited = 0;
  for (;;) {
    std::vector<std::shared_ptr<Process>> processes;
    {
      std::lock_guard lock(d.threads_mu);
      if (d.processes.size() == waited) return;
      processes.assign(d.processes.begin() + static_cast<std::ptrdiff_t>(waited), d.processes.end());
      waited = d.processes.size();
    }
    for (auto& p : processes) TerminateGuestProcess(d, p->State(), 0);
    for (auto& p : processes) p->WaitForExit();
  }
}

// Marks a restart under way (or over); false when the device is ending instead.
bool SetRestarting(DeviceState& d, bool on) {
  std::lock_guard lock(d.restart_mu);
  d.restarting = on && !d.shutting_down;
  return !d.shutting_down;
}

void WipeObjectStore(DeviceState& d, const std::vector<std::u16string>& persistent) {
  const std::filesystem::path root = d.facade->FileSystemRoot();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
    const std::u16string name = text::ToUtf16(entry.path().filename().string());
    bool keep = false;
    for (const auto& p : persistent) keep = keep || SameFolderName(name, p);
    if (!keep) std::filesystem::remove_all(entry.path(), ec);  // links are removed, never followed
  }
}

// Lets the device's clock go when the restart's host work ends.
struct ClockHold {
  DeviceState& d;
  bool held;
  ~ClockHold() {
    if (!held) return;
    auto lock = d.scheduler.Lock();
    d.scheduler.ThreadEnded();
  }
};

// On a host thread. holdsClock: the device's clock was held for this restart, so that device
// time does not run on while the host does its part. No lock that a program takes is held while
// the restart waits for the programs to end.
void FinishRestart(DeviceState& d, RestartKind kind, bool holdsClock) {
  const ClockHold hold{d, holdsClock};
  RestartState& rs = Restarts(d);
  std::lock_guard one(rs.running);
  if (!SetRestarting(d, true)) return;
  EndEveryProcessAndWait(d);
  {
    std::lock_guard restartLock(d.restart_mu);
    // The device ends, or the power went during the restart: nothing starts again.
    if (d.shutting_down || d.power_gate->IsCut()) {
      d.restarting = false;
      return;
    }
  }
  ForgetDevicesAtRestart(d);
  ce::serial::RestartNativePorts(d);
  std::function<void(Device&)> boot;
  std::vector<std::u16string> persistent;
  {
    std::lock_guard lock(rs.mu);
    boot = rs.boot;
    persistent = rs.persistent;
    rs.cleanFlag = false;
  }
  if (kind == RestartKind::Clean) {
    ReloadRegistryFromSeed(d);
    WipeObjectStore(d, persistent);
    std::lock_guard tzLock(d.tz_mu);
    d.tz = TIME_ZONE_INFORMATION{};
    d.daylight_in_effect = false;
    d.auto_daylight = false;
  }
  AppendLog(d, kind == RestartKind::Clean ? "restart (clean)" : "restart (warm)");
  // The programs the boot function starts run: the device is up again.
  if (!SetRestarting(d, false)) return;
  if (boot) boot(*d.facade);
  std::lock_guard lock(rs.mu);
  ++rs.record.count;
  rs.record.last = kind;
  rs.done.notify_all();
}

RestartKind TakeKind(DeviceState& d) {
  RestartState& rs = Restarts(d);
  std::lock_guard lock(rs.mu);
  return rs.cleanFlag ? RestartKind::Clean : RestartKind::Warm;
}

}  // namespace

void RequestRestartFromGuest(DeviceState& d) {
  const RestartKind kind = TakeKind(d);
  {
    std::lock_guard restartLock(d.restart_mu);
    if (!d.shutting_down) {
      {
        auto clockLock = d.scheduler.Lock();
        d.scheduler.ThreadCreated();  // the restart's host work is a step of the device
      }
      std::lock_guard lock(d.threads_mu);
      d.host_threads.emplace_back([&d, kind] { FinishRestart(d, kind, true); });
    }
  }
  EndEveryProcess(d);
  CheckUnwind(Guest());  // the caller's process is ending: unwinds here
}

void RestartDevice(Device& device, RestartKind kind) {
  DeviceState& d = device.State();
  EndEveryProcess(d);
  FinishRestart(d, kind, false);
}

void SetBootFunction(Device& device, std::function<void(Device&)> boot) {
  RestartState& rs = Restarts(device.State());
  std::lock_guard lock(rs.mu);
  rs.boot = std::move(boot);
}

void SetPersistentFolders(Device& device, std::vector<std::u16string> folders) {
  RestartState& rs = Restarts(device.State());
  std::lock_guard lock(rs.mu);
  rs.persistent = std::move(folders);
}

RestartRecord GetRestartRecord(Device& device) {
  RestartState& rs = Restarts(device.State());
  std::lock_guard lock(rs.mu);
  return rs.record;
}

bool WaitForRestart(Device& device, uint32_t count, int64_t hostTimeoutMs) {
  RestartState& rs = Restarts(device.State());
  std::unique_lock lock(rs.mu);
  return rs.done.wait_for(lock, std::chrono::milliseconds(hostTimeoutMs), [&] { return rs.record.count >= count; });
}

}  // namespace ce::sim

namespace ce {

void SetCleanRebootFlag() {
  sim::RestartState& rs = sim::Restarts(*sim::Guest().device);
  std::lock_guard lock(rs.mu);
  rs.cleanFlag = true;
}

}  // namespace ce
