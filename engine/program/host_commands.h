// The applications' port: driver binding, the command thread and "$PNVQ" commands.
#pragma once

#include <cstddef>
#include <cstdint>

#include <string>

#include "ce/types.h"
#include "engine/sentences/host_sentence.h"

inline constexpr char kGpsVersionText[] = "KOR_VER_09062600QLM 01";

int BindVirtualPort(int port_number);
int UnbindVirtualPort();
ce::DWORD CommandThread(ce::LPVOID parameter);

int Host_Handle_Sentence(const char* text, size_t length);
// fields: how many fields the sentence carried (the assistance commands need the exact count).
int HandleHostCommand(const HostCommand* command, int fields = 0);

// Writes all bytes with the driver's COM_Write on the engine instance; nothing when the
// handle is none.
void Host_Write_Port(ce::DWORD handle, const char* text, size_t length);
int Host_Write_Report(const char* text, size_t length);

// The version sentence of command 605, framed.
std::string Host_Version_Sentence();
// Reply of command 601 for a baseband item, framed. Engine thread (message 1011): sends the
// query and runs the packet intake for up to 50 ms until the reply came.
std::string Host_Query_Dsp_Item(uint16_t item);
