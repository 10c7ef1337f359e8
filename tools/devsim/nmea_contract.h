// What an application may count on in the engine's sentences, under any fault of the link:
// one set (a GGA, then its GSA, GSV, RMC and VTG, or a GGA and an RMC alone) per fix interval,
// time stamps strictly increasing and never repeated, no extra no-fix set inside an interval
// that had its fix, no interval left without a set, and empty time and date fields until the
// engine knows the time, after which they never go empty or run backwards again and each stands on
// the interval's grid (whole seconds at 1 Hz: a program that reads whole seconds sees each second
// once, and a stamp's milliseconds are never cut to a second it is not). A set without a
// fix (GGA quality 0) says so in every field a reader takes for a fix: no position or altitude, no
// satellite used and no dilutions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace devsim {

struct NmeaContractOptions {
  double interval_s = 1.0;  // the engine's fix interval
  // Optional: the device second at which each GGA was read (the --report rows' first column,
  // in order), with the longest quiet time allowed between two sets, before the run's end
  // (run_end_s, 0: not checked) and after its start (start_s). Empty: the stamps alone are checked.
  std::vector<double> gga_device_s;
  double max_quiet_s = 0;
  double run_end_s = 0;
  // The device second from which sets are due (power-on: the port opens within a second of it,
  // whether the baseband has booted or not); negative: not checked.
  double start_s = -1;
};

struct NmeaContractResult {
  size_t sets = 0;                    // GGA sentences
  size_t untimed_sets = 0;            // with empty time and date fields
  size_t fix_sets = 0;                // GGA quality above 0
  double longest_step_s = 0;          // between two timed sets
  std::vector<std::string> breaches;  // one line each, naming the set's stamp
  bool Ok() const { return breaches.empty(); }
};

// Checks all the text read from the engine's port (sentences ending in CR LF; "$PNVQ" replies
// and a last unfinished line are passed over). A set's stamp is its RMC date and time.
NmeaContractResult Nmea_Check_Contract(const std::string& port_text, const NmeaContractOptions& options = {});

}  // namespace devsim
