// Fault script of the simulated module, one fault per line ('#' starts a comment):
//   delay-ack cmd=(a) ms=1200     the acknowledgement of a matching command comes late
//   withhold-ack cmd=(h)          no acknowledgement at all
//   refuse cmd=(D) code=1         "<Z1>" instead of "<O>"
//   drop at=5000 count=3          the next 3 bytes sent from device time 5000 ms are lost
//   corrupt at=5000 count=1       the next byte sent from 5000 ms has its bits flipped
//   restart at=8000               the module restarts ("<G>", link lost)
// cmd matches commands that begin with the text; nth=N picks the N-th match (default 1),
// nth=0 every match.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace btsim {

enum class FaultKind { DelayAck, WithholdAck, Refuse, Drop, Corrupt, Restart };

struct Fault {
  FaultKind kind = FaultKind::DelayAck;
  std::string command;  // prefix, for the acknowledgement faults
  uint32_t nth = 1;
  uint32_t seen = 0;
  bool used = false;
  uint64_t ms = 0;     // delay
  uint64_t atMs = 0;   // drop, corrupt, restart
  uint32_t count = 1;  // bytes
  std::string code = "1";
};

std::optional<std::vector<Fault>> ParseFaults(std::string_view text, std::string* error);

}  // namespace btsim
