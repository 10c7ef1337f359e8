// Fault script of the simulated module and its phones: the shared byte faults
// (fault_script.h; tx is module -> device, rx device -> module), and one fault per line of
//   delay-ack cmd=(a) ms=1200       the acknowledgement of a matching command comes late
//   withhold-ack cmd=(h)            no acknowledgement at all
//   refuse cmd=(D) code=1           "<Z1>" instead of "<O>"
//   restart t=8000                  the module restarts ("<G>", link lost)
//   disconnect t=8000               the connected phone drops its link (its battery died)
//   out-of-range t=8000 20000       the phone walks out of range: its link drops, and for 20 s
//                                   it can neither be found nor connected
// cmd matches commands that begin with the text; nth=N picks the N-th match (default 1),
// nth=0 every match. Times are device milliseconds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/faultscript/fault_script.h"

namespace btsim {

using faultscript::Fault;
using FaultKind = faultscript::Fault::Kind;

std::optional<std::vector<Fault>> ParseFaults(std::string_view text, std::string* error);

}  // namespace btsim
