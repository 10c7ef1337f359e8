// The device manager: stream drivers activated from the registry, and device I/O.
//
// ActivateDeviceEx reads the driver's key under HKLM ("Dll", "Prefix", "Index",
// "FriendlyName"), loads the DLL in the device manager's own guest process and calls its
// <Prefix>_Init. CreateFile("COM9:") then opens the device: the driver's entries run in the
// calling thread but in the device manager's process, so the driver sees its device manager
// instance, not the caller's load of the same library. ReadFile, WriteFile, SetFilePointer,
// DeviceIoControl and CloseHandle on the handle call _Read, _Write, _Seek, _IOControl and
// _Close. Native serial ports (ce/sim/serial_ports.h) answer the same calls.
#pragma once

#include "ce/files.h"
#include "ce/types.h"

namespace ce {

// Stream-driver entries, looked up by "<Prefix>_Init" etc.
using StreamInitFn = DWORD (*)(DWORD context);
using StreamDeinitFn = BOOL (*)(DWORD deviceContext);
using StreamOpenFn = DWORD (*)(DWORD deviceContext, DWORD access, DWORD shareMode);
using StreamCloseFn = BOOL (*)(DWORD openContext);
using StreamReadFn = DWORD (*)(DWORD openContext, LPVOID buffer, DWORD count);
using StreamWriteFn = DWORD (*)(DWORD openContext, LPCVOID data, DWORD count);
using StreamSeekFn = DWORD (*)(DWORD openContext, LONG amount, DWORD moveMethod);
using StreamIOControlFn = BOOL (*)(DWORD openContext, DWORD code, BYTE* in, DWORD inLength, BYTE* out,
                                   DWORD outLength, DWORD* actualOut);
using StreamPowerFn = void (*)(DWORD deviceContext);

struct REGINI {
  LPCWSTR lpszVal;
  const BYTE* pData;
  DWORD dwLen;
  DWORD dwType;
};

inline constexpr DWORD ERROR_DEVICE_IN_USE = 2404;

// Activates the driver described by HKLM\<registryPath>. The extra values are written to the
// key first. The context given to _Init is the number of the device's entry under
// HKLM\Drivers\Active. Returns the device handle, or nullptr with the last error set
// (ERROR_FILE_NOT_FOUND: no key or no Dll; ERROR_MOD_NOT_FOUND: the DLL did not load;
// ERROR_DEVICE_IN_USE: the name is taken; ERROR_NOT_READY: _Init returned 0).
HANDLE ActivateDeviceEx(LPCWSTR registryPath, const REGINI* values, DWORD valueCount, LPVOID clientInfo);
HANDLE ActivateDevice(LPCWSTR registryPath, DWORD clientInfo);
// Calls _Deinit, frees the DLL and removes the name. Open handles of the device fail from then.
BOOL DeactivateDevice(HANDLE device);

// Platform hardware control: the codes of ce/sim/hardware.h with one 32-bit input word.
// Unknown codes fail with ERROR_NOT_SUPPORTED, a short input with ERROR_INVALID_PARAMETER.
BOOL KernelIoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD bytesReturned);

}  // namespace ce
