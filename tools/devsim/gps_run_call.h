// "devsim gps" run inside the caller's process, as its command line would run it, for the tools
// that run many (the search, the fault sweep, the bends): fresh names for a run's files, the
// files read back, and the engine's status from the run's summary.
#pragma once

#include <string>
#include <vector>

namespace devsim {

// A fresh stem in the temp folder, "<prefix>_<pid>_<n>": a run's files are named by it and their
// own endings.
std::string GpsCall_Temp_Stem(const std::string& prefix);
// The whole file, empty when it cannot be read.
std::string GpsCall_Read_File(const std::string& path);

struct GpsCallExit {
  int code = -1;    // devsim's exit code
  int status = -1;  // the engine's status at the end ("engine status N" of the summary), -1 without one
  std::string err;  // the summary, or why the run did not start
};
// Runs "devsim gps" with these arguments (those after "gps"). The files it writes (--nmea,
// --report) are its own or absent afterwards: what was there before is cleared.
GpsCallExit GpsCall_Run(const std::vector<std::string>& args);

}  // namespace devsim
