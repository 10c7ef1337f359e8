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

// What a notification handle refers to. It shares ownership of the queue, so the queue object
// outlives any post made through it. The power manager's list holds only weak pointers, so a
// registration ends when its last owner lets go.
class PowerRegistration final : public KernelObject {
 public:
  PowerRegistration(std::shared_ptr<PointQueue> q, DWORD f) : queue(std::move(q)), flags(f) {}
  std::shared_ptr<PointQueue> queue;
  DWORD flags;
};

// Lock order is transition first, then mu. mu must be free before GoToSleep or WakeUp is called,
// because Record and Notify lock it again.
struct PowerManagerState {
  explicit PowerManagerState(DeviceState&) {}
  std::mutex mu;
  std::vector<std::weak_ptr<PowerRegistration>> registrations;
  std::vector<std::u16string> wakeEvents;  // named events set at every wake
  std::vector<PowerEvent> events;
  // How long the sleep of SuspendAndWakeNow lasts on the wall clock; the idle time-outs do not use
  // it.
  int64_t suspendMs = 60000;
  int64_t lastActivityMs = 0;
  uint32_t timeoutReloads = 0;
  bool asleep = false;  // suspended by the time-outs or the power button, until input wakes it
  // Serialises going to sleep and waking (the drivers' power calls run outside mu).
  std::mutex transition;
};

PowerManagerState& Power(DeviceState& d) { return DeviceExtension<PowerManagerState>(d); }

// Collects the matching registrations under mu but posts after releasing it. The shared pointers
// in targets keep each registration alive until its post is done. A message is a bit that is
// matched against the registration's flags.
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
  // The length counts bytes including the closing zero: "suspend" gives (7 + 1) * 2 = 16. An empty
  // name gives 0 and a record of the header alone.
  const POWER_BROADCAST_HEADER header{message, flags,
                                      stateName.empty() ? 0u : static_cast<DWORD>((stateName.size() + 1) * 2)};
  std::memcpy(record.data(), &header, sizeof(header));
  if (!stateName.empty()) {
    for (char16_t c : stateName) {
      // Each UTF-16 unit is stored low byte first.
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
  // Looked up by name at the wake itself, so the event may be created after it was registered; a
  // name that is absent or belongs to another kind of object is skipped.
  auto event = std::dynamic_pointer_cast<EventObject>(d.names.Find(name));
  if (!event) return;
  auto lock = d.scheduler.Lock();
  event->signalled_ = true;
  d.scheduler.Signal(*event);
}

void Record(DeviceState& d, PowerEventKind kind, int64_t atMs) {
  auto& pm = Power(d);
  std::lock_guard lock(pm.mu);
  // atMs may lie in the past, so the wall-clock time is counted back from now: an event at tick
  // 70000 recorded at tick 100000 gets the current UTC less 30000 ms.
  pm.events.push_back({kind, atMs, d.clock.UtcMs() - (d.clock.NowMs() - atMs)});
}

// Returns 0 for a missing key, a missing value or another type; callers treat 0 as a stage that is
// switched off or adds no time.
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

// Idle milliseconds after which the device suspends on the current power source, -1 for never.
// The stages follow one another: user idle, then system idle, then the suspend time-out.
int64_t SuspendAfterMs(DeviceState& d) {
  const bool external = CurrentPowerStatus(d).acLine == AC_LINE_ONLINE;
  const DWORD suspend = ReadTimeout(d, external ? u"ACSuspend" : u"BattSuspend");
  if (suspend == 0) return -1;
  // Summed in 64 bits so that large registry values cannot wrap. User idle 60, system idle 30 and
  // suspend 300 give 390000 ms.
  const int64_t seconds = int64_t{ReadTimeout(d, external ? u"ACUserIdle" : u"BattUserIdle")} +
                          ReadTimeout(d, external ? u"ACSystemIdle" : u"BattSystemIdle") + suspend;
  return seconds * 1000;
}

// Power-down: the notices, then the drivers. atMs is when the time-out ran out.
void GoToSleep(DeviceState& d, int64_t atMs) {
  Record(d, PowerEventKind::Suspend, atMs);
  Notify(d, PBT_TRANSITION, POWER_STATE_SUSPEND, u"suspend");
  SimulatePowerDown(*d.facade);
}

// Power-up: the drivers, the notices, the events registered for the wake; activity starts anew.
void WakeUp(DeviceState& d) {
  SimulatePowerUp(*d.facade);
  Record(d, PowerEventKind::Wake, d.clock.NowMs());
  Notify(d, PBT_RESUME, 0, u"");
  Notify(d, PBT_TRANSITION, POWER_STATE_ON, u"on");
  std::vector<std::u16string> wakeEvents;
  {
    auto& pm = Power(d);
    std::lock_guard lock(pm.mu);
    wakeEvents = pm.wakeEvents;
    // Without this the old idle time would still exceed the time-out, and the next DeviceAsleep
    // would send the device straight back to sleep.
    pm.lastActivityMs = d.clock.NowMs();
  }
  // Works on a copy, so mu is not held while the scheduler lock is taken.
  for (const auto& name : wakeEvents) SetNamedEvent(d, name);
}

}  // namespace

// Runs the whole cycle in one call and leaves the asleep flag alone. Holding transition throughout
// keeps time-outs and the power button from starting a change of their own in the middle.
void SuspendAndWakeNow(DeviceState& d) {
  int64_t sleepMs = 0;
  {
    auto& pm = Power(d);
    std::lock_guard lock(pm.mu);
    sleepMs = pm.suspendMs;
  }
  std::lock_guard transition(Power(d).transition);
  // Must come before the clock jump, so that the suspend is recorded with the time before the
  // sleep and the wake with the time after it.
  GoToSleep(d, d.clock.NowMs());
  d.clock.SetUtcMs(d.clock.UtcMs() + sleepMs);  // the real-time clock ran while the device slept
  WakeUp(d);
}

// Sleep by time-out starts only when someone asks, here. The asleep flag is set under mu before
// the notices go out, and transition makes a second caller wait until the power-down is complete.
bool DeviceAsleep(DeviceState& d) {
  const int64_t after = SuspendAfterMs(d);
  auto& pm = Power(d);
  std::lock_guard transition(pm.transition);
  int64_t dueMs = 0;
  {
    std::lock_guard lock(pm.mu);
    if (pm.asleep) return true;
    // With after at -1 this sum means nothing; the next line returns before it is used.
    dueMs = pm.lastActivityMs + after;
    if (after < 0 || d.clock.NowMs() < dueMs) return false;
    pm.asleep = true;
  }
  // Passes the due time, not the present: with activity at 10000 and a time-out of 390000, a query
  // at 500000 records the suspend at 400000.
  GoToSleep(d, dueMs);
  return true;
}

// Of several callers only the one that clears the flag runs WakeUp, so a sleep is followed by one
// set of wake notices.
bool WakeFromSleep(DeviceState& d) {
  auto& pm = Power(d);
  std::lock_guard transition(pm.transition);
  {
    std::lock_guard lock(pm.mu);
    if (!pm.asleep) return false;
    pm.asleep = false;
  }
  WakeUp(d);
  return true;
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

// Acts as a toggle: a sleeping device wakes and that ends the press, an awake one goes to sleep at
// once, whatever the time-outs say.
void PressPowerButton(Device& device) {
  DeviceState& d = device.State();
  if (WakeFromSleep(d)) return;
  auto& pm = Power(d);
  std::lock_guard transition(pm.transition);
  {
    std::lock_guard lock(pm.mu);
    // Another thread may have put the device to sleep after WakeFromSleep let go of transition; a
    // second power-down must not follow.
    if (pm.asleep) return;
    pm.asleep = true;
  }
  GoToSleep(d, d.clock.NowMs());
}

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
      // Taken back under the same lock that read it, so one signal is counted once; signals set
      // again before the next query merge into one.
      event->signalled_ = false;
    }
    if (reload) {
      std::lock_guard lock(Power(d).mu);
      ++Power(d).timeoutReloads;
    }
  }
  // Called before mu is taken, since it locks transition and mu itself. The query can therefore
  // put the device to sleep.
  const bool asleep = DeviceAsleep(d);
  const bool external = CurrentPowerStatus(d).acLine == AC_LINE_ONLINE;
  const DWORD userIdleS = ReadTimeout(d, external ? u"ACUserIdle" : u"BattUserIdle");
  const int64_t suspendAfter = SuspendAfterMs(d);
  auto& pm = Power(d);
  std::lock_guard lock(pm.mu);
  ActivityState s;
  s.idleMs = d.clock.NowMs() - pm.lastActivityMs;
  s.userIdle = userIdleS != 0 && s.idleMs >= static_cast<int64_t>(userIdleS) * 1000;
  // suspendAfter is -1 when suspending is off, which must be ruled out first because any idle time
  // exceeds it.
  s.suspendDue = suspendAfter >= 0 && s.idleMs >= suspendAfter;
  s.suspended = asleep;
  s.timeoutReloads = pm.timeoutReloads;
  return s;
}

}  // namespace ce::sim

namespace ce {

// Blocks the calling guest thread through the power-down and the wake, and returns with the device
// running again.
void GwesPowerOffSystem() { sim::SuspendAndWakeNow(*sim::Guest().device); }

BOOL CeRunAppAtEvent(LPCWSTR appName, LONG whichEvent) {
  sim::ThreadState& self = sim::Guest();
  if (appName == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  const std::u16string app(appName);
  // rfind with position 0 matches at the start only, so this tests for the prefix.
  if (app.rfind(sim::kNamedEventPrefix, 0) != 0 ||
      (whichEvent != NOTIFICATION_EVENT_NONE && whichEvent != NOTIFICATION_EVENT_WAKEUP)) {
    self.last_error = ERROR_NOT_SUPPORTED;  // only named events on wake are delivered
    return FALSE;
  }
  const std::u16string name = app.substr(sim::kNamedEventPrefix.size());
  auto& pm = sim::Power(*self.device);
  std::lock_guard lock(pm.mu);
  // Removing the name first keeps it from being listed twice when registered again. With
  // NOTIFICATION_EVENT_NONE the removal is all that happens, and it succeeds even if the name was
  // not listed.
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
  // A registration needs a real queue and at least one flag bit, since Notify would never match a
  // mask of 0.
  auto registration = std::make_shared<sim::PowerRegistration>(handle->Queue(), flags);
  {
    auto& pm = sim::Power(*self.device);
    std::lock_guard lock(pm.mu);
    // Entries whose registration has gone are swept out here, which keeps the list from growing
    // with every request.
    std::erase_if(pm.registrations, [](const auto& w) { return w.expired(); });
    pm.registrations.push_back(registration);
  }
  // The handle table takes over ownership; the list above keeps only its weak pointer.
  return self.device->handles.Add(registration, self.process->id);
}

DWORD StopPowerNotifications(HANDLE notifications) {
  sim::ThreadState& self = sim::Guest();
  // Checks the object's type first, so a handle of another kind is refused instead of closed.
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
  // Restarts the idle count but does not touch the asleep flag, so it delays a sleep and never
  // ends one.
  pm.lastActivityMs = self.device->clock.NowMs();
}

}  // namespace ce
