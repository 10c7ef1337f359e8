/*
 * Decides when a serial read ends, from its time-outs, its progress and the device time alone.
 * DecideRead keeps no state: the caller takes the buffered bytes, asks, waits no longer than the
 * time it is given, and asks again. SimulateRead runs that same loop over a list of arrival times
 * with a clock of its own, so it needs no port or thread.
 */
#include "platform/src/serial/read_timeouts.h"

#include <algorithm>

namespace ce::serial {
namespace {

constexpr Micros kMicrosPerMs = 1000;

bool ReturnsAtOnce(const COMMTIMEOUTS& t) {
  return t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0;
}

bool WaitsForFirstByteOnly(const COMMTIMEOUTS& t) {
  return t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
         t.ReadTotalTimeoutConstant > 0 && t.ReadTotalTimeoutConstant < MAXDWORD;
}

// kNoDeadline is the largest Micros, so a sum that would pass it becomes "no deadline" instead of
// wrapping round to an early time.
Micros SaturatingAdd(Micros a, Micros b) { return a > kNoDeadline - b ? kNoDeadline : a + b; }

}  // namespace

ReadDecision DecideRead(const COMMTIMEOUTS& t, const ReadProgress& p, Micros now) {
  if (p.received >= p.requested) return {true, 0};
  if (ReturnsAtOnce(t)) return {true, 0};

  if (WaitsForFirstByteOnly(t)) {
    if (p.received > 0) return {true, 0};
    Micros deadline = SaturatingAdd(p.start, Micros{t.ReadTotalTimeoutConstant} * kMicrosPerMs);
    if (now >= deadline) return {true, 0};
    return {false, deadline};
  }

  Micros deadline = kNoDeadline;
  if (t.ReadTotalTimeoutMultiplier != 0 || t.ReadTotalTimeoutConstant != 0) {
    // With multiplier 2, constant 10 and 100 bytes requested this is 210 ms, so the deadline is
    // start + 210000.
    Micros totalMs = Micros{t.ReadTotalTimeoutMultiplier} * p.requested + t.ReadTotalTimeoutConstant;
    deadline = SaturatingAdd(p.start, totalMs * kMicrosPerMs);
  }
  // The gap between bytes counts only once a byte has come; without a total time-out the wait for
  // the first byte has no limit.
  if (t.ReadIntervalTimeout != 0 && p.lastByte) {
    deadline = std::min(deadline, SaturatingAdd(*p.lastByte, Micros{t.ReadIntervalTimeout} * kMicrosPerMs));
  }
  if (deadline != kNoDeadline && now >= deadline) return {true, 0};
  return {false, deadline};
}

SimulatedRead SimulateRead(const COMMTIMEOUTS& timeouts, DWORD requested, DWORD buffered,
                           const std::vector<Micros>& arrivals) {
  ReadProgress p;
  p.requested = requested;
  Micros now = 0;
  size_t next = 0;
  auto take = [&](DWORD n) {
    DWORD k = std::min(n, p.requested - p.received);
    p.received += k;
    if (k > 0) p.lastByte = now;
    return k;
  };
  DWORD pending = buffered;
  for (;;) {
    while (next < arrivals.size() && arrivals[next] <= now) {
      ++pending;
      ++next;
    }
    pending -= take(pending);
    ReadDecision d = DecideRead(timeouts, p, now);
    if (d.done) return {p.received, now, false};
    if (next >= arrivals.size()) {
      if (d.waitUntil == kNoDeadline) return {p.received, now, true};
      now = d.waitUntil;
      continue;
    }
    now = std::min(d.waitUntil, arrivals[next]);
  }
}

}  // namespace ce::serial
