/*
 * Checks the serial read time-out rules as pure arithmetic, with no port or clock. SimulateRead
 * plays a list of arrival times against a COMMTIMEOUTS and reports the bytes taken, the end time
 * and whether the read would wait for ever; DecideRead is checked for a single step. Times are in
 * microseconds, while the tables are written in milliseconds and scaled by kMs.
 */
#include "platform/src/serial/read_timeouts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ce::serial {
namespace {

constexpr Micros kMs = 1000;

// Arrival times in microseconds from millisecond arguments: Every(10, 240, 3) gives 10, 250 and
// 490 ms, so with a 250 ms interval the read ends at 740.
std::vector<Micros> Every(Micros firstMs, Micros stepMs, int count) {
  std::vector<Micros> v;
  for (int i = 0; i < count; ++i) v.push_back((firstMs + stepMs * i) * kMs);
  return v;
}

struct Case {
  std::string name;
  COMMTIMEOUTS timeouts;
  DWORD requested;
  DWORD buffered;
  std::vector<Micros> arrivals;
  DWORD expectBytes;
  Micros expectEndMs;
  // When set, expectEndMs is the time of the last byte taken, since the read itself has no end.
  bool expectEndless = false;
};

TEST(ReadTimeouts, TableOfCases) {
  // For 100 bytes the total is 10 * 100 + 100 = 1100 ms; the 250 ms interval counts only once a
  // byte has arrived.
  const COMMTIMEOUTS def{250, 10, 100, 0, 0};
  const COMMTIMEOUTS atOnce{MAXDWORD, 0, 0, 0, 0};
  const COMMTIMEOUTS firstByte{MAXDWORD, MAXDWORD, 500, 0, 0};
  const COMMTIMEOUTS none{0, 0, 0, 0, 0};
  const std::vector<Case> cases = {
      {"silent line ends at multiplier*count+constant", def, 100, 0, {}, 0, 1100},
      {"steady trickle is cut by the total", def, 100, 0, Every(50, 100, 40), 11, 1100},
      {"gap after the first byte ends by the interval", def, 100, 0, {50 * kMs}, 1, 300},
      {"gap just within the interval keeps reading", def, 100, 0, Every(10, 240, 3), 3, 740},
      {"all buffered returns at once", def, 100, 120, {}, 100, 0},
      {"MAXDWORD/0/0 with nothing returns at once", atOnce, 100, 0, Every(1, 1, 5), 0, 0},
      {"MAXDWORD/0/0 returns what is buffered", atOnce, 100, 5, {}, 5, 0},
      {"MAXDWORD/MAXDWORD/c returns buffered at once", firstByte, 100, 3, {}, 3, 0},
      {"MAXDWORD/MAXDWORD/c returns on the first byte", firstByte, 100, 0, Every(200, 1, 5), 1, 200},
      {"MAXDWORD/MAXDWORD/c times out at the constant", firstByte, 100, 0, {}, 0, 500},
      {"no time-outs waits for the whole count", none, 10, 0, Every(1, 1, 10), 10, 10},
      {"no time-outs waits for ever when short", none, 10, 0, Every(1, 1, 9), 9, 9, true},
      {"constant only", {0, 0, 300, 0, 0}, 10, 0, Every(100, 100, 10), 3, 300},
      {"interval only waits for the first byte without limit",
       {50, 0, 0, 0, 0},
       10,
       0,
       {1000 * kMs, 1040 * kMs},
       2,
       1090},
      {"huge totals do not overflow", {0, MAXDWORD, MAXDWORD, 0, 0}, 4, 0, Every(5, 5, 4), 4, 20},
  };
  for (const Case& c : cases) {
    SimulatedRead r = SimulateRead(c.timeouts, c.requested, c.buffered, c.arrivals);
    EXPECT_EQ(r.bytes, c.expectBytes) << c.name;
    EXPECT_EQ(r.endsAt, c.expectEndMs * kMs) << c.name;
    EXPECT_EQ(r.endless, c.expectEndless) << c.name;
  }
}

TEST(ReadTimeouts, DefaultsNeverWaitLongerThan1100ms) {
  const COMMTIMEOUTS def{250, 10, 100, 0, 0};
  // Whatever the arrival pattern, a 100-byte read returns by 1100 ms.
  for (Micros step = 1; step < 400; step += 37) {
    // Even at a 1 ms step the 2000 arrivals run past 1100 ms, so the supply never ends before the
    // limit.
    SimulatedRead r = SimulateRead(def, 100, 0, Every(step, step, 2000));
    EXPECT_LE(r.endsAt, 1100 * kMs) << "step " << step;
    EXPECT_FALSE(r.endless);
  }
}

TEST(ReadTimeouts, DecisionWaitsUntilTheEarlierDeadline) {
  const COMMTIMEOUTS def{250, 10, 100, 0, 0};
  ReadProgress p{100, 1, 0, 900 * kMs};
  ReadDecision d = DecideRead(def, p, 900 * kMs);
  EXPECT_FALSE(d.done);
  EXPECT_EQ(d.waitUntil, 1100 * kMs);  // total (1100) before interval (1150)
  // With the last byte at 100 ms the interval ends at 350, now ahead of the total at 1100.
  p.lastByte = 100 * kMs;
  d = DecideRead(def, p, 100 * kMs);
  EXPECT_EQ(d.waitUntil, 350 * kMs);
}

}  // namespace
}  // namespace ce::serial
