/*
 * Takes, releases and abandons a re-entrant mutex under the scheduler lock, keeping the owner's
 * owned_mutexes list in step on the first take and the last release.
 */
#include "platform/src/kernel/objects.h"

#include <algorithm>

namespace ce::sim {

bool MutexObject::TryAcquire(ThreadState& t, bool& abandoned) {
  if (owner_ != nullptr && owner_ != &t) return false;
  if (owner_ == nullptr) {
    owner_ = &t;
    t.owned_mutexes.push_back(std::static_pointer_cast<MutexObject>(shared_from_this()));
  }
  ++count_;
  if (abandoned_) {
    abandoned = true;
    abandoned_ = false;
  }
  return true;
}

bool MutexObject::Release(Scheduler& s, ThreadState& t) {
  if (owner_ != &t) return false;
  if (--count_ == 0) {
    owner_ = nullptr;
    auto& owned = t.owned_mutexes;
    const auto it = std::find_if(owned.begin(), owned.end(), [this](const auto& m) { return m.get() == this; });
    if (it != owned.end()) owned.erase(it);
    // The owner must be cleared first: Signal calls TryAcquire for the waiters, and that fails
    // while another thread owns the mutex.
    s.Signal(*this);
  }
  return true;
}

void MutexObject::Abandon(Scheduler& s) {
  owner_ = nullptr;
  count_ = 0;
  abandoned_ = true;
  s.Signal(*this);
}

}  // namespace ce::sim
