// Time-out rules of a client read: how long COM_Read waits for more bytes when the ring is
// empty. Instance 1 (the engine) never waits and does not use these rules.
#pragma once

#include <cstdint>

inline constexpr uint32_t kVcomNoLimit = 0xFFFFFFFFu;  // the platform's INFINITE / MAXDWORD

struct VcomReadTimer {
  uint32_t total;     // total time-out of this read; 0 means no limit
  uint32_t interval;  // time allowed between bytes once one was read; 0 means no limit
  uint32_t elapsed;   // milliseconds spent waiting so far
};

// Starts the timer of a read of `count` bytes with the five time-out words of the block:
// total = constant when the multiplier is MAXDWORD, else multiplier * count + constant.
VcomReadTimer Vcom_Read_Timer_Start(const uint32_t timeouts[5], uint32_t count);

// The ring is empty after `bytes_read` bytes of this read. Returns false when the read ends
// now, else true with the longest wait for "vcom_read_event" in *wait_ms (kVcomNoLimit: no
// time-out). A wait that times out ends the read.
bool Vcom_Read_Should_Wait(const VcomReadTimer& timer, uint32_t bytes_read, uint32_t* wait_ms);

// Adds the measured milliseconds of a wait.
void Vcom_Read_Timer_Add(VcomReadTimer* timer, uint32_t waited_ms);
