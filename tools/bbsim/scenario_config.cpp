/*
 * Turns option text into ScenarioConfig fields, and the finished config into the start point and
 * ECEF velocity of the receiver's path. ParseScenarioOption handles one name and value per call:
 * it parses into locals, checks the ranges and only then stores, so a refused value changes
 * nothing. The east/north/up velocity is stored as given and rotated at the truth position only
 * when ScenarioVelocityEcef runs, so position and velocity options may come in either order.
 * ScenarioPathOf therefore belongs after the last option has been applied.
 */
#include "tools/bbsim/scenario_config.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/timegeo/geo_datum.h"
#include "engine/timegeo/gps_time.h"

namespace bbsim {

namespace {

constexpr double kMaxSpeed = 1000.0;       // m/s, of --velocity and of a speed profile's points
constexpr double kMaxProfileS = 604800.0;  // a speed profile's last point (s after the start)

// Reads exactly count numbers separated by commas. out is written only after the whole text has
// passed, so a caller's preset values survive a failure. "1,2" fails for a count of 3, and an
// empty text, a trailing comma or an infinity fails for any count.
bool ParseDoubles(const std::string& text, size_t count, double* out) {
  std::vector<double> v;
  const char* p = text.c_str();
  while (true) {
    char* end = nullptr;
    // strtod reports a range error through errno but does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    const double d = std::strtod(p, &end);
    if (end == p || errno != 0 || !std::isfinite(d)) return false;
    v.push_back(d);
    p = end;
    if (*p == '\0') break;
    if (*p != ',') return false;
    ++p;
  }
  if (v.size() != count) return false;
  for (size_t i = 0; i < count; ++i) out[i] = v[i];
  return true;
}

// "YYYY-MM-DD HH:MM:SS" (seconds may have a fraction), GPS time.
bool ParseStart(const std::string& text, int* week, double* sow) {
  int y, mo, d, h, mi;
  double s;
  char tail;
  // The extra %c catches text after the seconds: a clean value converts six fields, while a
  // trailing character makes it seven and is refused.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%lf%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
  // The seconds test is negated as a whole so that a NaN, which %lf can read, fails it too.
  if (y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 ||
      !(s >= 0.0 && s < 60.0))
    return false;
  CivilTime c{};
  c.year = y;
  c.month = mo;
  c.day = d;
  // The civil conversion gets only the date. Whole hours and minutes are added as integers, and
  // the seconds are added last to the second of week so their fraction is kept.
  const int64_t unix_s = Time_Civil_To_Unix(&c) + h * 3600 + mi * 60;
  // Moves from the 1970 epoch to the GPS epoch, 6 January 1980, with no leap seconds because the
  // text is already GPS time. 1980-01-14 00:01:00 gives 691260 s, which is week 1 and second
  // 86460.
  const int64_t gps = unix_s - 315964800;
  // The first days of January 1980 pass the year check but lie before the GPS epoch.
  if (gps < 0) return false;
  *week = static_cast<int>(gps / 604800);
  *sow = static_cast<double>(gps % 604800) + s;
  return true;
}

}  // namespace

// This list has to match the branches of ParseScenarioOption; a new option needs an entry in both.
bool IsScenarioOption(const std::string& name) {
  return name == "nav" || name == "truth" || name == "truth-llh" || name == "obs" || name == "start" ||
         name == "sbas" || name == "noise" || name == "seed" || name == "velocity" || name == "bias" ||
         name == "turns" || name == "speed-profile";
}

// Rotates the east/north/up velocity with the latitude and longitude of the truth position
// (radians) and adds the ECEF velocity. At latitude 0, longitude 0, up becomes X, east becomes Y
// and north becomes Z.
void ScenarioVelocityEcef(const ScenarioConfig& cfg, double out[3]) {
  GeoLLH llh{};
  Geo_Conv_ECEF_To_LLH(cfg.truth, &kWgs84Datum, &llh);
  const double lat = llh.lat, lon = llh.lon;
  const double e = cfg.velocity_enu[0], nn = cfg.velocity_enu[1], u = cfg.velocity_enu[2];
  const double sl = std::sin(lat), cl = std::cos(lat), so = std::sin(lon), co = std::cos(lon);
  out[0] = cfg.velocity[0] - so * e - sl * co * nn + cl * co * u;
  out[1] = cfg.velocity[1] + co * e - sl * so * nn + cl * so * u;
  out[2] = cfg.velocity[2] + cl * nn + sl * u;
}

ScenarioPath ScenarioPathOf(const ScenarioConfig& cfg) {
  ScenarioPath p;
  for (int i = 0; i < 3; ++i) p.start[i] = cfg.truth[i];
  ScenarioVelocityEcef(cfg, p.velocity);
  p.turn_rate_deg_s = cfg.turn_rate_deg_s;
  p.straight_s = cfg.turn_straight_s;
  p.turn_s = cfg.turn_s;
  p.speed_profile = cfg.speed_profile;
  return p;
}

bool ParseScenarioOption(const std::string& name, const std::string& value, ScenarioConfig* cfg, std::string* error) {
  if (name == "sbas") {
    if (value.empty()) {
      *error = "--sbas needs a file name";
      return false;
    }
    cfg->sbas_path = value;
    return true;
  }
  if (name == "nav" || name == "obs") {
    if (value.empty()) {
      *error = "--" + name + " needs a file name";
      return false;
    }
    (name == "nav" ? cfg->nav_path : cfg->obs_path) = value;
    return true;
  }
  if (name == "truth") {
    double v[3];
    // The limit is on the distance from the Earth's centre, not on each coordinate.
    if (!ParseDoubles(value, 3, v) || std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) > 1e8) {
      *error = "--truth wants X,Y,Z in metres";
      return false;
    }
    for (int i = 0; i < 3; ++i) cfg->truth[i] = v[i];
    cfg->have_truth = true;
    return true;
  }
  if (name == "truth-llh") {
    double v[3];
    if (!ParseDoubles(value, 3, v) || std::fabs(v[0]) > 90.0 || std::fabs(v[1]) > 180.0 || std::fabs(v[2]) > 1e6) {
      *error = "--truth-llh wants LAT,LON,H in degrees and metres";
      return false;
    }
    // WGS-84.
    const double a = 6378137.0, f = 1.0 / 298.257223563, e2 = f * (2 - f);
    const double lat = v[0] * 3.14159265358979323846 / 180.0, lon = v[1] * 3.14159265358979323846 / 180.0;
    // Radius of curvature in the prime vertical, along which the height is added. At latitude 0,
    // longitude 0 and height 100 m it equals a, so X is 6378237 m and Y and Z are 0.
    const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    cfg->truth[0] = (n + v[2]) * std::cos(lat) * std::cos(lon);
    cfg->truth[1] = (n + v[2]) * std::cos(lat) * std::sin(lon);
    cfg->truth[2] = (n * (1 - e2) + v[2]) * std::sin(lat);
    cfg->have_truth = true;
    return true;
  }
  if (name == "start") {
    int w;
    double s;
    if (!ParseStart(value, &w, &s)) {
      *error = "--start wants \"YYYY-MM-DD HH:MM:SS\"";
      return false;
    }
    cfg->start_week = w;
    cfg->start_sow = s;
    cfg->have_start = true;
    return true;
  }
  if (name == "noise") {
    double v;
    if (!ParseDoubles(value, 1, &v) || v < 0.0 || v > 1000.0) {
      *error = "--noise wants metres, 0-1000";
      return false;
    }
    cfg->noise_m = v;
    return true;
  }
  if (name == "velocity") {
    double v[3];
    // The limit applies to the length of the vector: 700,700,200 is refused because its speed is
    // about 1010 m/s, although each part is below 1000.
    if (!ParseDoubles(value, 3, v) || std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) > kMaxSpeed) {
      *error = "--velocity wants VE,VN,VU in m/s, at most 1000 m/s";
      return false;
    }
    for (int i = 0; i < 3; ++i) cfg->velocity_enu[i] = v[i];
    return true;
  }
  if (name == "turns") {
    double v[3];
    // The straight stretch may be 0 s, but the turn lasts at least 1 s, so a repeating cycle
    // always has a length above zero.
    if (!ParseDoubles(value, 3, v) || v[0] == 0 || std::fabs(v[0]) > 90.0 || v[1] < 0 || v[1] > 3600.0 || v[2] < 1.0 ||
        v[2] > 3600.0) {
      *error =
          "--turns wants DEG_S,STRAIGHT_S,TURN_S: a rate of 0-90 degrees a second (not 0), a stretch of 0-3600 s "
          "and a turn of 1-3600 s";
      return false;
    }
    cfg->turn_rate_deg_s = v[0];
    cfg->turn_straight_s = v[1];
    cfg->turn_s = v[2];
    return true;
  }
  if (name == "speed-profile") {
    std::vector<SpeedPoint> profile;
    bool ok = !value.empty();
    size_t at = 0;
    // The loop also runs with at equal to the text's size, so a trailing comma yields an empty
    // last point and is refused. For "0:0,10:5" the points start at 0 and 4, and at then becomes
    // 9, past the size of 8.
    while (ok && at <= value.size()) {
      const size_t comma = std::min(value.find(',', at), value.size());
      const std::string point = value.substr(at, comma - at);
      const size_t colon = point.find(':');
      double v[2];
      // Times must rise strictly, so two points never share a time. The checks run left to right:
      // v is compared only once both numbers are parsed, and back() is read only when a point
      // exists.
      ok = colon != std::string::npos && ParseDoubles(point.substr(0, colon), 1, &v[0]) &&
           ParseDoubles(point.substr(colon + 1), 1, &v[1]) && v[0] >= 0 && v[0] <= kMaxProfileS && v[1] >= 0 &&
           v[1] <= kMaxSpeed && (profile.empty() || v[0] > profile.back().t_s);
      if (ok) profile.push_back({v[0], v[1]});
      at = comma + 1;
    }
    if (!ok) {
      *error =
          "--speed-profile wants T:V,T:V,...: seconds after the start (0-604800, ascending) and the speed along "
          "the path there (0-1000 m/s)";
      return false;
    }
    cfg->speed_profile = profile;
    return true;
  }
  if (name == "bias") {
    // The zeros matter for the two-number form, which leaves FROM_S at 0. A failed first try
    // writes nothing into v, so the second try starts from the same values.
    double v[3] = {0, 0, 0};
    const bool two = ParseDoubles(value, 2, v);
    if ((!two && !ParseDoubles(value, 3, v)) || v[0] < 1 || v[0] > 32 || v[0] != std::floor(v[0]) ||
        std::fabs(v[1]) > 1e6 || v[2] < 0 || v[2] > 604800.0) {
      *error = "--bias wants PRN,METRES[,FROM_S]: PRN 1-32, |METRES| up to 1e6, FROM_S 0-604800";
      return false;
    }
    // Biases are appended, unlike the other options, where a later value replaces the earlier one.
    cfg->biases.push_back({static_cast<int>(v[0]), v[1], v[2]});
    return true;
  }
  if (name == "seed") {
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(value.c_str(), &end, 10);
    // strtoul takes a minus sign and wraps the number, hence the separate test for it. The upper
    // limit matters where unsigned long has 64 bits, since the seed is stored in 32.
    if (value.empty() || *end != '\0' || errno != 0 || v > 0xFFFFFFFFul || value[0] == '-') {
      *error = "--seed wants a whole number";
      return false;
    }
    cfg->seed = static_cast<uint32_t>(v);
    return true;
  }
  *error = "unknown option --" + name;
  return false;
}

const char* ScenarioOptionHelp() {
  return "  --nav FILE            RINEX navigation file (satellites of the simulated sky)\n"
         "  --truth X,Y,Z         true receiver position, ECEF metres\n"
         "  --truth-llh LAT,LON,H true receiver position, degrees and metres (WGS-84)\n"
         "  --obs FILE            recorded RINEX observations instead of a truth position\n"
         "  --start \"YYYY-MM-DD HH:MM:SS\"  GPS time at power-on (the first epoch follows the boot)\n"
         "                        (default: start of the observations, or one hour after the first ephemeris)\n"
         "  --sbas FILE           SBAS message log (week tow prn type : hex), sent at the messages' times\n"
         "  --noise METRES        pseudorange noise (Doppler noise a tenth of it, in Hz)\n"
         "  --seed N              noise seed\n"
         "  --velocity VE,VN,VU   receiver velocity, m/s east/north/up at the start position; the receiver\n"
         "                        moves on that straight line (in ECEF) from the first epoch\n"
         "  --turns DEG_S,STRAIGHT_S,TURN_S  with --velocity, the drive repeats a straight stretch of\n"
         "                        STRAIGHT_S seconds and a turn of TURN_S seconds at DEG_S degrees a second\n"
         "                        (positive: to the right) in the start's horizontal plane\n"
         "  --speed-profile T:V,T:V,...  with --velocity (its direction), stop and go: the speed along\n"
         "                        the path is V m/s at T seconds after the start, changing linearly between\n"
         "                        the points and held before the first and after the last\n"
         "  --bias PRN,METRES[,FROM_S]  add METRES to the range of satellite PRN (code and carrier,\n"
         "                        as a satellite clock fault) from FROM_S seconds after the start; may repeat\n"
         "  Without --nav and --obs a built-in 24-satellite constellation is used.\n";
}

}  // namespace bbsim
