/*
 * Builds the assistance sentences for the engine's port from a RINEX navigation file.
 * GpsAssist_Load reads the file and turns it down whole if one value would not fit its broadcast
 * field, while GpsAssist_Parse_Position and GpsAssist_Gps_Seconds turn a typed position and a
 * clock reading into the other inputs of GpsAssist_Build. That function writes time, position,
 * ionosphere and UTC first and ephemerides last, and does not repeat the header's range check, so
 * a file should pass the load first. Nothing is kept between calls.
 */
#include "tools/devsim/gps_assist.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <utility>

#include "engine/sentences/host_sentence.h"
#include "engine/timegeo/gps_time.h"
#include "tools/bbsim/scenario_atmos.h"
#include "tools/bbsim/scenario_leap.h"
#include "tools/bbsim/scenario_orbit.h"
#include "tools/testsupport/nav_encoder.h"

namespace devsim {
namespace {

// A satellite at -3 degrees is still sent, one at -6 is not.
constexpr double kHorizonMarginRad = -5.0 * std::numbers::pi / 180.0;

std::string Framed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Framed(const char* format, ...) {
  // vsnprintf cuts a longer body at 255 characters; the ephemeris sentence grows its own string
  // instead.
  char body[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(body, sizeof body, format, ap);
  va_end(ap);
  return Host_Frame_Sentence(body);
}

// The SV goes out in hexadecimal without padding, so PRN 32 is sent as 20.
std::string EphemerisSentence(int sv, const RawEphRecord& rec) {
  std::string body = "PNVQ710,";
  char text[16];
  std::snprintf(text, sizeof text, "%X", sv);
  body += text;
  for (uint32_t w : rec.eph.words) {
    // Only the low 24 bits of a word are sent, always as six digits: 0xFF00123A becomes 00123A.
    std::snprintf(text, sizeof text, ",%06X", w & 0xFFFFFFu);
    body += text;
  }
  return Host_Frame_Sentence(body);
}

}  // namespace

// On failure *out may already hold what was read, so callers must go by the return value; *error
// is written only on failure.
bool GpsAssist_Load(const std::string& path, RinexNavFile* out, std::string* error) {
  std::string why;
  if (!Rinex_Read_Nav(path, out, &why)) {
    *error = path + ": " + why;
    return false;
  }
  // Every record of a version 2 file is a GPS one: a skipped record is a malformed one.
  if (out->header.version < 3.0 && out->skipped_records > 0) {
    *error = path + ": " + std::to_string(out->skipped_records) + " malformed navigation record(s)";
    return false;
  }
  // One record out of range fails the whole file, and the message names the first such record.
  for (const RinexNavEph& e : out->eph) {
    const char* field = nullptr;
    if (!NavEnc_Rinex_Fits(e, &field)) {
      char text[96];
      std::snprintf(text, sizeof text, ": PRN %d at %04d-%02d-%02d %02d:%02d: %s out of range", e.prn, e.year, e.month,
                    e.day, e.hour, e.minute, field);
      *error = path + text;
      return false;
    }
  }
  if (out->eph.empty()) {
    *error = path + ": no GPS ephemeris";
    return false;
  }
  // The header's values go out in the fields of the ionosphere and UTC page, and its leap
  // seconds set the time sent: a value beyond its field is a damaged header.
  const char* field = nullptr;
  if (!NavEnc_Header_Fits(out->header, &field)) {
    *error = path + ": " + field + " out of range";
    return false;
  }
  return true;
}

// ecef is written only once all checks have passed, so a failed call leaves it as it was.
bool GpsAssist_Parse_Position(const std::string& text, double ecef[3], std::string* error) {
  const char* p = text.c_str();
  double v[3];
  for (int i = 0; i < 3; ++i) {
    char* end = nullptr;
    v[i] = std::strtod(p, &end);
    // A comma must follow the first two numbers and the end of the text the third. strtod skips
    // leading blanks, so "1, 2, 3" gets past this check, but a trailing blank does not.
    if (end == p || !std::isfinite(v[i]) || *end != (i < 2 ? ',' : '\0')) {
      *error = "expected X,Y,Z in metres (ECEF)";
      return false;
    }
    p = end + 1;
  }
  const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // Huge finite inputs whose squares overflow to infinity fail here too.
  if (!(r > 6.2e6 && r < 6.5e6)) {
    *error = "X,Y,Z is not near the Earth's surface";
    return false;
  }
  for (int i = 0; i < 3; ++i) ecef[i] = v[i];
  return true;
}

// With 18 leap seconds in the header, a UTC time 1000 s after the GPS epoch gives 1018. The
// fallback looks the count up twice because the first lookup uses a time still short by the count,
// which matters only close to a leap second.
double GpsAssist_Gps_Seconds(int64_t utc_ms, const RinexNavHeader& header) {
  const double unix_s = static_cast<double>(utc_ms) / 1000.0;
  const double gps_no_leap = unix_s - static_cast<double>(kGpsEpochUnix);
  // The count in force at that GPS time (UTC lags it by the count itself).
  const int leap =
      header.has_leap ? header.leap_seconds : Time_Get_Leap_Seconds(gps_no_leap + Time_Get_Leap_Seconds(gps_no_leap));
  return gps_no_leap + leap;
}

GpsAssistSet GpsAssist_Build(const RinexNavFile& nav, double gps_s, const double* ecef) {
  GpsAssistSet set;
  // This is the full week count since the GPS epoch, not reduced to the broadcast's fewer bits.
  const int week = static_cast<int>(std::floor(gps_s / kSecondsPerWeek));
  const double sow = gps_s - static_cast<double>(week) * kSecondsPerWeek;
  set.sentences.push_back(Framed("PNVQ712,%d,%.3f,%.0f", week, sow, kAssistTimeUncMs));
  if (ecef != nullptr) {
    double lat = 0, lon = 0, h = 0;
    bbsim::Sim_Ecef_To_Llh(ecef, &lat, &lon, &h);
    set.sentences.push_back(Framed("PNVQ713,%.8f,%.8f,%.1f,%.0f,%.0f,0,%.0f,68", lat * 180.0 / std::numbers::pi,
                                   lon * 180.0 / std::numbers::pi, h, kAssistHorizontalUncM, kAssistHorizontalUncM,
                                   kAssistVerticalUncM));
  }
  const RinexNavHeader& hd = nav.header;
  if (hd.has_iono) {
    const bbsim::SimIonoCounts k = bbsim::Sim_Iono_From_Header(hd.alpha, hd.beta);
    set.sentences.push_back(Framed("PNVQ715,%d,%d,%d,%d,%d,%d,%d,%d", k.alpha[0], k.alpha[1], k.alpha[2], k.alpha[3],
                                   k.beta[0], k.beta[1], k.beta[2], k.beta[3]));
  }
  NavEncIonoUtc u;
  if (hd.has_utc && NavEnc_Utc_From_Header(hd, &u)) {
    bbsim::Sim_Page_Leap_Counts(hd, gps_s, &u);
    // Week numbers go out modulo 256, so 2300 is sent as 252. The int8_t casts restore the sign of
    // the leap counts: one held as 255 prints as -1.
    set.sentences.push_back(Framed("PNVQ716,%d,%d,%d,%d,%d,%d,%d,%d", u.a1, u.a0, u.tot & 0xFF, u.wnt & 0xFF,
                                   static_cast<int8_t>(u.dt_ls), u.wn_lsf & 0xFF, u.dn, static_cast<int8_t>(u.dt_lsf)));
  }
  // Highest satellites first: the engine can fix once it holds four.
  std::vector<std::pair<double, const RinexNavEph*>> chosen;
  for (int sv = 1; sv <= 32; ++sv) {
    const RinexNavEph* e = bbsim::Sim_Select_Eph(nav.eph, sv, week, sow);
    if (e == nullptr) continue;
    // The week difference keeps this right across a week's end: at 604000 s of week 2299, a toe of
    // 600 s in week 2300 gives -1400 s, well within the span.
    const double dt = (week - e->week) * static_cast<double>(kSecondsPerWeek) + sow - e->toe;
    if (std::fabs(dt) > kAssistEphSpanS) continue;
    // Without a position every elevation stays 0, and the stable sort below then leaves the
    // satellites in PRN order.
    double elevation = 0;
    if (ecef != nullptr) {
      bbsim::SimSvPos p;
      bbsim::Sim_Sv_Position(*e, week, sow, &p);
      elevation = bbsim::Sim_Elevation(ecef, p.pos);
      if (elevation < kHorizonMarginRad) continue;
    }
    chosen.push_back({elevation, e});
  }
  std::stable_sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& c : chosen) {
    RawEphRecord rec{};
    // The time is passed as a count of whole 6 s units, so 604 s gives 100. A record that cannot
    // be encoded is skipped before either list grows, which keeps set.svs in step with the
    // ephemeris sentences.
    if (!NavEnc_Raw_Eph_From_Rinex(*c.second, static_cast<uint32_t>(sow / 6.0), &rec)) continue;
    set.sentences.push_back(EphemerisSentence(c.second->prn, rec));
    set.svs.push_back(c.second->prn);
  }
  return set;
}

}  // namespace devsim
