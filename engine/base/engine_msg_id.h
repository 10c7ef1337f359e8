// Ids of the messages posted to the engine thread; the numbers are those the link's post
// callback and the peers that stand in for the engine thread see.
#pragma once
#include <cstdint>

enum class EngineMsgId : uint16_t {
  kNone = 0,
  kDspFrame = 101,  // a complete frame waits in the baseband port
  kDspQuiet = 102,  // the baseband's line fell quiet after a burst
  kRtcm = 302,
  kAiding = 303,
  kStop = 1001,
  kRestart = 1002,
  kCallback2 = 1003,
  kTest = 1004,
  kSettings = 1005,
  kFixParams = 1006,
  kReinit = 1007,  // restart of the given kind (32-bit payload)
  kInputRoom = 1008,
  kDspSleep = 1009,
  kDspWake = 1010,
  // Baseband item query of command 601 (payload: 16-bit item, little-endian): the command thread
  // hands it over so that only the engine thread sends to the baseband and runs the packet intake.
  kItemQuery = 1011,
  // The link watch: the processor's start brought no epoch yet, it is sent again.
  kDspStart = 1012,
};

// The id as the post callback carries it.
constexpr uint16_t Msg_Code(EngineMsgId id) { return static_cast<uint16_t>(id); }
