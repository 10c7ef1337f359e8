// Extension point of the handle table: a handle kind with its own read, write, control and
// close. CreateFile hands names that are not paths (such as "COM9:") to the device's stream
// opener; ReadFile, WriteFile, DeviceIoControl, SetFilePointer, GetFileSize, FlushFileBuffers
// and CloseHandle then call the object's members. Members run on the calling guest thread,
// set the thread's last error themselves on failure, and may block in layer waits.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "ce/types.h"

namespace ce::sim {

// Anything a HANDLE can name.
class KernelObject : public std::enable_shared_from_this<KernelObject> {
 public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  virtual ~KernelObject() = default;

  // Called once, when the last handle naming the object is closed (by CloseHandle or by
  // the end of the process that held it).
  virtual void OnLastHandleClosed() {}
};

// A handle kind with its own I/O members. Each default fails with ERROR_INVALID_FUNCTION.
class IoObject : public KernelObject {
 public:
  virtual BOOL Read(void* buffer, DWORD toRead, DWORD* read);
  virtual BOOL Write(const void* data, DWORD toWrite, DWORD* written);
  virtual BOOL IoControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned);
  virtual DWORD Seek(LONG distance, LONG* distanceHigh, DWORD moveMethod);  // INVALID_SET_FILE_POINTER on failure
  virtual DWORD Size(DWORD* sizeHigh);                                      // INVALID_FILE_SIZE on failure
  virtual BOOL SetEnd();
  virtual BOOL Flush();
};

// Opens a stream-device name such as "COM9:" (no path separator, ends with ':').
// Returns null with *error set when the name is not known.
using StreamOpener = std::function<std::shared_ptr<IoObject>(std::u16string_view name, DWORD desiredAccess,
                                                             DWORD shareMode, DWORD* error)>;

// Handle table of the calling thread's device. The new handle belongs to the calling
// process and is closed when that process ends.
HANDLE NewHandle(std::shared_ptr<KernelObject> object);
// The object a handle names (pseudo-handles of the current thread and process included), or null.
std::shared_ptr<KernelObject> LookupHandle(HANDLE h);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE h) {
  return std::dynamic_pointer_cast<T>(LookupHandle(h));
}

}  // namespace ce::sim
