// Point-to-point message queues: one queue, opened for reading or for writing; a read handle
// is signalled while a message waits, a write handle while there is room.
#pragma once

#include "ce/types.h"

namespace ce {

struct MSGQUEUEOPTIONS {
  DWORD dwSize;         // sizeof(MSGQUEUEOPTIONS)
  DWORD dwFlags;        // MSGQUEUE_ALLOW_BROKEN honoured; others ignored
  DWORD dwMaxMessages;  // 0: no limit
  DWORD cbMaxMessage;   // largest message in bytes, at least 1
  BOOL bReadAccess;
};
static_assert(sizeof(MSGQUEUEOPTIONS) == 20);

inline constexpr DWORD MSGQUEUE_NOPRECOMMIT = 0x1;
inline constexpr DWORD MSGQUEUE_ALLOW_BROKEN = 0x2;
inline constexpr DWORD MSGQUEUE_MSGALERT = 0x1;

// Named queues are shared by name; an unnamed queue is reached by OpenMsgQueue.
HANDLE CreateMsgQueue(LPCWSTR name, const MSGQUEUEOPTIONS* options);
// A handle of the other direction (or the same) on the queue of `queue`.
HANDLE OpenMsgQueue(HANDLE sourceProcess, HANDLE queue, const MSGQUEUEOPTIONS* options);
// Reads the oldest message; ERROR_TIMEOUT when none came, ERROR_INSUFFICIENT_BUFFER when it
// is larger than the buffer (the message stays).
BOOL ReadMsgQueue(HANDLE queue, LPVOID buffer, DWORD bufferSize, LPDWORD bytesRead, DWORD timeout, DWORD* flags);
// ERROR_TIMEOUT when the queue stays full, ERROR_INSUFFICIENT_BUFFER for an oversized message.
BOOL WriteMsgQueue(HANDLE queue, LPCVOID data, DWORD size, DWORD timeout, DWORD flags);
BOOL CloseMsgQueue(HANDLE queue);

}  // namespace ce
