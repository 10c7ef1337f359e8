/*
 * Works out how long a read may go on waiting. The timer is started once per read, asked whenever
 * the ring is empty, and told after each wait how long it took; without that last step the total
 * would never run out.
 */
#include "drivers/serialshim/vcom_timeouts.h"

#include "drivers/serialshim/vcom_block.h"

VcomReadTimer Vcom_Read_Timer_Start(const uint32_t timeouts[5], uint32_t count) {
  VcomReadTimer t{};
  uint32_t multiplier = timeouts[kVcomReadTotalMultiplier];
  uint32_t constant = timeouts[kVcomReadTotalConstant];
  if (multiplier == kVcomNoLimit) {
    t.total = constant;
  } else {
    // Saturates rather than wrapping: a wrapped total could come out 0, which means no limit.
    uint64_t total = static_cast<uint64_t>(multiplier) * count + constant;
    t.total = total >= kVcomNoLimit ? kVcomNoLimit - 1 : static_cast<uint32_t>(total);
  }
  t.interval = timeouts[kVcomReadInterval];
  t.elapsed = 0;
  return t;
}

bool Vcom_Read_Should_Wait(const VcomReadTimer& timer, uint32_t bytes_read, uint32_t* wait_ms) {
  // An interval of MAXDWORD returns at once without a total, and with one waits just for the first
  // byte.
  if (timer.interval == kVcomNoLimit && (timer.total == 0 || bytes_read > 0)) return false;
  if (timer.total != 0 && timer.elapsed >= timer.total) return false;
  uint32_t rest = timer.total == 0 ? kVcomNoLimit : timer.total - timer.elapsed;
  // The gap limit starts with the first byte and can only shorten the wait: with 100 ms of total
  // left, an interval of 250 changes nothing.
  if (bytes_read > 0 && timer.interval != 0 && timer.interval < rest) rest = timer.interval;
  *wait_ms = rest;
  return true;
}

void Vcom_Read_Timer_Add(VcomReadTimer* timer, uint32_t waited_ms) {
  uint64_t sum = static_cast<uint64_t>(timer->elapsed) + waited_ms;
  timer->elapsed = sum >= kVcomNoLimit ? kVcomNoLimit - 1 : static_cast<uint32_t>(sum);
}
