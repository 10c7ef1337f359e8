// Script of the simulated TV-out unit, one record per line ('#' starts a comment):
//   link up at=300             the unit reports its link up (message 36096, 1) at 300 ms
//   link down at=5000          ... and down (36096, 0)
//   suspend at=4000            the unit sends "$suspend\n"
//   ack-delay ms=200           acknowledgements leave 200 ms after "$boot" (default 20)
//   no-ack count=2             the first 2 "$boot" lines get no answer (no count: none ever)
//   crlf                       acknowledgements end with CR LF
//   extra-byte                 acknowledgements carry one byte too many ("$boot&ok!\n")
//   drop at=1000 count=3       the next 3 bytes sent from 1000 ms on are lost
//   corrupt at=1000 count=1    the next byte sent from 1000 ms on has its bits flipped
//   reset at=800 ms=700        the unit restarts: deaf for 700 ms, its partial line lost
// drop and corrupt act on the unit's bytes to the device, in the order they leave the unit;
// "to=unit" makes them act on the device's bytes to the unit. Times are device milliseconds
// since boot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvsim {

enum class TvEventKind { LinkUp, LinkDown, Suspend, Drop, Corrupt, Reset };

struct TvEvent {
  TvEventKind kind = TvEventKind::LinkUp;
  uint64_t atMs = 0;
  uint32_t count = 1;   // drop, corrupt: bytes
  uint32_t ms = 0;      // reset: how long the unit is deaf
  bool toUnit = false;  // drop, corrupt: the device's bytes to the unit
};

struct TvScript {
  std::vector<TvEvent> events;
  uint32_t ackDelayMs = 20;
  uint32_t unansweredBoots = 0;  // UINT32_MAX: never answers
  bool crlf = false;
  bool extraByte = false;
};

// The built-in script: link up at 300 ms, prompt acknowledgements.
TvScript DefaultTvScript();
std::optional<TvScript> ParseTvScript(std::string_view text, std::string* error);

}  // namespace tvsim
