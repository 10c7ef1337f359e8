/*
 * Refuses the I/O operations defined here with ERROR_INVALID_FUNCTION and leaves output arguments
 * untouched.
 */
#include "ce/sim/io_object.h"

#include "ce/files.h"
#include "ce/kernel.h"

namespace ce::sim {

BOOL IoObject::Read(void*, DWORD, DWORD*) {
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

BOOL IoObject::Write(const void*, DWORD, DWORD*) {
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

BOOL IoObject::IoControl(DWORD, void*, DWORD, void*, DWORD, DWORD*) {
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

// 0xFFFFFFFF can also be the low half of a valid position, so callers need the last error to tell
// failure apart.
DWORD IoObject::Seek(LONG, LONG*, DWORD) {
  SetLastError(ERROR_INVALID_FUNCTION);
  return INVALID_SET_FILE_POINTER;
}

DWORD IoObject::Size(DWORD*) {
  SetLastError(ERROR_INVALID_FUNCTION);
  return INVALID_FILE_SIZE;
}

BOOL IoObject::SetEnd() {
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

BOOL IoObject::Flush() {
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

}  // namespace ce::sim
