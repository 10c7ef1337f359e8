// Calendar time on the platform's clocks (100-ns file-time scale).
#include "ce/systime.h"
#include "engine/link_host/host_services_ce.h"

namespace {

constexpr int64_t kFileTime1970 = 116444736000000000LL;  // 100-ns units from 1601 to 1970
constexpr int64_t kTicksPerSecond = 10000000LL;

int64_t ToInt(const ce::FILETIME& ft) {
  return static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}
ce::FILETIME ToFileTime(int64_t v) {
  ce::FILETIME ft;
  ft.dwLowDateTime = static_cast<ce::DWORD>(static_cast<uint64_t>(v));
  ft.dwHighDateTime = static_cast<ce::DWORD>(static_cast<uint64_t>(v) >> 32);
  return ft;
}

// Breaks a file time into calendar fields without any zone shift, so the caller decides whether
// the value is UTC or local. Months count from 0 and years from 1900.
void Split(int64_t filetime, HostCalRecord* out) {
  const ce::FILETIME ft = ToFileTime(filetime);
  ce::SYSTEMTIME st{};
  ce::FileTimeToSystemTime(&ft, &st);
  ce::SYSTEMTIME jan1{};
  jan1.wYear = st.wYear;
  jan1.wMonth = 1;
  jan1.wDay = 1;
  ce::FILETIME fj{};
  ce::SystemTimeToFileTime(&jan1, &fj);
  out->second = st.wSecond;
  out->minute = st.wMinute;
  out->hour = st.wHour;
  out->day = st.wDay;
  out->month = st.wMonth - 1;
  out->year = st.wYear - 1900;
  out->weekday = st.wDayOfWeek;
  // Whole days since midnight on 1 January of the same year, counted from 0. For 1 July 2010
  // 12:34:56 the difference is 181 days and 45296 seconds, and the integer division leaves 181.
  out->yearday = static_cast<int32_t>((filetime - ToInt(fj)) / (kTicksPerSecond * 86400));
  out->daylight = 0;
}

}  // namespace

int Host_Get_UTC_Time(HostCalTime* out, uint32_t* word) {
  ce::SYSTEMTIME st{};
  ce::GetSystemTime(&st);
  out->year = static_cast<uint16_t>(st.wYear - 1900);
  out->month = static_cast<uint8_t>(st.wMonth - 1);
  out->day = static_cast<uint8_t>(st.wDay);
  out->hour = static_cast<uint8_t>(st.wHour);
  out->minute = static_cast<uint8_t>(st.wMinute);
  out->second = static_cast<uint8_t>(st.wSecond);
  out->millisecond = st.wMilliseconds;
  // The second output is optional; when given, it is set to 0.
  if (word != nullptr) *word = 0;
  return 0;
}

int Host_Get_UTC_Seconds(int64_t* seconds, double* millis) {
  ce::SYSTEMTIME st{};
  ce::GetSystemTime(&st);
  ce::FILETIME ft{};
  if (!ce::SystemTimeToFileTime(&st, &ft)) return 0;
  const int64_t since_1970 = ToInt(ft) - kFileTime1970;
  // A clock set before 1970 counts as unreadable, and both outputs are left as they were.
  if (since_1970 < 0) return 0;
  *seconds = since_1970 / kTicksPerSecond;
  *millis = static_cast<double>(st.wMilliseconds);
  return 1;
}

void Host_Split_Time(int64_t seconds, HostCalRecord* out) { Split(seconds * kTicksPerSecond + kFileTime1970, out); }

// The zone shift is applied to the file time before splitting, so a change of day, month or year
// carries into the fields.
void Host_Local_Time(int64_t seconds, HostCalRecord* out) {
  const ce::FILETIME utc = ToFileTime(seconds * kTicksPerSecond + kFileTime1970);
  ce::FILETIME local{};
  ce::FileTimeToLocalFileTime(&utc, &local);
  Split(ToInt(local), out);
}

// Inverse of Host_Local_Time. Only the date and time fields are read; weekday, yearday and
// daylight are ignored. Fields that form no valid date give -1.
int64_t Host_Make_Time(const HostCalRecord* local) {
  ce::SYSTEMTIME st{};
  st.wYear = static_cast<ce::WORD>(local->year + 1900);
  st.wMonth = static_cast<ce::WORD>(local->month + 1);
  st.wDay = static_cast<ce::WORD>(local->day);
  st.wHour = static_cast<ce::WORD>(local->hour);
  st.wMinute = static_cast<ce::WORD>(local->minute);
  st.wSecond = static_cast<ce::WORD>(local->second);
  ce::FILETIME lft{}, utc{};
  if (!ce::SystemTimeToFileTime(&st, &lft)) return -1;
  ce::LocalFileTimeToFileTime(&lft, &utc);
  return (ToInt(utc) - kFileTime1970) / kTicksPerSecond;
}
