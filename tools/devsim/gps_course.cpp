#include "tools/devsim/gps_course.h"

#include <cmath>
#include <numbers>

#include "tools/devsim/gps_sentences.h"

namespace devsim {
namespace {

constexpr double kCourseWgs84A = 6378137.0;
constexpr double kCourseWgs84E2 = 6.69437999014e-3;
constexpr double kCourseDegRad = std::numbers::pi / 180.0;
constexpr double kCourseDayS = 86400.0;
// Shortest path over a second (m) whose direction a turn is read from.
constexpr double kCourseTurnMinChordM = 0.5;
// Longest time (s) between two fixes whose chord a turn is read from: within it a bend of the
// sharpest judged rate turns the chord by less than half a circle.
constexpr double kCourseTurnMaxChordS = 3;

struct CoursePortSet {
  bool has_time = false;
  double utc_s = 0;
  bool has_rmc = false;  // an RMC of the same second with status A
  double speed_mps = 0, course_deg = 0;
};

double CourseWrap180(double d) {
  d = std::fmod(d, 360.0);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

// The port's sets in order (the GGAs the report's rows were read from): each GGA with the RMC
// that follows it in its second.
std::vector<CoursePortSet> CourseReadSets(const std::string& text) {
  std::vector<CoursePortSet> sets;
  for (const GpsEpoch& e : GpsFix_Read_Epochs(text, {})) {
    CoursePortSet s;
    s.has_time = e.gga.has_time;
    s.utc_s = e.gga.utc_s;
    const RmcReport& rmc = e.rmc;
    if (e.has_rmc && rmc.valid && s.has_time && rmc.has_time && rmc.utc_s == s.utc_s && rmc.has_speed &&
        rmc.has_course) {
      s.has_rmc = true;
      s.speed_mps = rmc.speed_kn * kGpsKnotMps;
      s.course_deg = rmc.course_deg;
    }
    sets.push_back(s);
  }
  return sets;
}

// Seconds from set a to set b (both timed), across midnight.
double CourseBetween(const CoursePortSet& a, const CoursePortSet& b) {
  double d = std::fmod(b.utc_s - a.utc_s, kCourseDayS);
  if (d < -kCourseDayS / 2) d += kCourseDayS;
  if (d >= kCourseDayS / 2) d -= kCourseDayS;
  return d;
}

// The true position of a fix, north/east metres from the reference latitude and longitude.
void CourseTruthNe(const GgaFix& f, double lat0_deg, double lon0_deg, double* n, double* e) {
  const double s = std::sin(lat0_deg * kCourseDegRad);
  const double w = 1 - kCourseWgs84E2 * s * s;
  const double meridian = kCourseWgs84A * (1 - kCourseWgs84E2) / (w * std::sqrt(w));
  const double normal = kCourseWgs84A / std::sqrt(w);
  *n = (f.lat_deg - lat0_deg) * kCourseDegRad * meridian - f.north_m;
  *e = CourseWrap180(f.lon_deg - lon0_deg) * kCourseDegRad * normal * std::cos(lat0_deg * kCourseDegRad) - f.east_m;
}

bool CoursePlaced(const GgaFix& f) { return f.quality > 0 && f.has_position && f.has_error; }

// The run's sharpest true turn (deg/s; -1 when none is seen): read off every three fixes in a row
// that place the receiver at most kCourseTurnMaxChordS apart, whose courses went out or not. A
// chord of a bend of constant rate runs along its tangent at the chord's middle, so the turn
// between two chords over the time between their middles is the bend's rate, however many
// seconds between the fixes were lost.
double CourseSharpestTurn(const std::vector<CoursePortSet>& sets, const std::vector<GgaFix>& ggas) {
  double sharpest = -1;
  size_t placed[3] = {0, 0, 0};
  int count = 0;
  for (size_t i = 0; i < sets.size(); ++i) {
    if (!sets[i].has_time || !CoursePlaced(ggas[i])) continue;
    placed[0] = placed[1];
    placed[1] = placed[2];
    placed[2] = i;
    if (++count < 3) continue;
    const CoursePortSet &a = sets[placed[0]], &b = sets[placed[1]], &c = sets[placed[2]];
    const double first_s = CourseBetween(a, b), second_s = CourseBetween(b, c);
    if (!(first_s > 0 && first_s <= kCourseTurnMaxChordS && second_s > 0 && second_s <= kCourseTurnMaxChordS)) continue;
    const GgaFix& mid = ggas[placed[1]];
    double n[3], e[3];
    for (int k = 0; k < 3; ++k) CourseTruthNe(ggas[placed[k]], mid.lat_deg, mid.lon_deg, &n[k], &e[k]);
    // A receiver standing still has no course to turn: its chords are the report's rounding.
    if (std::hypot(n[1] - n[0], e[1] - e[0]) < kCourseTurnMinChordM * first_s ||
        std::hypot(n[2] - n[1], e[2] - e[1]) < kCourseTurnMinChordM * second_s)
      continue;
    const double in = std::atan2(e[1] - e[0], n[1] - n[0]), out = std::atan2(e[2] - e[1], n[2] - n[1]);
    const double turn = CourseWrap180((out - in) / kCourseDegRad) / ((first_s + second_s) / 2);
    sharpest = std::fmax(sharpest, std::fabs(turn));
  }
  return sharpest;
}

}  // namespace

std::vector<GpsCourseReading> GpsCourse_Read(const std::string& port_text, const std::vector<GgaFix>& ggas) {
  std::vector<GpsCourseReading> out;
  const std::vector<CoursePortSet> sets = CourseReadSets(port_text);
  if (sets.size() != ggas.size()) return out;
  // A neighbour one second away whose fix places the receiver.
  const auto neighbour = [&](size_t i, int step) -> bool {
    const size_t j = i + step;
    if (j >= sets.size() || !sets[j].has_time || !CoursePlaced(ggas[j])) return false;
    return std::fabs(CourseBetween(sets[i], sets[j]) - step) < 1e-3;
  };
  for (size_t i = 0; i < sets.size(); ++i) {
    GpsCourseReading r;
    r.gga = i;
    r.device_s = ggas[i].device_s;
    r.quality = ggas[i].quality;
    r.speed_mps = sets[i].speed_mps;
    r.course_deg = sets[i].course_deg;
    const bool before = i > 0 && neighbour(i, -1), after = neighbour(i, 1);
    if (sets[i].has_time && CoursePlaced(ggas[i]) && (before || after)) {
      const double lat0 = ggas[i].lat_deg, lon0 = ggas[i].lon_deg;
      double n[3] = {0, 0, 0}, e[3] = {0, 0, 0};  // the seconds before, at and after
      CourseTruthNe(ggas[i], lat0, lon0, &n[1], &e[1]);
      if (before) CourseTruthNe(ggas[i - 1], lat0, lon0, &n[0], &e[0]);
      if (after) CourseTruthNe(ggas[i + 1], lat0, lon0, &n[2], &e[2]);
      const int from = before ? 0 : 1, to = after ? 2 : 1;
      const double dn = (n[to] - n[from]) / (to - from), de = (e[to] - e[from]) / (to - from);
      r.has_truth = true;
      r.centred = before && after;
      r.true_speed_mps = std::hypot(dn, de);
      r.true_course_deg = std::atan2(de, dn) / kCourseDegRad;
      if (r.true_course_deg < 0) r.true_course_deg += 360;
    }
    if (sets[i].has_rmc) out.push_back(r);
  }
  const double sharpest = CourseSharpestTurn(sets, ggas);
  for (GpsCourseReading& r : out) r.run_turn_deg_s = sharpest;
  return out;
}

double GpsCourse_Error_Deg(const GpsCourseReading& r) { return CourseWrap180(r.course_deg - r.true_course_deg); }

double GpsCourse_Turn_Deg_S(const GpsCourseReading& r) {
  const double v = std::fmax(r.true_speed_mps, 0.1);
  return r.run_turn_deg_s >= 0 ? r.run_turn_deg_s : kGpsCourseMaxPullMps2 / v / kCourseDegRad;
}

double GpsCourse_Allowed_Deg(const GpsCourseReading& r) {
  const double v = std::fmax(r.true_speed_mps, 0.1);
  return kGpsCourseBaseDeg + std::atan(kGpsCourseSpreadMps / v) / kCourseDegRad +
         kGpsCourseLagS * GpsCourse_Turn_Deg_S(r);
}

}  // namespace devsim
