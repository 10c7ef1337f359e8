// System time on the device clock, calendar conversions and the time zone.
#include "ce/systime.h"

#include "ce/civil_date.h"
#include "platform/sim/device_state.h"

namespace ce {
namespace {

// Converts between calendar time, 100-ns tick counts and local time, and reads or sets the device
// clock. SYSTEMTIME values pass through milliseconds since 1970 by way of ToUnixMs and FromUnixMs;
// FILETIME values are split and joined by FileTicks and ToFileTime. Zone picks the bias for a UTC
// moment from the device's zone settings, which are shared state guarded by tz_mu. Zone takes that
// lock itself, so its callers must not be holding it.
constexpr int64_t kFileTimeOf1970 = 116444736000000000;  // 100-ns units from 1601 to 1970
constexpr int64_t kTicksPerMs = 10000;

// The day of the week is not checked. The floor of 1601 keeps tick counts from going negative, and
// the month is tested before it is used to look up the month's length.
bool Valid(const SYSTEMTIME& st) {
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1) return false;
  return st.wDay <= civil::DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
         st.wMilliseconds < 1000;
}

// Milliseconds since 1970 of a valid SYSTEMTIME.
int64_t ToUnixMs(const SYSTEMTIME& st) {
  const int64_t days = civil::DaysFromCivil(st.wYear, st.wMonth, st.wDay);
  return ((days * 24 + st.wHour) * 60 + st.wMinute) * 60000 + st.wSecond * 1000 + st.wMilliseconds;
}

SYSTEMTIME FromUnixMs(int64_t ms) {
  int64_t days = ms / 86400000;
  int64_t rest = ms % 86400000;
  // Division truncates toward zero, so times before 1970 need their day moved back: -1 ms gives
  // day 0 and rest -1, corrected to day -1 and rest 86399999, which is 1969-12-31 23:59:59.999.
  if (rest < 0) {
    rest += 86400000;
    --days;
  }
  const civil::Date date = civil::CivilFromDays(days);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(date.year);
  st.wMonth = static_cast<WORD>(date.month);
  st.wDay = static_cast<WORD>(date.day);
  // days % 7 lies in -6 to 6 and adding 11 makes it positive: day 0 gives 11 % 7 = 4, day -1 gives
  // 10 % 7 = 3, a Wednesday.
  st.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  st.wHour = static_cast<WORD>(rest / 3600000);
  st.wMinute = static_cast<WORD>(rest / 60000 % 60);
  st.wSecond = static_cast<WORD>(rest / 1000 % 60);
  st.wMilliseconds = static_cast<WORD>(rest % 1000);
  return st;
}

int64_t FileTicks(const FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

FILETIME ToFileTime(uint64_t ticks) { return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

// A zero month in either rule means the zone has no switch dates.
bool HasRules(const TIME_ZONE_INFORMATION& tz) { return tz.DaylightDate.wMonth != 0 && tz.StandardDate.wMonth != 0; }

// Local milliseconds since 1970 at which a switch rule falls in `year`.
int64_t RuleLocalMs(const SYSTEMTIME& rule, int64_t year) {
  if (rule.wMonth < 1 || rule.wMonth > 12) return 0;
  int64_t day = rule.wDay;
  if (rule.wYear == 0) {
    const int64_t first = civil::DaysFromCivil(year, rule.wMonth, 1);
    const int64_t firstDow = ((first % 7) + 11) % 7;  // 1970-01-01 was a Thursday
    const int64_t monthDays = civil::DaysInMonth(year, rule.wMonth);
    const int64_t week = rule.wDay < 1 ? 1 : (rule.wDay > 5 ? 5 : rule.wDay);
    // With no year the rule names a weekday, and week 5 means the last one. For Sunday (0), week
    // 5, in a 31-day month that starts on Thursday (4), the first Sunday is day 4, adding 28 gives
    // 32, and the loop steps back to 25.
    day = 1 + ((static_cast<int64_t>(rule.wDayOfWeek % 7) - firstDow + 7) % 7) + (week - 1) * 7;
    while (day > monthDays) day -= 7;
  } else {
    // A rule with a year is one fixed date, so the caller's year is ignored.
    year = rule.wYear;
  }
  const int64_t days = civil::DaysFromCivil(year, rule.wMonth, day);
  return ((days * 24 + rule.wHour) * 60 + rule.wMinute) * 60000 + rule.wSecond * 1000 + rule.wMilliseconds;
}

bool InDaylightByRules(const TIME_ZONE_INFORMATION& tz, int64_t utcMs) {
  const int64_t standardOffset = (static_cast<int64_t>(tz.Bias) + tz.StandardBias) * 60000;
  const int64_t daylightOffset = (static_cast<int64_t>(tz.Bias) + tz.DaylightBias) * 60000;
  const int64_t localStd = utcMs - standardOffset;
  // The rules are applied to the year in local standard time, which can differ from the UTC year
  // around New Year. The extra subtraction rounds the day down for times before 1970.
  const int64_t year = civil::CivilFromDays(localStd / 86400000 - (localStd % 86400000 < 0 ? 1 : 0)).year;
  const int64_t start = RuleLocalMs(tz.DaylightDate, year) + standardOffset;  // given in standard time
  const int64_t end = RuleLocalMs(tz.StandardDate, year) + daylightOffset;    // given in daylight time
  if (start < end) return utcMs >= start && utcMs < end;
  return !(utcMs >= end && utcMs < start);  // southern hemisphere: daylight time spans the new year
}

struct ZoneAt {
  int64_t biasMinutes;  // add to local time to get UTC
  DWORD id;
};

ZoneAt Zone(sim::DeviceState& d, int64_t utcMs) {
  std::lock_guard lock(d.tz_mu);
  const bool rules = HasRules(d.tz);
  // With automatic switching off, the flag set by SetDaylightTime decides alone, even in a zone
  // without rules.
  const bool daylight = d.auto_daylight ? (rules && InDaylightByRules(d.tz, utcMs)) : d.daylight_in_effect;
  const int64_t bias = static_cast<int64_t>(d.tz.Bias) + (daylight ? d.tz.DaylightBias : d.tz.StandardBias);
  const DWORD id = daylight ? TIME_ZONE_ID_DAYLIGHT : (rules ? TIME_ZONE_ID_STANDARD : TIME_ZONE_ID_UNKNOWN);
  return {bias, id};
}

int64_t BiasMinutes(sim::DeviceState& d) { return Zone(d, d.clock.UtcMs()).biasMinutes; }

// UTC of a local time: standard time unless the result lies in daylight time.
int64_t LocalToUtcMs(sim::DeviceState& d, int64_t localMs) {
  int64_t standard;
  {
    std::lock_guard lock(d.tz_mu);
    standard = static_cast<int64_t>(d.tz.Bias) + d.tz.StandardBias;
  }
  // Treats the local time as standard time, then asks Zone which bias holds at that moment. With
  // Bias -60, StandardBias 0 and DaylightBias -60, 12:00 in summer gives a guess of 11:00 UTC;
  // Zone answers -120, so the result is 10:00 UTC.
  const int64_t guess = localMs + standard * 60000;
  return localMs + Zone(d, guess).biasMinutes * 60000;
}

}  // namespace

void GetSystemTime(LPSYSTEMTIME utc) {
  sim::ThreadState& self = sim::Guest();
  if (utc != nullptr) *utc = FromUnixMs(self.device->clock.UtcMs());
}

void GetLocalTime(LPSYSTEMTIME local) {
  sim::ThreadState& self = sim::Guest();
  const int64_t utc = self.device->clock.UtcMs();
  if (local != nullptr) *local = FromUnixMs(utc - Zone(*self.device, utc).biasMinutes * 60000);
}

BOOL SetSystemTime(const SYSTEMTIME* utc) {
  sim::ThreadState& self = sim::Guest();
  if (utc == nullptr || !Valid(*utc)) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  self.device->clock.SetUtcMs(ToUnixMs(*utc));
  return TRUE;
}

BOOL SetLocalTime(const SYSTEMTIME* local) {
  sim::ThreadState& self = sim::Guest();
  if (local == nullptr || !Valid(*local)) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  self.device->clock.SetUtcMs(LocalToUtcMs(*self.device, ToUnixMs(*local)));
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  if (st == nullptr || ft == nullptr || !Valid(*st)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *ft = ToFileTime(static_cast<uint64_t>(ToUnixMs(*st) * kTicksPerMs + kFileTimeOf1970));
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  // Ticks are handled as a signed count, so a set top bit would read as a negative time.
  if (ft == nullptr || st == nullptr || (ft->dwHighDateTime & 0x80000000u) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t ticks = FileTicks(*ft);
  const SYSTEMTIME result =
      FromUnixMs((ticks - kFileTimeOf1970) / kTicksPerMs - ((ticks - kFileTimeOf1970) % kTicksPerMs < 0 ? 1 : 0));
  // The largest 63-bit tick count falls in the year 30828, one past the last year Valid accepts.
  if (result.wYear > 30827) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *st = result;
  return TRUE;
}

// Applies the bias in force now, not the one at the given file time, so a winter time converted in
// summer is shifted by the daylight bias. LocalFileTimeToFileTime reverses it as long as the bias
// has not changed in between.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, LPFILETIME local) {
  sim::ThreadState& self = sim::Guest();
  if (utc == nullptr || local == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  *local = ToFileTime(static_cast<uint64_t>(FileTicks(*utc) - BiasMinutes(*self.device) * 60 * 10000000));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME utc) {
  sim::ThreadState& self = sim::Guest();
  if (utc == nullptr || local == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  *utc = ToFileTime(static_cast<uint64_t>(FileTicks(*local) + BiasMinutes(*self.device) * 60 * 10000000));
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  const auto x = static_cast<uint64_t>(FileTicks(*a));
  const auto y = static_cast<uint64_t>(FileTicks(*b));
  return x < y ? -1 : (x > y ? 1 : 0);
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tzi) {
  sim::ThreadState& self = sim::Guest();
  if (tzi == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return TIME_ZONE_ID_INVALID;
  }
  // Runs before the lock below because Zone locks tz_mu too.
  const DWORD id = Zone(*self.device, self.device->clock.UtcMs()).id;
  std::lock_guard lock(self.device->tz_mu);
  *tzi = self.device->tz;
  return id;
}

BOOL SetTimeZoneInformation(const TIME_ZONE_INFORMATION* tzi) {
  sim::ThreadState& self = sim::Guest();
  // A bias may reach one day either way, and month 0 passes because it marks a missing rule. A
  // failed check leaves the current zone untouched.
  if (tzi == nullptr || tzi->Bias < -24 * 60 || tzi->Bias > 24 * 60 || tzi->StandardBias < -24 * 60 ||
      tzi->StandardBias > 24 * 60 || tzi->DaylightBias < -24 * 60 || tzi->DaylightBias > 24 * 60 ||
      tzi->StandardDate.wMonth > 12 || tzi->DaylightDate.wMonth > 12) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return FALSE;
  }
  std::lock_guard lock(self.device->tz_mu);
  self.device->tz = *tzi;
  return TRUE;
}

BOOL SetMeridianInformation(const TIME_ZONE_INFORMATION* tzi) { return SetTimeZoneInformation(tzi); }

void SetDaylightTime(DWORD inEffect) {
  sim::ThreadState& self = sim::Guest();
  std::lock_guard lock(self.device->tz_mu);
  self.device->daylight_in_effect = inEffect != 0;
}

void SetAutoDaylightTime(BOOL on) {
  sim::ThreadState& self = sim::Guest();
  std::lock_guard lock(self.device->tz_mu);
  self.device->auto_daylight = on != FALSE;
}

}  // namespace ce
