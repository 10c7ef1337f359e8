// Fault script of the simulated baseband: the shared byte faults (fault_script.h) and
//   withhold-ack <code> [<times>]   do not send the next acknowledgement(s) with this code
//   reset   t=<ms> | stage=<s>      reset the processor at a time or on reaching a boot stage
//   miss <group>[:<word>] [<times>] do not hear the next command(s) of this group (whose first
//                                   word is this), as if lost on the line
// tx is baseband -> engine, rx engine -> baseband.
#pragma once
#include <string>
#include <vector>

#include "tools/faultscript/fault_script.h"

namespace bbsim {

using faultscript::ApplyByteFaults;
using faultscript::Fault;

// Parses a script; false with *error set (line number and reason) on a bad line.
bool ParseFaultScript(const std::string& text, std::vector<Fault>* faults, std::string* error);

}  // namespace bbsim
