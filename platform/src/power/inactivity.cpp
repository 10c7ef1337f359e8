/*
 * Decides whether the screen is dark and whether a person's input reaches the programs.
 * TakeUserInput first drops the tail of a tap that lit the screen, then deals with a sleeping
 * device, then with a dark one; input it lets through restarts the idle time. The swallowingTap
 * flag carries a tap's state between calls, and its mutex is never held during calls into the
 * power manager.
 */
#include "platform/src/power/inactivity.h"

#include <mutex>

#include "ce/power.h"
#include "ce/registry.h"
#include "platform/src/common/device_extension.h"
#include "platform/src/power/battery.h"
#include "platform/src/power/power_manager.h"
#include "platform/src/registry/registry.h"

namespace ce::sim {
namespace {

struct InactivityState {
  explicit InactivityState(DeviceState&) {}
  std::mutex mu;
  bool swallowingTap = false;  // the rest of a tap that woke the screen
};

InactivityState& Inactivity(DeviceState& d) { return DeviceExtension<InactivityState>(d); }

DWORD ReadBacklight(DeviceState& d, const char16_t* name, DWORD fallback) {
  HKEY key;
  // Opened afresh for each query, so a changed setting applies at once. A missing key, a missing
  // value or another type gives the fallback.
  if (d.registry->OpenKey(HKEY_CURRENT_USER, u"ControlPanel\\Backlight", 0, &key) != ERROR_SUCCESS) return fallback;
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof(value);
  if (d.registry->QueryValue(key, name, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    value = fallback;
  }
  d.registry->CloseKey(key);
  return value;
}

}  // namespace

bool BacklightDark(DeviceState& d) {
  if (DeviceAsleep(d)) return true;
  const bool external = CurrentPowerStatus(d).acLine == AC_LINE_ONLINE;
  if (ReadBacklight(d, external ? u"UseExt" : u"UseBattery", 1) == 0) return false;
  const DWORD seconds = ReadBacklight(d, external ? u"ACTimeout" : u"BatteryTimeout", 0);
  // A time-out of 0 never darkens; 30 darkens from 30000 idle ms on.
  return seconds != 0 && IdleMs(d) >= static_cast<int64_t>(seconds) * 1000;
}

bool TakeUserInput(DeviceState& d, UserInput input) {
  InactivityState& s = Inactivity(d);
  {
    std::lock_guard lock(s.mu);
    // A key passes by without ending the swallowing, while a new TapDown ends it and is judged
    // afresh below.
    if (s.swallowingTap && input != UserInput::Key) {
      if (input == UserInput::TapMoveOrUp) return true;
      s.swallowingTap = false;
    }
  }
  if (DeviceAsleep(d)) {
    if (input == UserInput::TapMoveOrUp) return true;
    // A tap or a key wakes the device and does nothing more; the rest of the tap is its own.
    WakeFromSleep(d);
    // Only a tap has moves and a release still to come; a key leaves nothing to swallow.
    if (input == UserInput::TapDown) {
      std::lock_guard lock(s.mu);
      s.swallowingTap = true;
    }
    return true;
  }
  const bool dark = BacklightDark(d);
  if (!dark) {
    NoteActivity(d);
    return false;
  }
  if (input == UserInput::Key) {  // a key lights the screen and does its work
    NoteActivity(d);
    return false;
  }
  if (input == UserInput::TapMoveOrUp) return true;
  // When tapping does not light the screen, the tap is dropped without counting as activity.
  if (ReadBacklight(d, u"TurnOnByTapping", 0) != 0) {
    NoteActivity(d);
    std::lock_guard lock(s.mu);
    s.swallowingTap = true;
  }
  return true;
}

}  // namespace ce::sim
