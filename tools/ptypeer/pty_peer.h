// Runs a simulated serial peer on a pseudo-terminal in real time, for the standalone
// simulators (bbsim, btsim, tvsim).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ce/sim/serial_peer.h"

namespace ptypeer {

struct PtyOptions {
  std::string program;                                      // prefix of the error messages
  std::string linkPath;                                     // a symbolic link made to the terminal; empty: none
  std::function<uint32_t()> baud = [] { return 115200u; };  // the line as the peer sees it
  ce::sim::DeviceMicros idleStep = 20000;                   // longest wait for device bytes between two wakes
  std::function<void()> afterStep;                          // called after each turn (log writers)
};

// Opens an owner-only raw pseudo-terminal, links it (a path that exists and is no link is
// refused), prints the terminal's name, and runs `peer` until SIGINT or SIGTERM. Bytes the
// peer sends that nobody reads are dropped rather than blocking it. Returns the exit code.
int RunOnPty(ce::sim::SerialPeer& peer, const PtyOptions& options);

}  // namespace ptypeer
