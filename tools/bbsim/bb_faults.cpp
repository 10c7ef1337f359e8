/*
 * Adds the baseband's own lines to the shared fault-script reader. ParseFaultScript passes
 * ReadOwnLine as a callback, which turns one line's words into one Fault, or returns false for an
 * unknown keyword, a wrong word count or a value out of range; the Fault may be partly filled by
 * then.
 */
#include "tools/bbsim/bb_faults.h"

namespace bbsim {

namespace {

// The baseband's own lines: withheld acknowledgements, missed commands and resets.
bool ReadOwnLine(const std::vector<std::string>& w, Fault* f) {
  uint64_t v = 0;
  if (w[0] == "withhold-ack" && (w.size() == 2 || w.size() == 3)) {
    f->kind = Fault::Kind::WithholdAck;
    if (!faultscript::ParseUint(w[1], &v) || v >= 256) return false;
    f->code = static_cast<int>(v);
    f->amount = 1;
    if (w.size() == 3) {
      // A repeat count runs from 1 to 999999; without one the fault applies once.
      if (!faultscript::ParseUint(w[2], &v) || v == 0 || v >= 1000000) return false;
      f->amount = static_cast<uint32_t>(v);
    }
    return true;
  }
  if (w[0] == "miss" && (w.size() == 2 || w.size() == 3)) {
    f->kind = Fault::Kind::MissCommand;
    const size_t colon = w[1].find(':');
    // With no colon, substr(0, npos) takes the whole word. "5:258" gives code 5 and word 258,
    // while "5" leaves the Fault's word at its default.
    if (!faultscript::ParseUint(w[1].substr(0, colon), &v) || v >= 256) return false;
    f->code = static_cast<int>(v);
    if (colon != std::string::npos) {
      if (!faultscript::ParseUint(w[1].substr(colon + 1), &v) || v > 0xFFFF) return false;
      f->word = static_cast<int>(v);
    }
    f->amount = 1;
    if (w.size() == 3) {
      if (!faultscript::ParseUint(w[2], &v) || v == 0 || v >= 1000000) return false;
      f->amount = static_cast<uint32_t>(v);
    }
    return true;
  }
  if (w[0] == "reset" && w.size() == 2) {
    f->kind = Fault::Kind::Reset;
    // rfind from position 0 matches only at the start, and substr(6) skips the prefix, so
    // "stage=3" parses "3".
    if (w[1].rfind("stage=", 0) == 0) {
      if (!faultscript::ParseUint(w[1].substr(6), &v) || v >= 256) return false;
      f->stage = static_cast<int>(v);
      return true;
    }
    // The shared parser also reads byte positions, which a reset refuses.
    return faultscript::ParseWhen(w[1], f) && !f->by_byte;
  }
  return false;
}

}  // namespace

bool ParseFaultScript(const std::string& text, std::vector<Fault>* faults, std::string* error) {
  return faultscript::ReadFaultScript(text, faults, error, &ReadOwnLine);
}

}  // namespace bbsim
