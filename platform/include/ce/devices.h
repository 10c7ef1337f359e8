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
using StreamIOControlFn = BOOL (*)(DWORD openContext, DWORD code, BYTE* in, DWORD inLength, BYTE* out, DWORD outLength,
                                   DWORD* actualOut);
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

// Platform hardware control (codes below and in ce/sim/hardware.h). Unknown codes fail with
// ERROR_NOT_SUPPORTED; a missing or short input or output buffer with ERROR_INVALID_PARAMETER.
BOOL KernelIoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD bytesReturned);

inline constexpr DWORD IOCTL_HAL_RESTART = 0x0101003C;          // no input: restart the device
inline constexpr DWORD IOCTL_HAL_RESTART_INSTALL = 0x01012364;  // input word 1: restart the device
inline constexpr DWORD IOCTL_HAL_GPS_POWER_STATE = 0x0101202C;  // output UTF-16 "ON" or "OFF"
inline constexpr DWORD IOCTL_HAL_PRODUCT_ID = 0x01012310;       // output 8-bit text
inline constexpr DWORD IOCTL_HAL_SERIAL_NUMBER = 0x0101234C;    // output 8-bit text
inline constexpr DWORD IOCTL_HAL_ROM_VERSION = 0x0101230C;      // output UTF-16 text
inline constexpr DWORD IOCTL_HAL_BOOT_LOADER = 0x01012264;      // 4-byte output: version word; larger: UTF-16 text
inline constexpr DWORD IOCTL_HAL_PROCESSOR_INFO = 0x01010064;   // output processor record
inline constexpr DWORD IOCTL_HAL_MODEL_NAME = 0x01012068;       // output UTF-16 text
inline constexpr DWORD IOCTL_HAL_EBOOT_VERSION = 0x01012274;    // output UTF-16 text
inline constexpr DWORD IOCTL_HAL_ATP_VERSION = 0x01012318;      // 4-byte output
inline constexpr DWORD IOCTL_HAL_DEVICE_UUID = 0x01010034;      // 16-byte output
inline constexpr DWORD IOCTL_HAL_HARDWARE_SKU = 0x01012304;     // 32-byte output: word 0 SKU, word 2 Bluetooth fitted
inline constexpr DWORD IOCTL_HAL_BT_POWER_STATE = 0x01012020;   // 1-byte output, non-zero on
inline constexpr DWORD IOCTL_HAL_BT_POWER = 0x01012024;         // input word 1 on, 0 off
inline constexpr DWORD IOCTL_HAL_DUN_RELEASE = 0x0101204C;      // input word: dial-up release line
inline constexpr DWORD IOCTL_HAL_DUN_LINE_STATE = 0x01012070;   // 1-byte output, non-zero up

// The next restart wipes the RAM object store and the registry.
void SetCleanRebootFlag();

// Kernel virtual addresses of the device's register blocks (the GPIO block at 0xB2100000,
// the key lock at 0xAC034508): a pointer into memory the device owns, or null when no block
// holds all `bytes` from `address`.
volatile DWORD* KernelAddressToPointer(DWORD address, DWORD bytes);
inline constexpr DWORD kGpioBlockAddress = 0xB2100000u;
inline constexpr DWORD kKeyLockAddress = 0xAC034508u;

// A caller's buffer named by a 32-bit token for records that carry addresses ("I2C0:").
// The token is valid in the calling process until unmapped; tokens are never reused.
DWORD MapCallerBuffer(void* buffer, DWORD size);
void UnmapCallerBuffer(DWORD token);

// "I2C0:": write control with the 16-byte record below (no output).
inline constexpr DWORD IOCTL_I2C_WRITE = 0x40004;
struct I2C_WRITE_RECORD {
  DWORD slaveAddress;  // 0x56 for the FM transmitter
  BYTE registerNumber;
  BYTE reserved[3];
  DWORD bufferToken;  // from MapCallerBuffer
  DWORD byteCount;    // value bytes, written to consecutive registers
};
static_assert(sizeof(I2C_WRITE_RECORD) == 16);

// "BKL1:": control 2 with a 4-byte mode.
inline constexpr DWORD IOCTL_BKL_SET_MODE = 2;

// "WAV1:": control with a 20-byte record of five words: 0, command, 0, 0, parameter.
inline constexpr DWORD IOCTL_WAV_MESSAGE = 0x1D000C;
struct WAVE_CONTROL_RECORD {
  DWORD reserved0;
  DWORD command;
  DWORD reserved1;
  DWORD reserved2;
  DWORD parameter;
};
static_assert(sizeof(WAVE_CONTROL_RECORD) == 20);
inline constexpr DWORD WAV_SET_MUTE = 107;  // parameter 1 mute, 0 unmute
inline constexpr DWORD WAV_LINE_IN_HANDSFREE = 109;
inline constexpr DWORD WAV_LINE_IN_OFF = 110;
inline constexpr DWORD WAV_SPEAKER = 111;   // parameter 0 on, 1 off
inline constexpr DWORD WAV_GET_MUTE = 136;  // 4-byte output, non-zero muted
inline constexpr DWORD WAV_LINE_IN_A2DP = 150;

// The touch screen's calibration: stores the calibration in HKLM\HARDWARE\DEVICEMAP\TOUCH
// "CalibrationData"; TRUE when the (scripted) user completed it.
BOOL TouchCalibrate();

}  // namespace ce
