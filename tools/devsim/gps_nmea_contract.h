// What an NMEA client may rely on in the engine's sentence stream, under any link fault: one
// set per fix interval, time stamps strictly increasing and never repeated, a no-fix set only
// for an interval that had no fix, a set for every interval (a silence included), no 1980 date
// and no time running backwards before the engine knows the time.
#pragma once

#include <string>
#include <vector>

namespace devsim {

struct NmeaContractReport {
  int gga = 0;
  int gga_fix = 0;
  double largest_gap_s = 0;         // between two stamped GGA sentences
  std::vector<std::string> faults;  // each broken rule, with the sentence's time
};

// Checks the GGA and RMC sentences of `text` (sentences end in CR LF) against the rules, for
// a fix interval of `interval_s` seconds.
NmeaContractReport Nmea_Check_Contract(const std::string& text, double interval_s = 1.0);

}  // namespace devsim
