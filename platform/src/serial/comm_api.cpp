// The comm functions: each sends its serial control code to the port's driver.
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/serial.h"

namespace ce {
namespace {

// Passes no OVERLAPPED, so callers can hand in addresses of locals and parameters. DeviceIoControl
// needs somewhere to put the byte count in that case; the count is dropped and its BOOL result is
// returned unchanged. The const_cast is there because its input parameter is not const.
BOOL Control(HANDLE port, DWORD code, const void* in, DWORD inSize, void* out = nullptr, DWORD outSize = 0) {
  DWORD returned = 0;
  return DeviceIoControl(port, code, const_cast<void*>(in), inSize, out, outSize, &returned, nullptr);
}

BOOL Invalid() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

}  // namespace

// Only the pointer is checked here; a bad port handle is left to DeviceIoControl, whose result
// goes back to the caller.
BOOL GetCommState(HANDLE port, LPDCB dcb) {
  if (dcb == nullptr) return Invalid();
  return Control(port, IOCTL_SERIAL_GET_DCB, nullptr, 0, dcb, sizeof(DCB));
}

BOOL SetCommState(HANDLE port, LPDCB dcb) {
  if (dcb == nullptr) return Invalid();
  return Control(port, IOCTL_SERIAL_SET_DCB, dcb, sizeof(DCB));
}

// The two sizes fill SERIAL_QUEUE_SIZES by position, so their order must match its fields.
BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue) {
  SERIAL_QUEUE_SIZES sizes{inQueue, outQueue};
  return Control(port, IOCTL_SERIAL_SET_QUEUE_SIZE, &sizes, sizeof(sizes));
}

BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
  if (timeouts == nullptr) return Invalid();
  return Control(port, IOCTL_SERIAL_GET_TIMEOUTS, nullptr, 0, timeouts, sizeof(COMMTIMEOUTS));
}

BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
  if (timeouts == nullptr) return Invalid();
  return Control(port, IOCTL_SERIAL_SET_TIMEOUTS, timeouts, sizeof(COMMTIMEOUTS));
}

BOOL PurgeComm(HANDLE port, DWORD flags) { return Control(port, IOCTL_SERIAL_PURGE, &flags, sizeof(flags)); }

// Reads into a local first, so either output may be null and neither is touched when the control
// fails. The request is sent even if both are null.
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT stat) {
  SERIAL_DEV_STATUS status;
  if (!Control(port, IOCTL_SERIAL_GET_COMMSTATUS, nullptr, 0, &status, sizeof(status))) return FALSE;
  if (errors) *errors = status.Errors;
  if (stat) *stat = status.ComStat;
  return TRUE;
}

BOOL GetCommMask(HANDLE port, LPDWORD mask) {
  if (mask == nullptr) return Invalid();
  return Control(port, IOCTL_SERIAL_GET_WAIT_MASK, nullptr, 0, mask, sizeof(DWORD));
}

BOOL SetCommMask(HANDLE port, DWORD mask) { return Control(port, IOCTL_SERIAL_SET_WAIT_MASK, &mask, sizeof(mask)); }

// The OVERLAPPED argument is ignored and the request goes out without one. A null events pointer
// still waits but drops the result, and on failure *events keeps its old value.
BOOL WaitCommEvent(HANDLE port, LPDWORD events, LPOVERLAPPED) {
  DWORD got = 0;
  if (!Control(port, IOCTL_SERIAL_WAIT_ON_MASK, nullptr, 0, &got, sizeof(got))) return FALSE;
  if (events) *events = got;
  return TRUE;
}

// Maps each function code to a control code that carries no data. An unknown code fails with
// ERROR_INVALID_PARAMETER and never reaches the driver.
BOOL EscapeCommFunction(HANDLE port, DWORD function) {
  switch (function) {
    case SETXOFF:
      return Control(port, IOCTL_SERIAL_SET_XOFF, nullptr, 0);
    case SETXON:
      return Control(port, IOCTL_SERIAL_SET_XON, nullptr, 0);
    case SETRTS:
      return Control(port, IOCTL_SERIAL_SET_RTS, nullptr, 0);
    case CLRRTS:
      return Control(port, IOCTL_SERIAL_CLR_RTS, nullptr, 0);
    case SETDTR:
      return Control(port, IOCTL_SERIAL_SET_DTR, nullptr, 0);
    case CLRDTR:
      return Control(port, IOCTL_SERIAL_CLR_DTR, nullptr, 0);
    case SETBREAK:
      return Control(port, IOCTL_SERIAL_SET_BREAK_ON, nullptr, 0);
    case CLRBREAK:
      return Control(port, IOCTL_SERIAL_SET_BREAK_OFF, nullptr, 0);
    case SETIR:
      return Control(port, IOCTL_SERIAL_ENABLE_IR, nullptr, 0);
    case CLRIR:
      return Control(port, IOCTL_SERIAL_DISABLE_IR, nullptr, 0);
    default:
      return Invalid();
  }
}

BOOL GetCommModemStatus(HANDLE port, LPDWORD modemStatus) {
  if (modemStatus == nullptr) return Invalid();
  return Control(port, IOCTL_SERIAL_GET_MODEMSTATUS, nullptr, 0, modemStatus, sizeof(DWORD));
}

// Both break calls go through EscapeCommFunction, so a change to its SETBREAK or CLRBREAK case
// changes them too.
BOOL SetCommBreak(HANDLE port) { return EscapeCommFunction(port, SETBREAK); }
BOOL ClearCommBreak(HANDLE port) { return EscapeCommFunction(port, CLRBREAK); }

// Sends the address of the by-value parameter with a length of one byte.
BOOL TransmitCommChar(HANDLE port, char c) { return Control(port, IOCTL_SERIAL_IMMEDIATE_CHAR, &c, 1); }

}  // namespace ce
