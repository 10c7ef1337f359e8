// Leap seconds as the simulated satellites broadcast them: the counts of the ionosphere and UTC
// page at any GPS time, and UTC of a GPS time with the leap seconds then in force.
#pragma once

#include "tools/testsupport/nav_encoder.h"
#include "tools/testsupport/rinex_nav.h"

namespace bbsim {

// The leap-second fields of the UTC page sent at a GPS time (seconds since the GPS epoch): GPS
// minus UTC then in force, and the leap second the page names: the next one once announced (up
// to half a year ahead), else the last one. The leap second falls at the end of day dn (1 =
// Sunday) of week wn_lsf (full week), after which GPS minus UTC is dt_lsf.
struct SimLeapFields {
  int dt_ls = 0;
  int dt_lsf = 0;
  int wn_lsf = 0;
  int dn = 1;
};
SimLeapFields Sim_Leap_Fields(double gps_s);

// The leap-second counts of the UTC page sent at a GPS time: a header's own leap seconds (a
// recorded day's, as NavEnc_Utc_From_Header puts them) stay; a header without them (the built-in
// sky) gets those of the date.
void Sim_Page_Leap_Counts(const RinexNavHeader& header, double gps_s, NavEncIonoUtc* p);

}  // namespace bbsim
