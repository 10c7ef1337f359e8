// Kernel object kinds: events, mutexes and page-file-backed mappings.
#pragma once

#include <memory>
#include <vector>

#include "platform/sim/device_state.h"

namespace ce::sim {

class EventObject : public Waitable {
 public:
  EventObject(bool manual_reset, bool signalled) : manual_reset_(manual_reset), signalled_(signalled) {}
  bool TryAcquire(ThreadState&, bool&) override {
    if (!signalled_) return false;
    if (!manual_reset_) signalled_ = false;
    return true;
  }
  const bool manual_reset_;
  bool signalled_;  // under the scheduler lock
};

// Re-entrant mutex; when its owner ends it becomes abandoned and the next taker is told so.
// Critical sections use it too.
class MutexObject : public Waitable {
 public:
  bool TryAcquire(ThreadState& t, bool& abandoned) override;
  // Under the scheduler lock: one release by t; false when t is not the owner.
  bool Release(Scheduler& s, ThreadState& t);
  // Under the scheduler lock: the owner ended.
  void Abandon(Scheduler& s);

 private:
  ThreadState* owner_ = nullptr;
  DWORD count_ = 0;
  bool abandoned_ = false;
};

class MappingObject : public KernelObject {
 public:
  explicit MappingObject(size_t size) : data_(size) {}
  size_t Size() const { return data_.size(); }
  std::byte* Data() { return data_.data(); }

 private:
  std::vector<std::byte> data_;
};

// Looks a handle up (pseudo-handles included) in the calling thread's device.
std::shared_ptr<KernelObject> FindObject(ThreadState& self, HANDLE h);

// Creates or opens a named object; sets ERROR_ALREADY_EXISTS (or 0) as last error.
// Returns null with ERROR_INVALID_HANDLE when the name belongs to another kind.
template <class T, class Make>
std::shared_ptr<T> CreateNamed(ThreadState& self, LPCWSTR name, Make make, bool* existed) {
  *existed = false;
  if (name == nullptr || name[0] == 0) return make();
  std::shared_ptr<KernelObject> any = self.device->names.FindOrCreate(
      std::u16string(name), [&]() -> std::shared_ptr<KernelObject> { return make(); }, existed);
  auto typed = std::dynamic_pointer_cast<T>(any);
  if (!typed) self.last_error = ERROR_INVALID_HANDLE;
  return typed;
}

}  // namespace ce::sim
