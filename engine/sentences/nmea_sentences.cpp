#include "engine/sentences/nmea_sentences.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "engine/sentences/host_sentence.h"

namespace {

// Bounded printf into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  char buf[160];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return std::string();
  return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

// ddmm.mmmm (dddmm.mmmm for width 10). The angle is rounded once, to whole ten-thousandths of a
// minute, and printed from that integer: minutes that round up to 60 carry into the degrees.
std::string NmeaAngleField(double degrees, int width) {
  const double a = std::fabs(degrees);
  if (!(a <= 360.0)) return Format("%0*.4f", width, 0.0);
  const long long units = std::llround(a * 600000.0);  // 1e-4 minute each
  const long long whole = units / 600000;
  const long long minutes = units % 600000 / 10000;
  const long long fraction = units % 10000;
  return Format("%0*lld%02lld.%04lld", width - 7, whole, minutes, fraction);
}

char ModeLetter(const FixReport& r) {
  if (r.fix_mode < 2) return r.quality == 6 ? 'E' : 'N';
  return r.quality == 2 ? 'D' : 'A';
}

std::string TimeField(const FixReport& r) {
  if (!Nmea_Report_Has_Time(r)) return std::string();
  return Format("%02d%02d%02d.%03d", r.hour, r.minute, r.second, r.milliseconds % 1000);
}

std::string DateField(const FixReport& r) {
  if (!Nmea_Report_Has_Time(r)) return std::string();
  return Format("%02d%02d%02d", r.day, r.month + 1, r.year % 100);
}

std::string PositionFields(const FixReport& r) {
  if (!Nmea_Report_Has_Position(r)) return ",,,";
  return NmeaAngleField(r.latitude, 9) + (r.latitude >= 0 ? ",N," : ",S,") + NmeaAngleField(r.longitude, 10) +
         (r.longitude >= 0 ? ",E" : ",W");
}

}  // namespace

bool Nmea_Report_Has_Position(const FixReport& r) { return r.fix_mode >= 2 || r.quality == kNmeaQualityEstimated; }

bool Nmea_Report_Has_Time(const FixReport& r) {
  const int64_t seconds = static_cast<int64_t>(r.gps_week) * kSecondsPerWeek + r.gps_second;
  return r.gps_week >= 1 && seconds < kGpsSecondsMaxValid;
}

double Host_To_Nmea_Angle(double x) {
  const double whole = std::trunc(x);
  const double fraction = std::fabs(x - whole);
  return std::fabs(whole) * 100.0 + fraction * 60.0;
}

int Host_Nmea_Sv_Number(int prn) {
  if (prn >= 1 && prn <= 32) return prn;
  if (prn >= 120 && prn <= 138) return prn - 87;
  return 0;
}

std::string Nmea_Gga_Body(const FixReport& r) {
  if (!Nmea_Report_Has_Position(r)) return "GPGGA," + TimeField(r) + ",,,,," + Format("%d", r.quality) + ",0,,,,,,,";
  std::string s = "GPGGA," + TimeField(r) + "," + PositionFields(r) + Format(",%d,%d,", r.quality, r.used_count);
  if (r.fix_mode != 1) s += Format("%.2f", r.hdop);
  s += Format(",%.1f,M,%.1f,M", r.altitude, r.height - r.altitude);
  s += r.quality == 2 ? Format(",%.1f,%d", r.diff_age, r.diff_station) : std::string(",,");
  return s;
}

std::string Nmea_Gsa_Body(const FixReport& r) {
  std::string s = Format("GPGSA,A,%d", r.fix_mode);
  // Without a fix no satellite is used and no geometry has a dilution.
  const bool fix = r.fix_mode >= 2;
  for (int i = 0; i < 12; ++i) s += fix && r.used_list[i] != 0 ? Format(",%02d", r.used_list[i]) : std::string(",");
  s += fix ? Format(",%.2f,%.2f,%.2f", r.pdop, r.hdop, r.vdop) : std::string(",,,");
  return s;
}

std::vector<std::string> Nmea_Gsv_Bodies(const FixReport& r) {
  std::vector<std::string> out;
  const int count = r.in_view_count > kFixReportMaxSv ? kFixReportMaxSv : r.in_view_count;
  const int messages = (count + 3) / 4;
  for (int k = 1; k <= messages; ++k) {
    std::string s = Format("GPGSV,%d,%d,%d", messages, k, count);
    for (int i = (k - 1) * 4; i < count && i < k * 4; ++i) {
      // A satellite whose place in the sky is not known yet has empty elevation and azimuth.
      if (r.elevation[i] == kFixReportUnknownElevation) {
        s += Format(",%02d,,,", r.in_view_list[i]);
      } else {
        s += Format(",%02d,%02d,%03d,", r.in_view_list[i], r.elevation[i], r.azimuth[i]);
      }
      if (r.signal_level[i] != 0) s += Format("%d", r.signal_level[i]);
    }
    out.push_back(s);
  }
  return out;
}

namespace {

// A known figure with three or two decimals, an unknown (NaN) one as an empty field.
std::string KnownField(int decimals, double value) {
  if (!std::isfinite(value)) return std::string();
  return decimals == 3 ? Format("%.3f", value) : Format("%.2f", value);
}

}  // namespace

std::string Nmea_Rmc_Body(const FixReport& r) {
  const char status = (r.fix_mode == 2 || r.fix_mode == 3) ? 'A' : 'V';
  // Built by appending: an empty field after a literal in one expression draws a false overlap
  // warning from the optimiser at -O3.
  std::string motion = ",";
  if (Nmea_Report_Has_Position(r)) {
    motion += KnownField(3, r.speed * kKnotsPerMps);
    motion += ',';
    motion += KnownField(2, r.course);
    motion += ',';
  } else {
    motion += ",,";
  }
  return "GPRMC," + TimeField(r) + Format(",%c,", status) + PositionFields(r) + motion + DateField(r) +
         Format(",,%c", ModeLetter(r));
}

std::string Nmea_Vtg_Body(const FixReport& r) {
  if (!Nmea_Report_Has_Position(r)) return Format("GPVTG,,T,,M,,N,,K,%c", ModeLetter(r));
  std::string body = "GPVTG,";
  body += KnownField(2, r.course);
  body += ",T,,M,";
  body += KnownField(3, r.speed * kKnotsPerMps);
  body += ",N,";
  body += KnownField(3, r.speed * 3.6);
  body += Format(",K,%c", ModeLetter(r));
  return body;
}

std::vector<std::string> Host_Build_Nmea_Sentences(const FixReport& r) {
  std::vector<std::string> out;
  // The limits hold back a position beyond them; a set without a position has nothing to hold back.
  // An unknown speed (NaN) is none beyond them.
  if (Nmea_Report_Has_Position(r) && (r.speed > kNmeaMaxSpeed || !(r.height <= kNmeaMaxHeight))) return out;
  out.push_back(Host_Frame_Sentence(Nmea_Gga_Body(r)));
  out.push_back(Host_Frame_Sentence(Nmea_Gsa_Body(r)));
  for (const std::string& body : Nmea_Gsv_Bodies(r)) out.push_back(Host_Frame_Sentence(body));
  out.push_back(Host_Frame_Sentence(Nmea_Rmc_Body(r)));
  out.push_back(Host_Frame_Sentence(Nmea_Vtg_Body(r)));
  return out;
}
