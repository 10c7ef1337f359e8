// Standalone simulated Bluetooth module on a pseudo-terminal:
//   btsim --pty LINK [--scenario FILE] [--faults FILE] [--log FILE]
// LINK becomes a symbolic link to the terminal (for picocom or "devsim boot --tty COM2:=LINK").
// The module is powered from the start; it runs in real time until interrupted.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/btsim/bt_device.h"
#include "tools/ptypeer/pty_peer.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: btsim --pty LINK [--scenario FILE] [--faults FILE] [--log FILE]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string link_path, scenario_file, faults_file, log_file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    if (a == "--pty")
      link_path = argv[++i];
    else if (a == "--scenario")
      scenario_file = argv[++i];
    else if (a == "--faults")
      faults_file = argv[++i];
    else if (a == "--log")
      log_file = argv[++i];
    else
      return Usage();
  }
  if (link_path.empty()) return Usage();
  std::string error;
  auto sim = btsim::MakeSimulator(scenario_file, faults_file, &error);
  if (!sim) {
    std::fprintf(stderr, "btsim: %s\n", error.c_str());
    return 1;
  }
  ptypeer::PtyOptions options;
  options.program = "btsim";
  options.linkPath = link_path;
  size_t logged = 0;
  if (!log_file.empty()) {
    options.afterStep = [&] {
      const auto log = sim->Log();
      if (log.size() <= logged) return;
      std::ofstream out(log_file, std::ios::app);
      for (; logged < log.size(); ++logged)
        out << log[logged].deviceMs << (log[logged].fromDevice ? " > " : " < ") << log[logged].text << "\n";
    };
  }
  return ptypeer::RunOnPty(*sim, options);
}
