// System time of the device. Setting it changes the device clock only, never the host's.
#pragma once

#include "ce/types.h"

namespace ce {

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1-12
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

void GetSystemTime(LPSYSTEMTIME utc);
void GetLocalTime(LPSYSTEMTIME local);
BOOL SetSystemTime(const SYSTEMTIME* utc);
BOOL SetLocalTime(const SYSTEMTIME* local);

// FILETIME: 100-ns intervals since 1601-01-01 UTC.
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft);
BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st);
BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// Time zone: local = UTC - (Bias + StandardBias) minutes in standard time and
// UTC - (Bias + DaylightBias) in daylight time. Whether daylight time is in effect comes from
// the zone's rules when the automatic switch is on (SetAutoDaylightTime), else from
// SetDaylightTime. Rules: a date with wYear 0 is "the wDay-th (5 = last) wDayOfWeek of wMonth
// at wHour:wMinute" in local time before the switch; wMonth 0 means no daylight time.
// The device starts in UTC with both switches off.
struct TIME_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;
inline constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
inline constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
inline constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
inline constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFFu;
static_assert(sizeof(SYSTEMTIME) == 16);
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tzi);
BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* tzi);
// The device's time-zone call: the same as SetTimeZoneInformation.
BOOL SetMeridianInformation(const TIME_ZONE_INFORMATION* tzi);
// Whether daylight time is in effect, used while the automatic switch is off.
void SetDaylightTime(DWORD inEffect);
// The automatic daylight-saving switch: on, the zone's rules decide at every time read.
void SetAutoDaylightTime(BOOL on);

}  // namespace ce
