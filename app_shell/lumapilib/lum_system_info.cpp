// Identity of the device as the kernel reports it.

#include "app_shell/lumapilib/lumapi.h"
#include "ce/devices.h"

namespace {

constexpr ce::DWORD kProductId = 0x01012310;
constexpr ce::DWORD kSerialNumber = 0x0101234C;
constexpr ce::DWORD kRomVersion = 0x0101230C;
constexpr ce::DWORD kBootLoader = 0x01012264;
constexpr ce::DWORD kProcessorInfo = 0x01010064;

// Sends a query without input to the kernel. The returned byte count is dropped, so callers learn
// whether it succeeded but not how much of the buffer was filled.
ce::BOOL Ask(ce::DWORD code, ce::LPVOID buffer, ce::DWORD size) {
  ce::DWORD returned = 0;
  return ce::KernelIoControl(code, nullptr, 0, buffer, size, &returned) ? 1 : 0;
}

}  // namespace

ce::BOOL LumSysGetProductID(ce::LPVOID buffer, ce::DWORD size) { return Ask(kProductId, buffer, size); }
ce::BOOL LumSysGetSerialNo(ce::LPVOID buffer, ce::DWORD size) { return Ask(kSerialNumber, buffer, size); }
ce::BOOL LumSysGetRomVersion(ce::LPVOID buffer, ce::DWORD size) { return Ask(kRomVersion, buffer, size); }
ce::BOOL LumSysGetProcessorInfo(ce::LPVOID buffer, ce::DWORD size) { return Ask(kProcessorInfo, buffer, size); }

ce::BOOL LumSysGetBootLoader(ce::BYTE* buffer4) {
  // The answer lands here first, so the caller's buffer stays unchanged when the query fails. On
  // success four bytes are copied, and buffer4 must have room for them.
  ce::BYTE word[4] = {0, 0, 0, 0};
  if (!Ask(kBootLoader, word, sizeof word)) return 0;
  for (int i = 0; i < 4; ++i) buffer4[i] = word[i];
  return 1;
}

// A constant; the kernel is not asked.
ce::DWORD LumSysGetATPVer() { return 0; }
