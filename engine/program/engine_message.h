// Engine messages: the only way other threads reach the engine thread.
#pragma once

#include <cstdint>

#include "engine/link/dsp_link.h"  // kMsgDspFrame (101), kMsgReinit (1007)

struct EngineMessage {
  uint16_t id;
  uint16_t length;   // payload bytes
  uint8_t* payload;  // the bytes right behind the record, in the same block
};

// Message ids.
inline constexpr uint16_t kMsgRtcm = 302;
inline constexpr uint16_t kMsgAiding = 303;
inline constexpr uint16_t kMsgStop = 1001;
inline constexpr uint16_t kMsgRestart = 1002;
inline constexpr uint16_t kMsgCallback2 = 1003;
inline constexpr uint16_t kMsgTest = 1004;
inline constexpr uint16_t kMsgSettings = 1005;
inline constexpr uint16_t kMsgFixParams = 1006;
inline constexpr uint16_t kMsgInputRoom = 1008;
inline constexpr uint16_t kMsgDspSleep = 1009;
inline constexpr uint16_t kMsgDspWake = 1010;
// Baseband item query of command 601 (payload: 16-bit item, little-endian): the command thread
// hands it over so that only the engine thread sends to the baseband and runs the packet intake.
inline constexpr uint16_t kMsgItemQuery = 1011;

// Allocates a message with room for length payload bytes; nullptr when out of memory.
EngineMessage* Host_New_Message(uint16_t id, const void* payload, uint16_t length);
void Host_Free_Message(EngineMessage* message);

// Restart kind of a message 1007 (its 32-bit payload); 0 when the payload is short.
int Host_Restart_Kind(const EngineMessage* message);

// What another thread posts to the engine thread (Host_Post_Message); each kind has its
// message id and payload length.
enum class PostKind : int {
  kStop = 0,
  kRestart = 1,
  kCallback2 = 2,
  kTest = 3,
  kReinit = 4,    // payload: the 32-bit restart kind
  kSettings = 5,  // payload: the settings record
  kFixParams = 6,
  kInputRoom = 7,
  kDspSleep = 9,
  kDspWake = 10,
};

// Message id and payload length of a posting kind; false for an unknown kind.
bool Host_Message_Type(PostKind kind, uint16_t* id, uint16_t* length);
