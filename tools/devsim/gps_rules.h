// What a navigation program may count on in a GPS run, judged from what it reads on the engine's
// port and the receiver's true path: no quality-1 fix more than 30 m off horizontally nor ten
// times further off than it claims (its HDOP times the range error of a clean sky); no fix
// (quality 1 or 2) at an HDOP beyond what a fix can be trusted at (the sentences' 99.99 cap among
// them); the course of a quality-1 fix at speed near its true one (GpsCourse_Allowed_Deg); a
// first fix within two minutes of power-on and a fix again within a minute of a fault's
// end, and fixes never a minute apart while the baseband's reports flow (under byte loss too); the
// engine still running at the end; and the sentence contract.
#pragma once

#include <string>
#include <vector>

#include "tools/devsim/gps_fix_stats.h"
#include "tools/devsim/gps_scenario.h"

namespace devsim {

// A fault's span in device seconds. A fault that stops the reports or the engine's commands
// (a silence, a reset, a corrupt burst, a delay) excuses a run without fixes from its start to a
// minute after its end; byte loss does not (the reports flow), and a loss that ends only asks
// for a fix within a minute of its end.
struct GpsFaultSpan {
  double start_s = 0, end_s = 0;
  bool stops_reports = true;
};

struct GpsRuleBreach {
  std::string rule;  // accuracy, claim, geometry, course, first fix, fix again, fix gap, status, sentences
  double device_s = 0;
  std::string what;
};

struct GpsRunFacts {
  double seconds = 0;  // the run's length
  int status = 1;      // the engine's status at the end (1: running)
  std::vector<GpsFaultSpan> faults;
};

// The spans of a run's faults; a fault at a boot stage or a byte of the stream is taken to
// fall in the boot.
std::vector<GpsFaultSpan> GpsRules_Spans(const GpsSearchRun& run);

// Every GGA of the run in order, with the device second it was read and its error against the
// truth (GpsFix_Read_Csv of a --report file), and all the port's text.
std::vector<GpsRuleBreach> GpsRules_Check(const std::string& port_text, const std::vector<GgaFix>& ggas,
                                          const GpsRunFacts& facts);

}  // namespace devsim
