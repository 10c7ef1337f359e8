// Fault script of the simulated baseband.
//
// One fault per line; '#' starts a comment. <when> is t=<ms> (device milliseconds since the
// simulator was attached) or b=<n> (byte offset in that direction's stream).
//   drop    tx|rx <when> <count>    drop count bytes
//   corrupt tx|rx <when> <count>    invert count bytes
//   delay   tx    <when> <ms>       hold the outgoing bytes from there on for ms
//   mute    tx|rx <when> <ms>       lose every byte for ms (a link loss); <when> may also be
//                                   stage=<s>: from the processor's first reaching boot stage s
//   lose    tx|rx <when> <permille> from then on lose each byte with this probability (noise)
//   withhold-ack <code> [<times>]   do not send the next acknowledgement(s) with this code
//   reset   t=<ms> | stage=<s>      reset the processor at a time or on reaching a boot stage
// tx is baseband -> engine, rx engine -> baseband.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bbsim {

struct Fault {
  enum class Kind { Drop, Corrupt, Delay, Mute, Lose, WithholdAck, Reset } kind = Kind::Drop;
  bool tx = true;
  bool by_byte = false;  // trigger by byte offset instead of time
  uint64_t at = 0;       // ms or byte offset
  uint32_t amount = 0;   // bytes, ms, times
  int code = -1;         // acknowledgement code
  int stage = -1;        // reset on reaching this stage
  // Progress.
  bool started = false;
  uint64_t start_byte = 0;
  uint32_t used = 0;
  uint64_t random = 0x9E3779B97F4A7C15u;  // state of the byte-loss draw (the same every run)
};

// Parses a script; false with *error set (line number and reason) on a bad line.
bool ParseFaultScript(const std::string& text, std::vector<Fault>* faults, std::string* error);

// Applies the byte faults of one direction to a chunk of bytes leaving at time `ms`, whose
// first byte has stream offset `offset`. Returns extra delay in ms (tx delay faults).
uint32_t ApplyByteFaults(std::vector<Fault>& faults, bool tx, uint64_t ms, uint64_t offset,
                         std::vector<uint8_t>* bytes);

}  // namespace bbsim
