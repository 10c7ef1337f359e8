/*
 * Keeps an owner and a nesting depth beside each recursive mutex, so a thread can ask which locks
 * it holds. Lock records both after it has the mutex, and Unlock undoes them before letting it go.
 */
#include "engine/orb/orb_locks.h"

#include <cassert>

namespace {

bool Valid(int number) { return number >= 0 && number < kOrbLockCount; }

}  // namespace

void OrbLocks::Init() {
  for (int i = 0; i < kOrbLockCount; ++i) {
    owner_[i].store(std::thread::id{});
    depth_[i] = 0;
  }
}

bool OrbLocks::HeldByCaller(int number) const {
  // Only the calling thread stores its own id here, so a match cannot go stale while the test
  // runs.
  return Valid(number) && owner_[number].load() == std::this_thread::get_id();
}

bool OrbLocks::OrderAllows(int number) const {
  if (!Valid(number)) {
    return true;
  }
  for (int higher = number + 1; higher < kOrbLockCount; ++higher) {
    if (HeldByCaller(higher)) {
      return false;
    }
  }
  return true;
}

void OrbLocks::Lock(int number) {
  if (!Valid(number)) {
    return;
  }
  assert(OrderAllows(number) && "orbit-prediction locks taken out of order");
  mutex_[number].lock();
  owner_[number].store(std::this_thread::get_id());
  ++depth_[number];
}

void OrbLocks::Unlock(int number) {
  if (!Valid(number) || !HeldByCaller(number)) {
    return;
  }
  // With depth 2 the first unlock keeps the owner. The owner is cleared before the mutex is
  // released, since a later store could erase the next holder's id.
  if (--depth_[number] == 0) {
    owner_[number].store(std::thread::id{});
  }
  mutex_[number].unlock();
}

void Orb_Lock(OrbLocks& locks, int number) { locks.Lock(number); }

void Orb_Unlock(OrbLocks& locks, int number) { locks.Unlock(number); }
