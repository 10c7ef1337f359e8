// The module's twelve locks, taken by number. A thread may only take a lock numbered above
// every lock it already holds (or one it already holds, again); debug builds assert it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

enum OrbLockId : int {
  kOrbLockArchive = 0,          // "ARC.BIN"
  kOrbLockPrediction = 1,       // "ORB.BIN" and its index
  kOrbLockModel = 2,            // "ORBT000A"
  kOrbLockFrameConversion = 3,  // Orb_Convert_Frame
  kOrbLockEop = 4,              // EopCorrections
  kOrbLockPrecession = 5,       // PrecessionAt
  kOrbLockNutation = 6,         // NutationAt
  kOrbLockSidereal = 7,         // SiderealTime
  kOrbLockRotation = 8,         // RotationFromAngles
  kOrbLockPolyEval = 9,         // Orb_Eval_Poly
  kOrbLockStateOfDate = 10,     // Orb_State_Of_Date
  kOrbLockElements = 11,        // Orb_Elements_From_State
};

inline constexpr int kOrbLockCount = 12;

class OrbLocks {
 public:
  // Forgets the holders' bookkeeping (no lock may be held).
  void Init();
  // Numbers above 11 are ignored.
  void Lock(int number);
  void Unlock(int number);
  // True when the calling thread may take the lock now: it holds no higher-numbered lock.
  bool OrderAllows(int number) const;
  bool HeldByCaller(int number) const;

 private:
  std::array<std::recursive_mutex, kOrbLockCount> mutex_;
  std::array<std::atomic<std::thread::id>, kOrbLockCount> owner_{};
  std::array<int, kOrbLockCount> depth_{};
};

void Orb_Lock(OrbLocks& locks, int number);
void Orb_Unlock(OrbLocks& locks, int number);

// Holds one lock for a scope.
class OrbLockGuard {
 public:
  OrbLockGuard(OrbLocks& locks, int number) : locks_(locks), number_(number) { locks_.Lock(number_); }
  ~OrbLockGuard() { locks_.Unlock(number_); }
  OrbLockGuard(const OrbLockGuard&) = delete;
  OrbLockGuard& operator=(const OrbLockGuard&) = delete;

 private:
  OrbLocks& locks_;
  int number_;
};
