// Standalone simulated baseband on a pseudo-terminal: bbsim [--faults FILE] [--period MS] [--link PATH]
// Prints the terminal's path; runs in real time until interrupted.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/bbsim/bbsim.h"
#include "tools/ptypeer/pty_peer.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: bbsim [--faults FILE] [--period MS] [--link PATH]\n");
  return 2;
}

}  // namespace

// Sets up the simulator completely, period and faults included, before handing it to the terminal
// loop, whose result becomes the exit status. Wrong arguments exit with 2, an unreadable or faulty
// script with 1. An option given last without its value counts as a wrong argument.
int main(int argc, char** argv) {
  std::string faults_file, link_path;
  uint32_t period = 1000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--faults" && i + 1 < argc) {
      faults_file = argv[++i];
    } else if (a == "--period" && i + 1 < argc) {
      period = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      // Text that is no number parses as 0 and is turned away by the lower limit.
      if (period < 10 || period > 60000) return Usage();
    } else if (a == "--link" && i + 1 < argc) {
      link_path = argv[++i];
    } else {
      return Usage();
    }
  }
  bbsim::BbSim sim;
  sim.SetEpochPeriodMs(period);
  if (!faults_file.empty()) {
    std::ifstream in(faults_file);
    if (!in) {
      std::fprintf(stderr, "bbsim: cannot open %s\n", faults_file.c_str());
      return 1;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string error;
    if (!sim.LoadFaults(ss.str(), &error)) {
      std::fprintf(stderr, "bbsim: %s: %s\n", faults_file.c_str(), error.c_str());
      return 1;
    }
  }
  ptypeer::PtyOptions options;
  options.program = "bbsim";
  options.linkPath = link_path;
  // Passed as a function because the speed changes during the boot; sim outlives the call that
  // uses it.
  options.baud = [&sim] { return sim.Baud(); };
  options.idleStep = 50000;
  return ptypeer::RunOnPty(sim, options);
}
