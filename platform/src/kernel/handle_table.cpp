/*
 * Maps handle ids to shared kernel objects and counts the handles open on each object, so that
 * closing can report when the last one goes. Closing hands such objects back to the caller instead
 * of notifying them under the table's lock. Names live in a separate namespace with its own mutex,
 * which holds weak references, so a name does not keep its object alive.
 */
#include "platform/src/kernel/handle_table.h"

namespace ce::sim {

HANDLE HandleTable::Add(std::shared_ptr<KernelObject> object, DWORD owner_pid) {
  const uint32_t id = ids_.Next();
  std::lock_guard lock(mu_);
  // Must precede the emplace, which moves object away and leaves the pointer null.
  ++counts_[object.get()];
  entries_.emplace(id, Entry{std::move(object), owner_pid});
  return HANDLE{id};
}

std::shared_ptr<KernelObject> HandleTable::Get(HANDLE h) const {
  std::lock_guard lock(mu_);
  const auto it = entries_.find(h.value);
  // Returns an owning copy, so the object stays valid if another thread closes the handle
  // meanwhile.
  return it == entries_.end() ? nullptr : it->second.object;
}

bool HandleTable::Close(HANDLE h, std::shared_ptr<KernelObject>* last) {
  std::lock_guard lock(mu_);
  const auto it = entries_.find(h.value);
  if (it == entries_.end()) return false;
  auto object = std::move(it->second.object);
  entries_.erase(it);
  // With two handles open, the first close takes the count to 1 and leaves *last alone; the second
  // reaches 0 and hands the object over.
  if (--counts_[object.get()] == 0) {
    counts_.erase(object.get());
    if (last != nullptr) *last = std::move(object);
  }
  return true;
}

std::vector<std::shared_ptr<KernelObject>> HandleTable::CloseAllOf(DWORD owner_pid) {
  std::vector<std::shared_ptr<KernelObject>> last;
  std::lock_guard lock(mu_);
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Another process's handles stay, and an object they refer to keeps a count above zero and is
    // not returned.
    if (it->second.owner != owner_pid) {
      ++it;
      continue;
    }
    auto object = std::move(it->second.object);
    it = entries_.erase(it);
    if (--counts_[object.get()] == 0) {
      counts_.erase(object.get());
      last.push_back(std::move(object));
    }
  }
  return last;
}

std::shared_ptr<KernelObject> ObjectNamespace::FindOrCreate(const std::u16string& name,
                                                            const std::function<std::shared_ptr<KernelObject>()>& make,
                                                            bool* existed) {
  std::lock_guard lock(mu_);
  // A new name gets an empty weak pointer, which fails to lock just like an expired one, so both
  // cases lead to make().
  auto& slot = objects_[name];
  if (auto live = slot.lock()) {
    *existed = true;
    return live;
  }
  *existed = false;
  // Runs under mu_, so two threads asking for one name get the same object. make must not call
  // back into this namespace, as the mutex is not recursive.
  auto created = make();
  slot = created;
  return created;
}

std::shared_ptr<KernelObject> ObjectNamespace::Find(const std::u16string& name) {
  std::lock_guard lock(mu_);
  const auto it = objects_.find(name);
  if (it == objects_.end()) return nullptr;
  auto live = it->second.lock();
  // Expired names are removed when a lookup comes across them.
  if (!live) objects_.erase(it);
  return live;
}

}  // namespace ce::sim
