// The course and speed a navigation program reads from each set's RMC, beside the receiver's true
// ones. The truth comes from the run's fixes themselves: a fix's position less its error against
// the true path is where the receiver truly was, so the fixes of the seconds before and after a
// set give the true velocity at it, whatever the path (a straight line or a bend of constant
// rate: the chord over the two seconds around a point of a circle runs along its tangent there).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/devsim/gps_fix_stats.h"

namespace devsim {

struct GpsCourseReading {
  size_t gga = 0;  // the set's GGA among the run's
  double device_s = 0;
  int quality = 0;
  double speed_mps = 0;  // as the RMC gives it
  double course_deg = 0;
  // The truth at the set, when a neighbouring second's fix gives it.
  bool has_truth = false;
  bool centred = false;  // from the seconds on both sides; else from one side, half a second off
  double true_speed_mps = 0;
  double true_course_deg = 0;
  // The sharpest true turn of the run (from its fixes placed on the true path, a few seconds
  // apart at most); negative when none was seen.
  double run_turn_deg_s = -1;
};

// Every set whose RMC gives a position (status A) with its GGA's fix, in order. `ggas` are the
// run's GGA sentences in the order of the port's text (GpsFix_Read_Csv of a --report file, which
// has their errors); a text whose GGA sentences are not those gives none.
std::vector<GpsCourseReading> GpsCourse_Read(const std::string& port_text, const std::vector<GgaFix>& ggas);

// The course error, degrees in -180..180.
double GpsCourse_Error_Deg(const GpsCourseReading& r);

// The course error a fix may show at its true speed: kGpsCourseBaseDeg, what a velocity spread of
// kGpsCourseSpreadMps across the track turns it by, and kGpsCourseLagS of the run's sharpest turn
// (the fix's velocity is the filter's, which follows a bend late; a run whose truth was never seen
// turning may bend as sharply as the search drives at that speed). A straight run allows no lag.
constexpr double kGpsCourseBaseDeg = 10;
constexpr double kGpsCourseSpreadMps = 1;
constexpr double kGpsCourseLagS = 1.5;
constexpr double kGpsCourseMaxPullMps2 = 8;
double GpsCourse_Allowed_Deg(const GpsCourseReading& r);
// The turn (deg/s) that allowance takes for the fix: the run's sharpest, or the search's sharpest
// at its speed.
double GpsCourse_Turn_Deg_S(const GpsCourseReading& r);

}  // namespace devsim
