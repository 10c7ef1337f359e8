// The engine thread's message queue and loop.
#pragma once

#include <cstdint>

#include "engine/program/engine_message.h"
#include "engine/program/host_state.h"

struct EngineContext;

// Posts a message of the given kind with payload copied from the caller; 0 or -1.
int Host_Post_Message(PostKind kind, const void* payload);
// Posts an already built message (id and payload fixed); 0 or -1.
int Host_Send_Message(EngineMessage* message);
// Fetches the next message of the calling (engine) thread; 0 or -1.
int Host_Get_Message(EngineMessage** out);
uint32_t Host_Get_Message_Count();

// Thread body of the engine thread.
ce::DWORD EngineThread(ce::LPVOID parameter);
int RunEngineLoop(HostCallback callback);
int Host_Engine_Callback(int kind);

// Engine thread: publishes the receiver's full GPS week and seconds of week (or "unknown") for
// the extension thread, which reads them with Host_Read_Receiver_Time (0, or -1 when unknown).
void Host_Publish_Receiver_Time(EngineContext* ctx);
int Host_Read_Receiver_Time(void* user, int* week, uint32_t* sow);

void Host_Handle_Frame(HostCallback callback);
void Host_Step_Run_State(EngineContext* ctx);
void Host_Clear_Step_Request(EngineContext* ctx);
void Host_Notify_Event(uint16_t code);

// Engine thread: publishes the settings record (Host_Get_Info (5)) for the other threads.
void Host_Publish_Settings();
// Any thread: the settings record last published; false before the first publication.
bool Host_Read_Settings_Copy(HostSettings* out);

// Message handlers that change settings (1005, 1006).
void Host_Apply_Settings(const uint8_t* payload, uint16_t length);
void Host_Apply_Fix_Params(const uint8_t* payload, uint16_t length);
