// Fault scripts of the simulated peers (the GPS baseband, the Bluetooth module and its phones).
//
// One fault per line; '#' starts a comment. <when> is t=<ms> (device milliseconds since the
// simulator was attached) or b=<n> (byte offset in that direction's stream).
//   drop    tx|rx <when> <count>    drop count bytes
//   corrupt tx|rx <when> <count>    invert count bytes
//     drop and corrupt at t=<ms> may add where in the first chunk from then on they start:
//     at=middle|end  the middle byte or the last byte of the chunk's line (without its CR LF,
//                    and inside the brackets of a "<...>" response); at its first byte without
//     line=<text>    the first chunk whose line begins with the text, not just the first one
//   delay   tx    <when> <ms>       hold the outgoing bytes from there on for ms
//   mute    tx|rx t=<ms> <ms>       lose every byte for ms (a link loss); t=<ms> may also be
//                                   stage=<s>: from the peer's first reaching its stage s
//                                   (the baseband's boot stages)
//   lose    tx|rx <when> <permille> [<ms>]
//                                   from then on lose each byte with this probability (noise);
//                                   with <ms> (after t=<ms> only) for that long
// tx is the simulated peer -> the device, rx the device -> the peer. Every other verb belongs to
// the simulator that reads the script, which reads its lines through a LineReader.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace faultscript {

struct Fault {
  // The byte faults, then the verbs of the simulators.
  enum class Kind {
    Drop,
    Corrupt,
    Delay,
    Mute,
    Lose,
    WithholdAck,  // baseband: an acknowledgement code; Bluetooth module: a command
    Reset,        // baseband
    MissCommand,  // baseband: a command group (and its first word) it does not hear
    DelayAck,     // Bluetooth module
    Refuse,       // Bluetooth module
    Restart,      // Bluetooth module
    Disconnect,   // the Bluetooth phone drops its link
    OutOfRange,   // the Bluetooth phone leaves the module's range for a while
  } kind = Kind::Drop;
  bool tx = true;
  bool by_byte = false;    // trigger by byte offset instead of time
  uint64_t at = 0;         // ms or byte offset
  uint32_t amount = 0;     // bytes, ms, times
  uint64_t length_ms = 0;  // a loss's length; 0: to the end
  int code = -1;           // acknowledgement code; a missed command's group
  int word = -1;           // a missed command's first word (-1: any)
  int stage = -1;          // reset, or a silence's start, on reaching this stage
  std::string command;     // the command an acknowledgement fault matches (a prefix)
  std::string text;        // what a refusal answers
  uint32_t nth = 1;        // the matching command it acts on; 0: every one
  // Where a drop or corrupt at a time starts in its chunk's line, and the line it waits for.
  enum class Place { First, Middle, End } place = Place::First;
  std::string line;
  // Progress.
  bool started = false;
  uint64_t start_byte = 0;
  uint32_t used = 0;
  uint32_t seen = 0;
  uint64_t random = 0x9E3779B97F4A7C15u;  // state of the byte-loss draw (the same every run)
};

// Reads a simulator's own line (its words, the verb first) into *fault; false when the line is
// not one of its faults.
using LineReader = std::function<bool(const std::vector<std::string>& words, Fault* fault)>;

// Parses a script; false with *error set (line number and reason) on a bad line.
bool ReadFaultScript(const std::string& text, std::vector<Fault>* faults, std::string* error,
                     const LineReader& own = {});

// Helpers for a simulator's own lines.
bool ParseUint(const std::string& s, uint64_t* v);
bool ParseWhen(const std::string& s, Fault* f);  // t=<ms> or b=<n>

// Applies the byte faults of one direction to a chunk of bytes leaving at time `ms`, whose
// first byte has stream offset `offset`. Returns extra delay in ms (tx delay faults).
uint32_t ApplyByteFaults(std::vector<Fault>& faults, bool tx, uint64_t ms, uint64_t offset,
                         std::vector<uint8_t>* bytes);

// Whether a mute of that direction covers the time `ms`.
bool Muted(const std::vector<Fault>& faults, bool tx, uint64_t ms);

}  // namespace faultscript
