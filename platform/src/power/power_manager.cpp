// Power manager: notification queues, wake-up registrations, suspend and wake, activity.
#include "platform/src/power/power_manager.h"

#include <cstring>
#include <mutex>
#include <string>

#include "ce/kernel.h"
#include "ce/msgqueue.h"
#include "ce/power.h"
#include "ce/registry.h"
#include "ce/sim/hardware.h"
#include "platform/src/common/device_extension.h"
#include "platform/src/kernel/objects.h"
#include "platform/src/kernel/point_queue.h"
#include "platform/src/power/battery.h"
#include "platform/src/registry/registry.h"

namespace ce::sim {
namespace {

constexpr std::u16string_view kNamedEventPrefix = u"\\\\.\\Notifications\\NamedEvents\\";
constexpr const char16_t* kReloadTimeoutsEvent = u"PowerManager/ReloadActivityTimeouts";

class PowerRegistration final : public KernelObject {
 public:
  PowerRegistration(std::shared_ptr<PointQueue> q, DWORD f) : queue(std::move(q)), flags(f) {}
  std::shared_ptr<PointQueue> queue;
  DWORD flags;
};

struct PowerManagerState {
  explicit PowerManagerState(DeviceState&) {}
  std::mutex mu;
  std::vector<std::weak_ptr<PowerRegistration>> registrations;
  std::vector<std::u16string> wakeEvents;  // named events set at every wake
  std::vector<PowerEvent> events;
  int64_t suspendMs = 60000;
  int64_t lastActivityMs = 0;
  uint32_t timeoutReloads = 0;
};

PowerManagerState& Power(DeviceState& d) { return DeviceExtension<PowerManagerState>(d); }

void Notify(DeviceState& d, DWORD message, DWORD flags, std::u16string_view stateName) {
  std::vector<std::shared_ptr<PowerRegistration>> targets;
  {
    auto& pm = Power(d);
    std::lock_guard lock(pm.mu);
    for (auto& weak : pm.registrations) {
      if (auto r = weak.lock(); r && (r->flags & message) != 0) targets.push_back(r);
    }
  }
  std::vector<uint8_t> record(sizeof(POWER_BROADCAST_HEADER));
  const POWER_BROADCAST_HEADER header{message, flags,
                                      stateName.empty() ? 0u : static_cast<DWORD>((stateName.size() + 1) * 2)};
  std::memcpy(record.data(), &header, sizeof(header));
  if (!stateName.empty()) {
    for (char16_t c : stateName) {
      record.push_back(static_cast<uint8_t>(c & 0xFF));
      record.push_back(static_cast<uint8_t>(c >> 8));
    }
    record.push_back(0);
    record.push_back(0);
  }
  // A full queue loses the notice; the platform never waits for a reader.
  for (auto& r : targets) PostToQueue(d, *r->queue, record.data(), static_cast<DWORD>(record.size()));
}

void SetNamedEvent(DeviceState& d, const std::u16string& name) {
  auto event = std::dynamic_pointer_cast<EventObject>(d.names.Find(name));
  if (!event) return;
  auto lock = d.scheduler.Lock();
  event->signalled_ = true;
  d.scheduler.Signal(*event);
}

void Record(DeviceState& d, PowerEventKind kind) {
  auto& pm = Power(d);
  std::lock_guard lock(pm.mu);
  pm.events.push_back({kind, d.clock.NowMs(), d.clock.UtcMs()});
}

DWORD ReadTimeout(DeviceState& d, const char16_t* value) {
  HKEY key;
  if (d.registry->OpenKey(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts", 0, &key) !=
      ERROR_SUCCESS) {
    return 0;
  }
  DWORD v = 0;
  DWORD type = 0;
  DWORD size = sizeof(v);
  if (d.registry->QueryValue(key, value, &type, reinterpret_cast<BYTE*>(&v), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    v = 0;
  }
  d.registry->CloseKey(key);
  return v;
}

}  // namespace

void SuspendAndWakeNow(DeviceState& d) {
  int64_t sleepMs = 0;
  {
    auto& pm = Power(d);
    std::lock_guard lock(pm.mu);
    sleepMs = pm.suspendMs;
  }
  Record(d, PowerEventKind::Suspend);
  Notify(d, PBT_TRANSITION, POWER_STATE_SUSPEND, u"suspend");
  SimulatePowerDown(*d.facade);
  d.clock.SetUtcMs(d.clock.UtcMs() + sleepMs);  // the real-time clock ran while the device slept
  SimulatePowerUp(*d.facade);
  Record(d, PowerEventKind::Wake);
  Notify(d, PBT_RESUME, 0, u"");
  Notify(d, PBT_TRANSITION, POWER_STATE_ON, u"on");
  std::vector<std::u16string> wakeEvents;
  {
    auto& pm = Power(d);
    std::lock_guard lock(pm.mu);
    wakeEvents = pm.wakeEvents;
    pm.lastActivityMs = d.clock.NowMs();
  }
  for (const auto& name : wakeEvents) SetNamedEvent(d, name);
}

int64_t IdleMs(DeviceState& d) {
  auto& pm = Power(d);
  std::lock_guard lock(pm.mu);
  return d.clock.NowMs() - pm.lastActivityMs;
}

void NoteActivity(DeviceState& d) {
  auto& pm = Power(d);
  std::lock_guard lock(pm.mu);
  pm.lastActivityMs = d.clock.NowMs();
}

void SetSuspendDuration(Device& device, int64_t ms) {
  auto& pm = Power(device.State());
  std::lock_guard lock(pm.mu);
  pm.suspendMs = ms < 0 ? 0 : ms;
}

void SuspendAndWake(Device& device) { SuspendAndWakeNow(device.State()); }

std::vector<PowerEvent> PowerEvents(Device& device) {
  auto& pm = Power(device.State());
  std::lock_guard lock(pm.mu);
  return pm.events;
}

ActivityState GetActivityState(Device& device) {
  DeviceState& d = device.State();
  if (auto event = std::dynamic_pointer_cast<EventObject>(d.names.Find(kReloadTimeoutsEvent))) {
    bool reload = false;
    {
      auto lock = d.scheduler.Lock();
      reload = event->signalled_;
      event->signalled_ = false;
    }
    if (reload) {
      std::lock_guard lock(Power(d).mu);
      ++Power(d).timeoutReloads;
    }
  }
  const bool external = CurrentPowerStatus(d).acLine == AC_LINE_ONLINE;
  const DWORD userIdleS = ReadTimeout(d, external ? u"ACUserIdle" : u"BattUserIdle");
  const DWORD suspendS = ReadTimeout(d, external ? u"ACSuspend" : u"BattSuspend");
  auto& pm = Power(d);
  std::lock_guard lock(pm.mu);
  ActivityState s;
  s.idleMs = d.clock.NowMs() - pm.lastActivityMs;
  s.userIdle = userIdleS != 0 && s.idleMs >= static_cast<int64_t>(userIdleS) * 1000;
  s.suspendDue = suspendS != 0 && s.idleMs >= static_cast<int64_t>(suspendS) * 1000;
  s.timeoutReloads = pm.timeoutReloads;
  return s;
}

}  // namespace ce::sim

namespace ce {

void GwesPowerOffSystem() { sim::SuspendAndWakeNow(*sim::Guest().device); }

BOOL CeRunAppAtEvent(LPCWSTR appName, LONG whichEvent) {
  sim::ThreadState& self = sim::Guest();
  if (appName == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  const std::u16string app(appName);
  if (app.rfind(sim::kNamedEventPrefix, 0) != 0 ||
      (whichEvent != NOTIFICATION_EVENT_NONE && whichEvent != NOTIFICATION_EVENT_WAKEUP)) {
    self.last_error = ERROR_NOT_SUPPORTED;  // only named events on wake are delivered
    return FALSE;
  }
  const std::u16string name = app.substr(sim::kNamedEventPrefix.size());
  auto& pm = sim::Power(*self.device);
  std::lock_guard lock(pm.mu);
  std::erase(pm.wakeEvents, name);
  if (whichEvent == NOTIFICATION_EVENT_WAKEUP) pm.wakeEvents.push_back(name);
  return TRUE;
}

HANDLE RequestPowerNotifications(HANDLE queue, DWORD flags) {
  sim::ThreadState& self = sim::Guest();
  auto handle = std::dynamic_pointer_cast<sim::PointQueueHandle>(sim::FindObject(self, queue));
  if (!handle || flags == 0) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  auto registration = std::make_shared<sim::PowerRegistration>(handle->Queue(), flags);
  {
    auto& pm = sim::Power(*self.device);
    std::lock_guard lock(pm.mu);
    std::erase_if(pm.registrations, [](const auto& w) { return w.expired(); });
    pm.registrations.push_back(registration);
  }
  return self.device->handles.Add(registration, self.process->id);
}

DWORD StopPowerNotifications(HANDLE notifications) {
  sim::ThreadState& self = sim::Guest();
  if (!std::dynamic_pointer_cast<sim::PowerRegistration>(sim::FindObject(self, notifications))) {
    self.last_error = ERROR_INVALID_HANDLE;
    return ERROR_INVALID_HANDLE;
  }
  CloseHandle(notifications);
  return ERROR_SUCCESS;
}

void SystemIdleTimerReset() {
  sim::ThreadState& self = sim::Guest();
  auto& pm = sim::Power(*self.device);
  std::lock_guard lock(pm.mu);
  pm.lastActivityMs = self.device->clock.NowMs();
}

}  // namespace ce
