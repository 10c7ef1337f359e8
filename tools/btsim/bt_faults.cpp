/*
 * Reads a fault script by handing the shared reader a parser for the module's own verbs. The
 * shared reader fills the list of faults, and ReadOwnLine turns the words of one line into a fault
 * or rejects them.
 */
#include "tools/btsim/bt_faults.h"

namespace btsim {

namespace {

// Needs at least one word in w. A false return can leave f partly filled.
bool ReadOwnLine(const std::vector<std::string>& w, Fault* f) {
  using faultscript::ParseUint;
  using faultscript::ParseWhen;
  const std::string& verb = w[0];
  if (verb == "restart" || verb == "disconnect") {
    f->kind = verb == "restart" ? FaultKind::Restart : FaultKind::Disconnect;
    // These faults happen at a time, so a trigger given by byte position is refused.
    return w.size() == 2 && ParseWhen(w[1], f) && !f->by_byte;
  }
  if (verb == "out-of-range") {
    f->kind = FaultKind::OutOfRange;
    uint64_t ms = 0;
    // The absence must last from 1 ms to 86400000 ms, which is 24 hours.
    if (w.size() != 3 || !ParseWhen(w[1], f) || f->by_byte || !ParseUint(w[2], &ms) || ms == 0 || ms > 86400000)
      return false;
    f->amount = static_cast<uint32_t>(ms);
    return true;
  }
  if (verb == "delay-ack")
    f->kind = FaultKind::DelayAck;
  else if (verb == "withhold-ack")
    f->kind = FaultKind::WithholdAck;
  else if (verb == "refuse")
    f->kind = FaultKind::Refuse;
  else
    return false;
  // Default reply code, replaced by code= on a refuse line.
  f->text = "1";
  for (size_t i = 1; i < w.size(); ++i) {
    // Splits at the first '=', so a cmd value may itself contain one. A repeated key overwrites
    // the earlier value.
    const size_t eq = w[i].find('=');
    if (eq == std::string::npos) return false;
    const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
    uint64_t n = 0;
    if (key == "cmd" && !value.empty()) {
      f->command = value;
    } else if (key == "code" && value.size() == 1 && f->kind == FaultKind::Refuse) {
      f->text = value;
    } else if (key == "nth" && ParseUint(value, &n) && n <= 1000000) {
      f->nth = static_cast<uint32_t>(n);
    } else if (key == "ms" && ParseUint(value, &n) && n <= 86400000 && f->kind == FaultKind::DelayAck) {
      f->amount = static_cast<uint32_t>(n);
    } else {
      return false;
    }
  }
  // Without cmd= there is nothing to match, so the line is rejected.
  return !f->command.empty();
}

}  // namespace

std::optional<std::vector<Fault>> ParseFaults(std::string_view text, std::string* error) {
  std::vector<Fault> faults;
  std::string why;
  if (!faultscript::ReadFaultScript(std::string(text), &faults, &why, &ReadOwnLine)) {
    // error may be null here; faults read before the failing line are discarded.
    if (error != nullptr) *error = why;
    return std::nullopt;
  }
  return faults;
}

}  // namespace btsim
