// Engine messages: the only way other threads reach the engine thread.
#pragma once

#include <cstdint>

#include "engine/base/engine_msg_id.h"
#include "engine/link/dsp_link.h"

struct EngineMessage {
  EngineMsgId id;
  uint16_t length;   // payload bytes
  uint8_t* payload;  // the bytes right behind the record, in the same block
};

// Allocates a message with room for length payload bytes; nullptr when out of memory.
EngineMessage* Host_New_Message(EngineMsgId id, const void* payload, uint16_t length);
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
  kDspStart = 11,
};

// Message id and payload length of a posting kind; false for an unknown kind.
bool Host_Message_Type(PostKind kind, EngineMsgId* id, uint16_t* length);
