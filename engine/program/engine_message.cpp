/*
 * Builds and frees the heap messages that carry work to the engine thread, and gives each posting
 * kind its id and payload size. Record and payload share one allocation, so Host_Free_Message
 * releases both with one call.
 */
#include "engine/program/engine_message.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/le_bytes.h"

EngineMessage* Host_New_Message(EngineMsgId id, const void* payload, uint16_t length) {
  void* block = std::malloc(sizeof(EngineMessage) + length);
  if (block == nullptr) return nullptr;
  auto* m = static_cast<EngineMessage*>(block);
  m->id = id;
  m->length = length;
  m->payload = static_cast<uint8_t*>(block) + sizeof(EngineMessage);
  if (length != 0) {
    if (payload != nullptr) {
      std::memcpy(m->payload, payload, length);
    } else {
      // A null payload with a length gives zeroed bytes, so the receiver does not read
      // uninitialised memory.
      std::memset(m->payload, 0, length);
    }
  }
  return m;
}

void Host_Free_Message(EngineMessage* message) { std::free(message); }

bool Host_Message_Type(PostKind kind, EngineMsgId* id, uint16_t* length) {
  const int type = static_cast<int>(kind);
  struct Entry {
    EngineMsgId id;
    uint16_t length;
  };
  static constexpr Entry kTypes[] = {
      {EngineMsgId::kStop, 0},      {EngineMsgId::kRestart, 0},   {EngineMsgId::kCallback2, 0},
      {EngineMsgId::kTest, 9},      {EngineMsgId::kReinit, 4},    {EngineMsgId::kSettings, 24},
      {EngineMsgId::kFixParams, 9}, {EngineMsgId::kInputRoom, 4}, {EngineMsgId::kNone, 0},
      {EngineMsgId::kDspSleep, 0},  {EngineMsgId::kDspWake, 0},   {EngineMsgId::kDspStart, 0},
  };
  // PostKind has no value 8; its row only keeps the later kinds at their own index. On false, id
  // and length stay untouched.
  if (type < 0 || type > 11 || type == 8) return false;
  *id = kTypes[type].id;
  *length = kTypes[type].length;
  return true;
}

int Host_Restart_Kind(const EngineMessage* message) {
  return message->length >= 4 ? static_cast<int>(Le_Get_U32(message->payload)) : 0;
}
