// When a serial read ends, as a function of the time-outs, the bytes received and the
// arrival times: the device's COMMTIMEOUTS rules, shared by every serial backend.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ce/serial.h"

namespace ce::serial {

// Device time in microseconds.
using Micros = uint64_t;
inline constexpr Micros kNoDeadline = UINT64_MAX;

struct ReadProgress {
  DWORD requested = 0;
  DWORD received = 0;
  Micros start = 0;                // when the read began
  std::optional<Micros> lastByte;  // when the newest byte was taken
};

// Whether the read ends now; if not, until when (device time) it may wait for more bytes.
struct ReadDecision {
  bool done = false;
  Micros waitUntil = kNoDeadline;  // when !done; kNoDeadline: wait without limit
};

// Called after the read has taken every byte that is buffered at `now`.
ReadDecision DecideRead(const COMMTIMEOUTS& timeouts, const ReadProgress& progress, Micros now);

// A whole read simulated over known arrivals: `buffered` bytes are waiting when the read
// starts at time 0, further bytes arrive at `arrivals` (microseconds, ascending). Returns the
// bytes read and the time the read returns. For tests and documentation of the rules.
struct SimulatedRead {
  DWORD bytes = 0;
  Micros endsAt = 0;
  bool endless = false;  // the read would wait for ever
};
SimulatedRead SimulateRead(const COMMTIMEOUTS& timeouts, DWORD requested, DWORD buffered,
                           const std::vector<Micros>& arrivals);

}  // namespace ce::serial
