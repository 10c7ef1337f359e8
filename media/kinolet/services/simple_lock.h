// CSimpleLock: a recursive lock over the platform's critical section.
#pragma once

#include <cstdint>

#include "ce/kernel.h"

namespace kinolet {

// Ties a critical section's lifetime to an object, with a guard that enters it on construction and
// leaves it on destruction, so each return path of a guarded scope releases it. A thread may enter
// again while it holds the lock, but each Lock needs its own Unlock.
class CSimpleLock {
 public:
  CSimpleLock() { ce::InitializeCriticalSection(&cs_); }
  ~CSimpleLock() { ce::DeleteCriticalSection(&cs_); }
  CSimpleLock(const CSimpleLock&) = delete;
  CSimpleLock& operator=(const CSimpleLock&) = delete;
  void Lock() { ce::EnterCriticalSection(&cs_); }
  void Unlock() { ce::LeaveCriticalSection(&cs_); }

 private:
  ce::CRITICAL_SECTION cs_{};
};

class CSimpleLockGuard {
 public:
  explicit CSimpleLockGuard(CSimpleLock& lock) : lock_(lock) { lock_.Lock(); }
  ~CSimpleLockGuard() { lock_.Unlock(); }
  CSimpleLockGuard(const CSimpleLockGuard&) = delete;
  CSimpleLockGuard& operator=(const CSimpleLockGuard&) = delete;

 private:
  // Held by reference, so the lock must outlive the guard.
  CSimpleLock& lock_;
};

}  // namespace kinolet
