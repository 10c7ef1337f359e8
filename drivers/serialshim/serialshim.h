// Serialshim: stream driver with the "COM" entries that makes the GPS engine look like an
// ordinary serial port. Loaded twice: by Positor (instance 1, the engine) and by the device
// manager (instance 2, opened by applications). Both loads meet in the block "vcom_cb".
// An instance handle is the instance number itself, as device and as open context.
#pragma once

#include "ce/types.h"

// Platform control codes the driver issues (one 32-bit input word each).
inline constexpr ce::DWORD kVcomCtlGpsPower = 0x01012030;    // 0 power down, 1 power up
inline constexpr ce::DWORD kVcomCtlGpsReset = 0x01012040;    // 1 on power up
inline constexpr ce::DWORD kVcomCtlClientPort = 0x01012044;  // 1 client opened, 0 closed

ce::DWORD COM_Init(ce::DWORD context);
ce::BOOL COM_Deinit(ce::DWORD deviceContext);
ce::DWORD COM_Open(ce::DWORD deviceContext, ce::DWORD access, ce::DWORD shareMode);
ce::BOOL COM_Close(ce::DWORD openContext);
ce::DWORD COM_Read(ce::DWORD openContext, ce::LPVOID buffer, ce::DWORD count);
ce::DWORD COM_Write(ce::DWORD openContext, ce::LPCVOID data, ce::DWORD count);
ce::DWORD COM_Seek(ce::DWORD openContext, ce::LONG amount, ce::DWORD moveMethod);
ce::BOOL COM_IOControl(ce::DWORD openContext, ce::DWORD code, ce::BYTE* in, ce::DWORD inLength, ce::BYTE* out,
                       ce::DWORD outLength, ce::DWORD* actualOut);
void COM_PowerUp(ce::DWORD deviceContext);
void COM_PowerDown(ce::DWORD deviceContext);

// Library entry: keeps the module instance handle of this process's load.
ce::BOOL Serialshim_DllEntry(ce::HINSTANCE module, ce::DWORD reason, ce::LPVOID reserved);
