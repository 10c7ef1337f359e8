// Power: battery and charger status, power-off (suspend) and wake, wake-up notifications,
// the power manager's notification queues and activity time-outs.
#pragma once

#include "ce/types.h"

namespace ce {

inline constexpr BYTE AC_LINE_OFFLINE = 0;
inline constexpr BYTE AC_LINE_ONLINE = 1;
inline constexpr BYTE AC_LINE_UNKNOWN = 0xFF;
inline constexpr BYTE BATTERY_FLAG_HIGH = 0x01;
inline constexpr BYTE BATTERY_FLAG_LOW = 0x02;
inline constexpr BYTE BATTERY_FLAG_CRITICAL = 0x04;
inline constexpr BYTE BATTERY_FLAG_CHARGING = 0x08;
inline constexpr BYTE BATTERY_FLAG_NO_BATTERY = 0x80;
inline constexpr BYTE BATTERY_FLAG_UNKNOWN = 0xFF;
inline constexpr BYTE BATTERY_PERCENTAGE_UNKNOWN = 0xFF;

// The extended power status record (56 bytes, little-endian like the device).
struct SYSTEM_POWER_STATUS_EX2 {
  BYTE ACLineStatus;
  BYTE BatteryFlag;
  BYTE BatteryLifePercent;
  BYTE Reserved1;
  DWORD BatteryLifeTime;      // seconds, 0xFFFFFFFF unknown
  DWORD BatteryFullLifeTime;  // seconds, 0xFFFFFFFF unknown
  BYTE Reserved2;
  BYTE BackupBatteryFlag;
  BYTE BackupBatteryLifePercent;
  BYTE Reserved3;
  DWORD BackupBatteryLifeTime;
  DWORD BackupBatteryFullLifeTime;
  DWORD BatteryVoltage;  // mV
  DWORD BatteryCurrent;  // mA
  DWORD BatteryAverageCurrent;
  DWORD BatteryAverageInterval;
  DWORD BatterymAHourConsumed;
  DWORD BatteryTemperature;  // 0.1 degrees Celsius
  DWORD BackupBatteryVoltage;
  BYTE BatteryChemistry;
  BYTE Reserved4[3];
};
static_assert(sizeof(SYSTEM_POWER_STATUS_EX2) == 56);

// The older power status record (24 bytes, the first fields of the extended one).
struct SYSTEM_POWER_STATUS_EX {
  BYTE ACLineStatus;
  BYTE BatteryFlag;
  BYTE BatteryLifePercent;
  BYTE Reserved1;
  DWORD BatteryLifeTime;
  DWORD BatteryFullLifeTime;
  BYTE Reserved2;
  BYTE BackupBatteryFlag;
  BYTE BackupBatteryLifePercent;
  BYTE Reserved3;
  DWORD BackupBatteryLifeTime;
  DWORD BackupBatteryFullLifeTime;
};
static_assert(sizeof(SYSTEM_POWER_STATUS_EX) == 24);

// FALSE for a null record.
BOOL GetSystemPowerStatusEx(SYSTEM_POWER_STATUS_EX* status, BOOL update);

// Copies up to `length` bytes of the record; returns the bytes copied (0 for a null record).
DWORD GetSystemPowerStatusEx2(SYSTEM_POWER_STATUS_EX2* status, DWORD length, BOOL update);

// Power-off: the device suspends and returns from this call after the next wake.
void GwesPowerOffSystem();

// Wake-up notifications: "\\.\Notifications\NamedEvents\NAME" sets the named event NAME when
// the event happens; event 0 removes every registration of that name.
inline constexpr LONG NOTIFICATION_EVENT_NONE = 0;
inline constexpr LONG NOTIFICATION_EVENT_WAKEUP = 11;
BOOL CeRunAppAtEvent(LPCWSTR appName, LONG whichEvent);

// Power notifications into a point-to-point queue (ce/msgqueue.h): POWER_BROADCAST records.
inline constexpr DWORD PBT_TRANSITION = 0x00000001;
inline constexpr DWORD PBT_RESUME = 0x00000002;
inline constexpr DWORD PBT_POWERSTATUSCHANGE = 0x00000004;
inline constexpr DWORD POWER_NOTIFY_ALL = 0xFFFFFFFFu;
inline constexpr DWORD POWER_STATE_ON = 0x00010000;
inline constexpr DWORD POWER_STATE_OFF = 0x00020000;
inline constexpr DWORD POWER_STATE_CRITICAL = 0x00040000;
inline constexpr DWORD POWER_STATE_SUSPEND = 0x00200000;
struct POWER_BROADCAST_HEADER {
  DWORD Message;  // PBT_*
  DWORD Flags;    // POWER_STATE_* for a transition
  DWORD Length;   // bytes of the state name that follows (UTF-16 with terminator)
};
static_assert(sizeof(POWER_BROADCAST_HEADER) == 12);
HANDLE RequestPowerNotifications(HANDLE queue, DWORD flags);
DWORD StopPowerNotifications(HANDLE notifications);

// Activity: user input (or a program) restarts the idle timers; the power manager reloads its
// time-outs (HKLM\SYSTEM\CurrentControlSet\Control\Power\Timeouts) when the named event
// "PowerManager/ReloadActivityTimeouts" is set.
void SystemIdleTimerReset();

}  // namespace ce
