// Life cycle of the engine program: start-up, the reader thread, engine initialisation
// and the stop sequence.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ce/types.h"

// HKLM\NVQGPS "Status".
inline constexpr uint32_t kStatusStarting = 0;
inline constexpr uint32_t kStatusRunning = 1;
inline constexpr uint32_t kStatusFailed = 2;
inline constexpr uint32_t kStatusStopped = 3;

int HostMain();
int StartHost();
int WaitForQuit();
int StopHost();

void Host_Set_Status(uint32_t value);
void Host_Set_Gps_Version(const char16_t* text);
// Directory of the running program with its closing "\" (OEM text); false when it does not fit.
bool Host_Get_Module_Dir(char* buffer, size_t size);

ce::DWORD DspReaderThread(ce::LPVOID parameter);

// Positor's program entry.
int PositorMain(ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR command_line, int show);
