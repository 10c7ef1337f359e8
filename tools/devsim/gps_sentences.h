// The sentences of one second as an application reads them from the engine's port: the GGA
// fix and the GSA, RMC and VTG that follow it.
#pragma once

#include <string>
#include <vector>

#include "tools/devsim/gps_fix_stats.h"

namespace devsim {

// "$--GSA": the satellites used and the dilutions of precision.
struct GsaReport {
  char mode = 'A';
  int fix_type = 1;       // 1 none, 2 2-D, 3 3-D
  std::vector<int> used;  // PRNs in the solution, in their order
  bool has_dop = false;
  double pdop = 0, hdop = 0, vdop = 0;
};

// "$--RMC": time, validity, speed over ground and course.
struct RmcReport {
  bool has_time = false;
  double utc_s = 0;    // seconds of the day
  bool valid = false;  // status 'A'
  bool has_speed = false;
  double speed_kn = 0;
  bool has_course = false;
  double course_deg = 0;  // true
};

// "$--VTG": course and speed over ground.
struct VtgReport {
  bool has_course = false;
  double course_deg = 0;  // true
  bool has_speed = false;
  double speed_kn = 0;
  double speed_kmh = 0;
};

// Checksummed sentences without CR LF; false for another sentence or a malformed one.
bool GpsFix_Parse_Gsa(const std::string& line, GsaReport* out);
bool GpsFix_Parse_Rmc(const std::string& line, RmcReport* out);
bool GpsFix_Parse_Vtg(const std::string& line, VtgReport* out);

// One GGA and the first GSA, RMC and VTG after it before the next GGA.
struct GpsEpoch {
  GgaFix gga;
  bool has_gsa = false, has_rmc = false, has_vtg = false;
  GsaReport gsa;
  RmcReport rmc;
  VtgReport vtg;
};

// The epochs of `text`, timed by `reads` as GpsFix_Read_Gga times them. Sentences before the
// first GGA and unreadable ones are skipped.
std::vector<GpsEpoch> GpsFix_Read_Epochs(const std::string& text, const std::vector<ReadMark>& reads);

// Knots to metres per second.
constexpr double kGpsKnotMps = 1852.0 / 3600.0;

}  // namespace devsim
