// The memory division: RAM object store against program memory.
#include <filesystem>
#include <mutex>

#include "ce/kernel.h"
#include "ce/sim/storage.h"
#include "ce/storage.h"
#include "platform/src/common/device_extension.h"
#include "platform/src/power/restart.h"
#include "platform/src/text/utf.h"

namespace ce::sim {
namespace {

// Holds one layout and the mutex that guards it. The functions below take mu for each read or
// change of layout, so page counts and page size are seen as one consistent set.
struct MemoryModel {
  explicit MemoryModel(DeviceState&) {}
  std::mutex mu;
  MemoryLayout layout;
};

MemoryModel& Memory(DeviceState& d) { return DeviceExtension<MemoryModel>(d); }

// Adds up file sizes under the file system root, leaving out the top-level entries that
// PersistentFolders names, as those do not count against the RAM store. It scans the disk afresh
// on each call and uses no MemoryModel state, so its callers run it without holding mu.
uint64_t UsedBytes(DeviceState& d) {
  const std::vector<std::u16string> persistent = PersistentFolders(d);
  uint64_t total = 0;
  std::error_code ec;
  for (const auto& top : std::filesystem::directory_iterator(d.facade->FileSystemRoot(), ec)) {
    bool keep = false;
    const std::u16string name = text::ToUtf16(top.path().filename().string());
    for (const auto& p : persistent) keep = keep || SameFolderName(name, p);
    if (keep) continue;
    if (top.is_regular_file(ec)) total += top.file_size(ec);
    // A plain file at the top was counted just above. A symlinked folder is not entered, so its
    // target's files stay out of the sum.
    if (!top.is_directory(ec) || top.is_symlink(ec)) continue;
    for (auto it = std::filesystem::recursive_directory_iterator(top.path(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec) && !it->is_symlink(ec)) total += it->file_size(ec);
    }
  }
  return total;
}

}  // namespace

void SetMemoryLayout(Device& device, MemoryLayout layout) {
  auto& m = Memory(device.State());
  std::lock_guard lock(m.mu);
  m.layout = layout;
}

MemoryLayout GetMemoryLayout(Device& device) {
  auto& m = Memory(device.State());
  std::lock_guard lock(m.mu);
  return m.layout;
}

uint64_t ObjectStoreBytesUsed(Device& device) { return UsedBytes(device.State()); }

}  // namespace ce::sim

namespace ce {

BOOL GetSystemMemoryDivision(LPDWORD storePages, LPDWORD ramPages, LPDWORD pageSize) {
  auto& m = sim::Memory(*sim::Guest().device);
  if (storePages == nullptr || ramPages == nullptr || pageSize == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(m.mu);
  *storePages = m.layout.storePages;
  *ramPages = m.layout.programPages;
  *pageSize = m.layout.pageSize;
  return TRUE;
}

// The new division takes effect at once; it fails when the store's files would not fit or
// program memory would drop below what is in use.
DWORD SetSystemMemoryDivision(DWORD storePages) {
  sim::DeviceState& d = *sim::Guest().device;
  // The scan runs before the lock is taken, so a slow walk of the disk does not hold up other
  // users of the layout.
  const uint64_t used = sim::UsedBytes(d);
  auto& m = sim::Memory(d);
  std::lock_guard lock(m.mu);
  // Pages only move between the two sides here, so the sum is kept. With 4000 + 4000 pages of 4096
  // bytes, asking for 5000 leaves 3000: the store's files may take up to 20480000 bytes and
  // programs may have up to 12288000 in use.
  const uint64_t total = static_cast<uint64_t>(m.layout.storePages) + m.layout.programPages;
  const uint64_t page = m.layout.pageSize;
  // The test against total comes before the subtraction, which would wrap around in unsigned
  // arithmetic for a larger request.
  if (storePages == 0 || storePages >= total || storePages * page < used ||
      (total - storePages) * page < m.layout.programBytesInUse) {
    return SYSMEM_FAILED;
  }
  m.layout.programPages = static_cast<uint32_t>(total - storePages);
  m.layout.storePages = storePages;
  return SYSMEM_CHANGED;
}

BOOL GetStoreInformation(STORE_INFORMATION* info) {
  sim::DeviceState& d = *sim::Guest().device;
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const uint64_t used = sim::UsedBytes(d);
  auto& m = sim::Memory(d);
  std::lock_guard lock(m.mu);
  const uint64_t size = static_cast<uint64_t>(m.layout.storePages) * m.layout.pageSize;
  info->dwStoreSize = static_cast<DWORD>(size);
  // When the files take more than the store's size, free space is reported as 0, since the
  // unsigned subtraction would wrap.
  info->dwFreeSize = static_cast<DWORD>(used >= size ? 0 : size - used);
  return TRUE;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (status == nullptr) return;
  auto& m = sim::Memory(*sim::Guest().device);
  std::lock_guard lock(m.mu);
  const uint64_t total = static_cast<uint64_t>(m.layout.programPages) * m.layout.pageSize;
  // Capped at the total so that the available figure cannot wrap and the load stays within 100.
  // With 4 MiB in use of 16 MiB the load is 25.
  const uint64_t inUse = m.layout.programBytesInUse < total ? m.layout.programBytesInUse : total;
  MEMORYSTATUS s{};
  s.dwLength = sizeof(MEMORYSTATUS);
  s.dwTotalPhys = static_cast<DWORD>(total);
  s.dwAvailPhys = static_cast<DWORD>(total - inUse);
  s.dwMemoryLoad = total == 0 ? 0 : static_cast<DWORD>(inUse * 100 / total);
  s.dwTotalVirtual = 32u << 20;
  s.dwAvailVirtual = 32u << 20;
  *status = s;
}

}  // namespace ce
