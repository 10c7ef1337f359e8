// The course a navigation program reads: every quality-1 fix whose RMC gives a speed carries the
// course of its own velocity, from the first fix of a cold or hot start on, after a gap under
// loss, through bends and pulling away from stops. A car at a steady speed on a straight line has its velocity's
// heading for its true course; a bending or stopping car's comes from its fixes placed on the true path (the
// chord over the seconds around each fix).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "tools/devsim/gps_course.h"
#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/tests/devsim_run.h"

namespace gps_course_test {
namespace {

constexpr char kSite[] = "-42.47345,133.42029,342";
constexpr char kStart[] = "2034-06-27 04:21:30";
constexpr char kHotStart[] = "2034-06-27 04:24:00";  // 90 s after a minute's run from kStart
constexpr int kFirstRunS = 60;
constexpr double kJudgedSpeedMps = 2;      // slower, the engine may hold the course of a stopping car
constexpr double kJudgedTrueSpeedMps = 5;  // faster, a course is the car's whatever speed the fix reads
constexpr double kStraightDeg = 3;         // a straight car's course, from its first fix on

struct World {
  const char* name;
  double speed_mps, heading_deg;
  const char* turns;   // --turns, or empty for a straight line
  const char* faults;  // fault script, or empty
  int seconds;
  bool hot = false;  // after a minute's run on the same root: a hot start at kHotStart
  const char* site = kSite;
  const char* start = kStart;
  const char* speed_profile = "";  // --speed-profile, or empty for a steady speed
  int judged_min = 5;              // fixes whose course is judged, at least
  bool broadcast_sky = false;      // the broadcast day's satellites (--nav), else the built-in sky
};

struct CourseRun {
  std::string command, port;
  std::vector<devsim::GgaFix> ggas;
};

CourseRun RunWorld(const World& w) {
  devsim::test::Scratch dir("gps_course_test");
  const double h = w.heading_deg * std::numbers::pi / 180;
  char velocity[64];
  std::snprintf(velocity, sizeof velocity, "%.2f,%.2f,0", w.speed_mps * std::sin(h), w.speed_mps * std::cos(h));
  std::vector<std::string> args = {"gps",   "--seconds", std::to_string(w.seconds),   "--truth-llh",
                                   w.site,  "--start",   w.hot ? kHotStart : w.start, "--velocity",
                                   velocity};
  if (w.hot) {
    const std::string root = (dir.Path() / "root").string();
    const devsim::test::DevsimOutput first =
        devsim::test::RunDevsim({"gps", "--seconds", std::to_string(kFirstRunS), "--truth-llh", kSite, "--start",
                                 kStart, "--velocity", velocity, "--root", root});
    EXPECT_EQ(first.code, 0) << first.err;
    args.insert(args.end(), {"--root", root});
  }
  if (w.broadcast_sky) args.insert(args.end(), {"--nav", std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n"});
  if (*w.turns) args.insert(args.end(), {"--turns", w.turns});
  if (*w.speed_profile) args.insert(args.end(), {"--speed-profile", w.speed_profile});
  if (*w.faults) args.insert(args.end(), {"--faults", dir.File("faults.txt", w.faults)});
  const std::string nmea = dir.File("port.nmea"), report = dir.File("fixes.csv");
  args.insert(args.end(), {"--nmea", nmea, "--report", report});
  CourseRun r;
  for (const std::string& a : args) r.command += (r.command.empty() ? "devsim " : " ") + a;
  const devsim::test::DevsimOutput out = devsim::test::RunDevsim(args);
  EXPECT_EQ(out.code, 0) << out.err;
  r.port = devsim::test::ReadFileText(nmea);
  r.ggas = devsim::GpsFix_Read_Csv(devsim::test::ReadFileText(report));
  return r;
}

double Off(double course, double truth) {
  double d = std::fmod(course - truth + 540.0, 360.0) - 180.0;
  return d < -180 ? d + 360 : d;
}

TEST(GpsCourse, EveryFixAtSpeedCarriesItsOwnCourse) {
  const World worlds[] = {
      // Loss towards the baseband from power-on: the first fix stands alone, the next comes after
      // a gap in which the velocity coasted down to nothing.
      {"a car from a cold start under loss", 55, 220, "", "lose tx t=0 18\n", 100},
      {"a car from a cold start", 30, 45, "", "", 80},
      {"across north under loss both ways", 40, 350, "", "lose tx t=0 18\nlose rx t=0 18\n", 150},
      {"slow, under loss", 8, 120, "", "lose tx t=0 18\n", 100},
      {"bends both ways", 25, 300, "9,20,15", "", 150},
      {"bends under loss", 40, 10, "-5,30,20", "lose tx t=0 18\n", 150},
      {"a hot start", 22, 117, "", "", 60, true},
      {"a hot start in bends under loss", 30, 200, "7,10,10", "lose tx t=0 15\nlose rx t=0 15\n", 90, true},
      // Fixes after gaps in sharp bends: the filter's velocity was carried through the gap, and the
      // epoch's few rates that said otherwise were weighed as their channels' faults. At 25 deg/s,
      // the fix at 366 s after two seconds unmeasured read 265 deg where the car drove 207-220
      // (one of its three rates 7 m/s off the prior); at 16 deg/s, the fix at 95 s read 326 deg
      // for 305-312 (one of its two rates 10 m/s off, set aside). Their course and speed are unknown.
      {"a sharp bend after gaps under loss both ways", 12.102, 37.04, "-25.29,50.6,49.6",
       "mute rx stage=2 138131\nlose tx t=0 20\nlose rx t=0 20\n", 372, false, "0,-47.52628,489",
       "2040-12-31 23:50:16"},
      {"a bend under loss towards the baseband", 29.004, 357.214, "-15.81,92.2,12.8",
       "lose tx t=0 20\ncorrupt tx t=0 10\n", 101, false, "24.97188,8.48106,-125", "2038-12-07 10:45:51"},
      // Two fixes missed in a bend of 17 deg/s, 6000 m up: the filter's velocity carried through
      // them and three rates after (no fourth to set it apart from the clock's drift) gave a course
      // 49 deg behind the car's at 487 s. A car known to turn that far unmeasured has no course.
      {"two fixes missed in a bend under loss towards the baseband", 9.2981, 27.196, "17.38,65.1,35.6",
       "lose tx t=0 20\n", 493, false, "31.51381,-165.09846,6000", "1999-08-21 23:44:45"},
      // Pulling away from stops, no fault: the filtered speed lags the car. A second after a
      // minute's stop the fix at 4.4 m/s held the 30 deg wrong heading of its first 0.5 m/s; after
      // a 40 s stop 450 m below sea level one read 1.3 m/s 48 deg off for 5.9 m/s. A fix's own
      // heading goes out from 3 m/s; slower, while the filtered speed is under half the fix's, none.
      {"pulling away after stops of a minute", 46.2031, 27.0198, "", "", 276, false, "-47.11121,-96.79604,-18",
       "2019-01-05 23:50:57",
       "0:46.2,8.4:46.2,17.9:0,57.7:0,67.7:29.5,113.2:29.5,119.7:0,129.1:0,141.4:46.1,199.7:46.1,209.9:0,267.8:0,"
       "279.7:29.8"},
      // The baseband silent from power-on for 50 s: the first fix came before the epochs were moved
      // onto the whole second, its position carried on 0.57 s to its stamp and its course not, 28
      // deg behind a car in a bend at 18 deg/s.
      {"a first fix off the whole second in a bend", 24.5, 127.22, "18.18,12.7,5.3",
       "mute tx t=0 50437\nmute tx t=93306 104452\n", 94, false, "8.88114,134.13864,408", "1999-08-21 23:58:20", "", 4},
      {"pulling away below sea level", 12.9957, 189.4333, "", "", 168, false, "-39.21795,27.86131,-450",
       "2033-05-03 17:05:10", "0:13,36.3:13,39.5:0,66.2:0,72:8,114.3:8,118.1:0,160.3:0,163.8:12.2"},
      // A car held still, pulling away under loss both ways: the hold's filter set aside every delta
      // range and rate that said it moved and kept 0.5 m/s for 9 m/s, its course 34-43 deg off at
      // 335-336 s. Measurements the hold refuses let it go.
      {"pulling away from a hold under loss both ways", 50.4, 199.83, "-6.35,36.5,54.5",
       "lose tx t=30445 6\nlose rx t=30445 6\n", 340, false, "23.45979,-170.37448,212", "2010-07-01 10:17:01",
       "0:50.4,26.5:50.4,44.5:0,79.1:0,97.2:43.4,124.8:43.4,132.3:0,166.2:0,174.1:30.7,211.4:30.7,220.6:0,275.1:0,"
       "287.3:41.3,294.4:41.3,304.3:0,332.4:0,348.9:48.3",
       5, true},
      // Pulling away under loss from the baseband, 69 deg south: three seconds after a stop the
      // filter's velocity, 5.6 m/s and known to 0.9 m/s by its own spread (9 deg at that speed),
      // read 21 deg off. While the speed changes fast, a course goes out only from a velocity known to
      // within 8 deg across.
      {"pulling away under loss from the baseband", 51.2, 151.63, "", "lose tx b=2614 20\n", 592, false,
       "-68.96541,-79.1658,0", "1999-01-01 00:27:41",
       "0:51.2,76.5:51.2,85.8:0,142.7:0,152.9:34.1,168.7:34.1,182.2:0,234.3:0,246.7:28.5,291.9:28.5,299.3:0,333.1:0,"
       "348.9:50.6,365.4:50.6,387:0,437.1:0,455.1:18.3,526:18.3,529.2:0,538.3:0,549.4:19.1,554.7:19.1,562.9:0,"
       "587.1:0,596:19.3"},
      // Pulling away at 3.6 m/s2 in a bend of 13 deg/s under loss from the baseband: 2.3 s in, the
      // filter still on a still receiver's velocity noise read 1.6 m/s, 62 deg off the car's 7.9 m/s.
      {"pulling away in a bend under loss from the baseband", 30.8, 259.49, "-13.01,11.3,28.1", "lose tx b=2429 18\n",
       100, false, "-39.47287,-102.57125,-96", "2015-09-14 10:56:54", "0:30.8,5.7:30.8,20.3:0,74.8:0,82.4:27.2", 3},
      // Pulling away for the first time since power-on, in the first hour of 1999, under loss from the
      // baseband: a slow filtered velocity not known across it gives no course, and no heading was ever
      // held to give instead (0 deg for a car driving 199 deg).
      {"pulling away for the first time under loss from the baseband", 50.5, 198.66, "", "lose tx t=58131 20 33836\n",
       75, false, "-42.03712,103.90069,485", "1999-08-21 23:59:15", "0:0,59.5:0,65.1:19.2", 3},
  };
  for (const World& w : worlds) {
    const CourseRun run = RunWorld(w);
    SCOPED_TRACE(std::string(w.name) + ": " + run.command);
    const std::vector<devsim::GpsCourseReading> readings = devsim::GpsCourse_Read(run.port, run.ggas);
    int judged = 0;
    bool first = true;
    for (const devsim::GpsCourseReading& r : readings) {
      if (r.quality != 1) continue;
      const bool was_first = first;
      first = false;
      // A fix whose speed reads slow is judged where the car truly moves fast: pulling away, the
      // engine's speed lags the car's.
      if (r.speed_mps <= kJudgedSpeedMps && !(r.has_truth && r.true_speed_mps > kJudgedTrueSpeedMps)) continue;
      char at[160];
      std::snprintf(at, sizeof at, "fix at %.1f s%s: course %.2f deg at %.1f m/s", r.device_s,
                    was_first ? " (the first)" : "", r.course_deg, r.speed_mps);
      if (!*w.turns && !*w.speed_profile) {
        EXPECT_LE(std::fabs(Off(r.course_deg, w.heading_deg)), kStraightDeg) << at << ", true " << w.heading_deg;
        ++judged;
      } else if (r.has_truth) {
        EXPECT_LE(std::fabs(devsim::GpsCourse_Error_Deg(r)), devsim::GpsCourse_Allowed_Deg(r))
            << at << ", true " << r.true_course_deg;
        ++judged;
      }
    }
    EXPECT_GE(judged, w.judged_min);
  }
}

}  // namespace
}  // namespace gps_course_test
