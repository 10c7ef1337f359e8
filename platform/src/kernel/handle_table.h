// Handle table and object namespace of a device. Handles are 32-bit ids taken from one
// counter of the device, never reused.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ce/sim/io_object.h"
#include "ce/types.h"

namespace ce::sim {

class IdSource {
 public:
  uint32_t Next() { return next_.fetch_add(4); }

 private:
  std::atomic<uint32_t> next_{0x104};
};

class HandleTable {
 public:
  explicit HandleTable(IdSource& ids) : ids_(ids) {}

  HANDLE Add(std::shared_ptr<KernelObject> object, DWORD owner_pid);
  std::shared_ptr<KernelObject> Get(HANDLE h) const;
  // False when h names nothing. *last receives the object when this was its last handle;
  // the caller then calls its OnLastHandleClosed outside any lock.
  bool Close(HANDLE h, std::shared_ptr<KernelObject>* last);
  // Closes every handle held by a process; returns the objects whose last handle went.
  std::vector<std::shared_ptr<KernelObject>> CloseAllOf(DWORD owner_pid);

 private:
  struct Entry {
    std::shared_ptr<KernelObject> object;
    DWORD owner;
  };
  IdSource& ids_;
  mutable std::mutex mu_;
  std::unordered_map<uint32_t, Entry> entries_;
  std::unordered_map<const KernelObject*, int> counts_;
};

// Named kernel objects (events, mutexes, mappings share one namespace; names are case-sensitive).
class ObjectNamespace {
 public:
  // The live object of that name, or the one make() builds (then *existed is false).
  std::shared_ptr<KernelObject> FindOrCreate(const std::u16string& name,
                                             const std::function<std::shared_ptr<KernelObject>()>& make, bool* existed);
  std::shared_ptr<KernelObject> Find(const std::u16string& name);

 private:
  std::mutex mu_;
  std::map<std::u16string, std::weak_ptr<KernelObject>> objects_;
};

}  // namespace ce::sim
