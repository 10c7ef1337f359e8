// Holds a critical section for the life of a scope.
#pragma once

#include "ce/kernel.h"

namespace ce {

class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
  explicit CriticalSectionLock(CRITICAL_SECTION& cs) : CriticalSectionLock(&cs) {}
  ~CriticalSectionLock() { LeaveCriticalSection(cs_); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CRITICAL_SECTION* cs_;
};

}  // namespace ce
