#include "engine/program/engine_message.h"

#include <cstdlib>
#include <cstring>

#include "engine/base/le_bytes.h"

EngineMessage* Host_New_Message(uint16_t id, const void* payload, uint16_t length) {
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
      std::memset(m->payload, 0, length);
    }
  }
  return m;
}

void Host_Free_Message(EngineMessage* message) { std::free(message); }

bool Host_Message_Type(PostKind kind, uint16_t* id, uint16_t* length) {
  const int type = static_cast<int>(kind);
  struct Entry {
    uint16_t id, length;
  };
  static constexpr Entry kTypes[] = {
      {kMsgStop, 0},   {kMsgRestart, 0},   {kMsgCallback2, 0}, {kMsgTest, 9},
      {kMsgReinit, 4}, {kMsgSettings, 24}, {kMsgFixParams, 9}, {kMsgInputRoom, 4},
      {0, 0},          {kMsgDspSleep, 0},  {kMsgDspWake, 0},
  };
  if (type < 0 || type > 10 || type == 8) return false;
  *id = kTypes[type].id;
  *length = kTypes[type].length;
  return true;
}

int Host_Restart_Kind(const EngineMessage* message) {
  return message->length >= 4 ? static_cast<int>(Le_Get_U32(message->payload)) : 0;
}
