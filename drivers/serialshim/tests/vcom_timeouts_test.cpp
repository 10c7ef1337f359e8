/*
 * Checks the read time-out rules by replaying reads against a simulated clock, so no case really
 * sleeps. PlayRead does what a client read does: it takes bytes already due, asks the rules for a
 * wait when none is left, and moves the clock to the next byte or to the end of the wait. The
 * table compares byte count and end time, and a separate test covers a total too large for 32
 * bits.
 */
#include <gtest/gtest.h>

#include <vector>

#include "drivers/serialshim/vcom_timeouts.h"

namespace {

constexpr uint32_t kMax = 0xFFFFFFFFu;

struct ReadResult {
  uint32_t bytes;
  uint32_t end_ms;
};

// Plays a client read against a clock: one byte arrives at each time in `arrivals`
// (ascending, ms from the start of the read); an empty ring asks the rules how long to wait.
ReadResult PlayRead(const uint32_t timeouts[5], uint32_t count, const std::vector<uint32_t>& arrivals) {
  VcomReadTimer timer = Vcom_Read_Timer_Start(timeouts, count);
  uint32_t now = 0;
  uint32_t got = 0;
  size_t next = 0;
  while (got < count) {
    // Bytes already due cost no time, so several with the same arrival time are all taken before
    // the rules are asked.
    if (next < arrivals.size() && arrivals[next] <= now) {
      ++next;
      ++got;
      continue;
    }
    uint32_t wait = 0;
    if (!Vcom_Read_Should_Wait(timer, got, &wait)) break;
    // arrivals[next] is later than now here, since due bytes were taken above, so the unsigned
    // difference cannot wrap. A byte landing exactly at the limit still counts as in time.
    bool arrives = next < arrivals.size() && (wait == kVcomNoLimit || arrivals[next] - now <= wait);
    if (!arrives) {
      EXPECT_NE(wait, kVcomNoLimit) << "would wait forever";
      // Leaves before the no-limit value is added to the clock as if it were milliseconds.
      if (wait == kVcomNoLimit) break;
      now += wait;
      Vcom_Read_Timer_Add(&timer, wait);
      break;  // the wait timed out
    }
    Vcom_Read_Timer_Add(&timer, arrivals[next] - now);
    now = arrivals[next];
  }
  return {got, now};
}

struct TimeoutCase {
  const char* what;
  uint32_t timeouts[5];
  uint32_t count;
  std::vector<uint32_t> arrivals;
  ReadResult expected;
};

// Worked case: with bytes at 0, 100 and 360, two are read by 100 ms; the wait is then the smaller
// of 250 and 1100 - 100, so the read ends at 350.
TEST(VcomReadTimeouts, Cases) {
  const std::vector<TimeoutCase> cases = {
      {"defaults, nothing comes: total 10 * 100 + 100", {250, 10, 100, 0, 0}, 100, {}, {0, 1100}},
      {"defaults, one byte late: 250 ms after it", {250, 10, 100, 0, 0}, 100, {500}, {1, 750}},
      {"defaults, bytes every 200 ms: cut at the total",
       {250, 10, 100, 0, 0},
       100,
       {0, 200, 400, 600, 800, 1000, 1200},
       {6, 1100}},
      {"defaults, gap of 260 ms ends the read", {250, 10, 100, 0, 0}, 100, {0, 100, 360}, {2, 350}},
      {"defaults, all wanted bytes in time", {250, 10, 100, 0, 0}, 3, {10, 20, 30}, {3, 30}},
      {"MAXDWORD, 0, 0 with nothing buffered", {kMax, 0, 0, 0, 0}, 100, {}, {0, 0}},
      {"MAXDWORD, 0, 0 with two bytes buffered", {kMax, 0, 0, 0, 0}, 100, {0, 0, 40}, {2, 0}},
      {"MAXDWORD interval and a total: first byte ends it", {kMax, 0, 500, 0, 0}, 100, {100, 120}, {1, 100}},
      {"MAXDWORD interval and a total: nothing comes", {kMax, 0, 500, 0, 0}, 100, {}, {0, 500}},
      {"MAXDWORD multiplier: the constant alone", {0, kMax, 300, 0, 0}, 100, {}, {0, 300}},
      {"no time-outs at all: waits for every byte", {0, 0, 0, 0, 0}, 2, {5000, 90000}, {2, 90000}},
      {"interval 0: no gap limit, only the total", {0, 10, 100, 0, 0}, 10, {0, 150}, {2, 200}},
  };
  for (const TimeoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    ReadResult r = PlayRead(c.timeouts, c.count, c.arrivals);
    EXPECT_EQ(r.bytes, c.expected.bytes);
    EXPECT_EQ(r.end_ms, c.expected.end_ms);
  }
}

TEST(VcomReadTimeouts, HugeTotalSaturatesInsteadOfWrappingToNoLimit) {
  const uint32_t t[5] = {250, 0x10000000u, 0, 0, 0};
  VcomReadTimer timer = Vcom_Read_Timer_Start(t, 16);  // 16 * 2^28 wraps to 0 in 32 bits
  EXPECT_NE(timer.total, 0u);
  uint32_t wait = 0;
  ASSERT_TRUE(Vcom_Read_Should_Wait(timer, 0, &wait));
  // With no byte read the 250 ms interval does not apply, so the wait is the whole saturated
  // total, 0xFFFFFFFE, one below the no-limit value.
  EXPECT_NE(wait, kVcomNoLimit);
}

}  // namespace
