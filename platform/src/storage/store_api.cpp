// The storage manager's calls on store and partition handles.
#include <cstring>

#include "ce/devices.h"
#include "ce/kernel.h"
#include "ce/storage.h"
#include "platform/src/kernel/objects.h"
#include "platform/src/storage/store_model.h"

namespace ce::sim {
namespace {

// Keeps the store's name, not a pointer to its StoreModel. WithStore looks the name up again on
// each call, so a handle outlives the card being taken out and works again once it is back.
class StoreHandle final : public KernelObject {
 public:
  explicit StoreHandle(std::u16string n) : store(std::move(n)) {}
  std::u16string store;
};

// Names both levels for the same reason: partitions live in a vector that grows and is cleared, so
// a stored pointer could dangle. WithPartition resolves both names anew.
class PartitionHandle final : public KernelObject {
 public:
  PartitionHandle(std::u16string s, std::u16string p) : store(std::move(s)), partition(std::move(p)) {}
  std::u16string store;
  std::u16string partition;
};

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Cuts the text to capacity - 1 units and always ends it with a zero. Capacity must be at least 1,
// because 0 would wrap in the subtraction. With capacity 8, a longer name keeps its first 7 units.
void CopyName(WCHAR* out, size_t capacity, std::u16string_view text) {
  const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

// Compares names without regard to ASCII case, so "PART00" finds "Part00"; other letters must
// match exactly. The pointer returned is good only while the storage lock is held and the
// partition list is unchanged.
PartitionModel* FindPartition(StoreModel& s, std::u16string_view name) {
  for (auto& p : s.partitions) {
    if (p.name.size() == name.size() &&
        std::equal(p.name.begin(), p.name.end(), name.begin(), [](char16_t a, char16_t b) {
          auto l = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
          return l(a) == l(b);
        })) {
      return &p;
    }
  }
  return nullptr;
}

// Runs op(state, store) under the storage lock for a live store handle.
template <class Op>
BOOL WithStore(HANDLE h, Op op) {
  ThreadState& self = Guest();
  // The cast gives null for a handle of another object type as well as for an unknown one, so a
  // partition handle passed here ends in ERROR_INVALID_HANDLE.
  auto handle = std::dynamic_pointer_cast<StoreHandle>(FindObject(self, h));
  if (!handle) return Fail(ERROR_INVALID_HANDLE);
  StorageState& st = Storage(*self.device);
  std::lock_guard lock(st.mu);
  StoreModel* store = st.Find(handle->store);
  if (store == nullptr || !store->present) return Fail(ERROR_NOT_READY);
  // The op runs with st.mu held. The mutex is not recursive, so an op must not call WithStore,
  // WithPartition or anything else that locks it.
  return op(st, *store);
}

// Does for partition handles what WithStore does for stores, with one more lookup. A handle whose
// partition was removed by FormatStore gets ERROR_FILE_NOT_FOUND, until a partition of that name
// is created again.
template <class Op>
BOOL WithPartition(HANDLE h, Op op) {
  ThreadState& self = Guest();
  auto handle = std::dynamic_pointer_cast<PartitionHandle>(FindObject(self, h));
  if (!handle) return Fail(ERROR_INVALID_HANDLE);
  StorageState& st = Storage(*self.device);
  std::lock_guard lock(st.mu);
  StoreModel* store = st.Find(handle->store);
  if (store == nullptr || !store->present) return Fail(ERROR_NOT_READY);
  PartitionModel* part = FindPartition(*store, handle->partition);
  if (part == nullptr) return Fail(ERROR_FILE_NOT_FOUND);
  return op(st, *store, *part);
}

// Leaves an existing, empty folder behind, also when there was none before. The error_code
// overloads keep file system errors from being thrown to the caller.
void EmptyFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder, ec);
}

}  // namespace
}  // namespace ce::sim

namespace ce {

using namespace ce::sim;

HANDLE OpenStore(LPCWSTR name) {
  ThreadState& self = Guest();
  if (name == nullptr) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return INVALID_HANDLE_VALUE;
  }
  StorageState& st = Storage(*self.device);
  std::u16string storeName;
  {
    std::lock_guard lock(st.mu);
    StoreModel* store = st.Find(name);
    if (store == nullptr || !store->present) {
      self.last_error = ERROR_FILE_NOT_FOUND;
      return INVALID_HANDLE_VALUE;
    }
    // The model's own spelling is kept, so opening "dsk1" gives a handle that holds "DSK1:". The
    // copy lets the handle be added after the lock is released.
    storeName = store->name;
  }
  return self.device->handles.Add(std::make_shared<StoreHandle>(storeName), self.process->id);
}

BOOL GetStoreInfo(HANDLE store, STOREINFO* info) {
  // The caller must set cbSize beforehand; a structure of another size is refused before anything
  // is written to it.
  if (info == nullptr || info->cbSize != sizeof(STOREINFO)) return Fail(ERROR_INVALID_PARAMETER);
  return WithStore(store, [&](StorageState&, StoreModel& s) {
    STOREINFO out{};
    out.cbSize = sizeof(STOREINFO);
    CopyName(out.szDeviceName, 8, s.name.back() == u':' ? s.name : s.name.substr(0, 7));
    CopyName(out.szStoreName, 32, s.name);
    out.dwDeviceFlags = s.removable ? 1 : 0;
    out.dwAttributes = s.writeProtected ? STORE_ATTRIBUTE_READONLY : 0;
    out.snNumSectors = s.sectors;
    out.dwBytesPerSector = s.bytesPerSector;
    out.snFreeSectors = s.FreeSectors();
    // Partitions are modelled as sector counts without positions, so free space is never
    // fragmented and the largest possible partition equals all of it.
    out.snBiggestPartCreatable = s.FreeSectors();
    out.dwPartitionCount = static_cast<DWORD>(s.partitions.size());
    for (const auto& p : s.partitions) out.dwMountCount += p.mounted ? 1 : 0;
    *info = out;
    return TRUE;
  });
}

BOOL DismountStore(HANDLE store) {
  return WithStore(store, [](StorageState& st, StoreModel& s) {
    // Partitions that are already dismounted are passed over inside Dismount, so repeating the
    // call succeeds.
    for (auto& p : s.partitions) st.Dismount(s, p);
    return TRUE;
  });
}

BOOL FormatStore(HANDLE store) {
  return WithStore(store, [](StorageState& st, StoreModel& s) {
    if (s.writeProtected) return Fail(ERROR_WRITE_PROTECT);
    // All partitions are checked before any is deleted, so a refusal leaves the store whole. Being
    // dismounted also means that their files are at ParkedPath, where the removal below looks for
    // them.
    for (const auto& p : s.partitions) {
      if (p.mounted) return Fail(ERROR_DEVICE_IN_USE);
    }
    std::error_code ec;
    for (const auto& p : s.partitions) std::filesystem::remove_all(st.ParkedPath(s, p), ec);
    s.partitions.clear();
    return TRUE;
  });
}

BOOL CreatePartitionEx(HANDLE store, LPCWSTR name, BYTE, SECTORNUM sectors) {
  // The limit of 31 units leaves room for the final zero in the 32-unit name field that
  // GetPartitionInfo fills.
  if (name == nullptr || name[0] == 0 || std::u16string_view(name).size() >= 32) return Fail(ERROR_INVALID_PARAMETER);
  return WithStore(store, [&](StorageState& st, StoreModel& s) {
    if (s.writeProtected) return Fail(ERROR_WRITE_PROTECT);
    if (FindPartition(s, name) != nullptr) return Fail(ERROR_ALREADY_EXISTS);
    // FreeSectors is 0 on a store whose partitions fill it, so each new partition is refused until
    // FormatStore clears the list.
    if (sectors == 0 || sectors > s.FreeSectors()) return Fail(ERROR_DISK_FULL);
    // The partition starts as not mounted, or Mount below would return at once, and with a format
    // count of 1. On the card the first one created after a format gets the folder "SDMMC"; a
    // second finds that taken and uses its own name.
    PartitionModel p{name, sectors, s.newFolder.empty() ? std::u16string(name) : s.newFolder, false, 1};
    for (const auto& other : s.partitions) {
      if (other.folder == p.folder) p.folder = name;  // the store's folder is taken
    }
    std::error_code ec;
    // Anything left at the parked path would be moved in by Mount and show up as the new
    // partition's contents.
    std::filesystem::remove_all(st.ParkedPath(s, p), ec);
    s.partitions.push_back(p);
    // Mount must get the element in the vector, not the local p, so that the mounted flag is set
    // on the stored copy.
    st.Mount(s, s.partitions.back());
    return TRUE;
  });
}

BOOL CreatePartition(HANDLE store, LPCWSTR name, SECTORNUM sectors) {
  return CreatePartitionEx(store, name, 0, sectors);
}

HANDLE OpenPartition(HANDLE store, LPCWSTR name) {
  HANDLE result = INVALID_HANDLE_VALUE;
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return result;
  }
  // WithStore returns only success or failure, so the handle travels out through the captured
  // result. On failure that stays INVALID_HANDLE_VALUE and the last error is the one set inside.
  WithStore(store, [&](StorageState&, StoreModel& s) {
    PartitionModel* p = FindPartition(s, name);
    if (p == nullptr) return Fail(ERROR_FILE_NOT_FOUND);
    ThreadState& self = Guest();
    result = self.device->handles.Add(std::make_shared<PartitionHandle>(s.name, p->name), self.process->id);
    return TRUE;
  });
  return result;
}

BOOL GetPartitionInfo(HANDLE partition, PARTINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(PARTINFO)) return Fail(ERROR_INVALID_PARAMETER);
  return WithPartition(partition, [&](StorageState&, StoreModel&, PartitionModel& p) {
    PARTINFO out{};
    out.cbSize = sizeof(PARTINFO);
    CopyName(out.szPartitionName, 32, p.name);
    CopyName(out.szFileSys, 32, u"FATFS");
    // The volume name is the folder with a leading backslash, such as "\SDMMC". For a dismounted
    // partition it stays empty because out was zeroed.
    if (p.mounted) CopyName(out.szVolumeName, 64, u"\\" + p.folder);
    out.snNumSectors = p.sectors;
    out.dwAttributes = p.mounted ? 1 : 0;
    out.bPartType = 0x0B;
    *info = out;
    return TRUE;
  });
}

BOOL MountPartition(HANDLE partition) {
  return WithPartition(partition, [](StorageState& st, StoreModel& s, PartitionModel& p) {
    st.Mount(s, p);
    return TRUE;
  });
}

BOOL DismountPartition(HANDLE partition) {
  return WithPartition(partition, [](StorageState& st, StoreModel& s, PartitionModel& p) {
    st.Dismount(s, p);
    return TRUE;
  });
}

BOOL FormatPartitionEx(HANDLE partition, BYTE, BOOL) {
  return WithPartition(partition, [](StorageState& st, StoreModel& s, PartitionModel& p) {
    if (s.writeProtected) return Fail(ERROR_WRITE_PROTECT);
    // A mounted partition has its files in the visible file system, while the format empties
    // ParkedPath, so it has to be dismounted first. The next Mount then moves the emptied folder
    // into place.
    if (p.mounted) return Fail(ERROR_DEVICE_IN_USE);
    EmptyFolder(st.ParkedPath(s, p));
    ++p.formatCount;
    return TRUE;
  });
}

BOOL FormatPartition(HANDLE partition) { return FormatPartitionEx(partition, 0, TRUE); }

}  // namespace ce
