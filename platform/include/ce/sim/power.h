// Scripted power of a device: battery and charger, suspend and wake, restarts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ce::sim {

class Device;

// One point of the battery script, at a device tick. Between two points with the same line
// state the percentage moves linearly (a drain or a charge); the state holds after the last.
struct BatteryPoint {
  int64_t atMs = 0;
  uint8_t acLine = 1;     // 0 off, 1 on, 255 unknown
  uint8_t percent = 100;  // 0..100, 255 unknown
  bool charging = false;
  std::optional<uint8_t> flag;  // battery flag as given; else derived from the state
};
// Replaces the script (an empty script: external power, 100 %, not charging).
void SetBatteryScript(Device& device, std::vector<BatteryPoint> script);

struct PowerStatus {
  uint8_t acLine = 1;
  uint8_t batteryFlag = 1;
  uint8_t percent = 100;
};
PowerStatus GetPowerStatus(Device& device);  // at the device's current tick

// Suspend and wake. The device sleeps for the scripted time (default 60 s): the wall clock
// jumps by it, the tick does not move.
void SetSuspendDuration(Device& device, int64_t ms);
// From the host: suspend now and wake after the scripted time.
void SuspendAndWake(Device& device);
enum class PowerEventKind { Suspend, Wake };
struct PowerEvent {
  PowerEventKind kind;
  int64_t deviceMs = 0;
  int64_t utcMs = 0;
};
std::vector<PowerEvent> PowerEvents(Device& device);

// The power button: a sleeping device wakes, an awake one goes to sleep until a tap, a key or
// the button wakes it.
void PressPowerButton(Device& device);

// Activity: milliseconds since the last activity and whether the time-outs (seconds, from
// the registry's Timeouts key for the current power source; 0 = never) have run out. The
// stages follow one another: ACUserIdle / BattUserIdle, then ACSystemIdle / BattSystemIdle,
// then ACSuspend / BattSuspend, after which the device goes to sleep. Asleep, the screen is
// dark and the first tap or key only wakes it (the tick runs on here while it sleeps).
struct ActivityState {
  int64_t idleMs = 0;
  bool userIdle = false;
  bool suspendDue = false;
  bool suspended = false;
  uint32_t timeoutReloads = 0;
};
ActivityState GetActivityState(Device& device);

// Restarts. A warm restart keeps the RAM object store and the registry; a clean one (the
// clean-restart flag) wipes them. Persistent volumes survive both. Every guest process ends
// first, and so does a program started while they end (a program may start one at the moment a
// restart is asked for); then the boot function runs (the system's start-up). A restart the device's code asks
// for holds the device's clock from the request until it is counted, so the boot function may
// start programs but must not wait for device time.
enum class RestartKind { Warm, Clean };
void SetBootFunction(Device& device, std::function<void(Device&)> boot);
// Top-level folders that survive a clean restart (default: MyFlashDisk, ShellDisk, SDMMC and
// Windows, which stands for the ROM).
void SetPersistentFolders(Device& device, std::vector<std::u16string> folders);
// From the host: restart now and return after the boot function.
void RestartDevice(Device& device, RestartKind kind);
// Restarts so far and the kind of the last one.
struct RestartRecord {
  uint32_t count = 0;
  std::optional<RestartKind> last;
};
RestartRecord GetRestartRecord(Device& device);
// Host: waits until a restart the device's code asked for has finished (false on time-out).
bool WaitForRestart(Device& device, uint32_t count, int64_t hostTimeoutMs);

}  // namespace ce::sim
