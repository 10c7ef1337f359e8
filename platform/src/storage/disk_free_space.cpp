// Free bytes of a volume: a mounted partition's sectors less the bytes its files take; other
// paths answer for the RAM object store.
#include <filesystem>
#include <mutex>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/storage.h"
#include "platform/sim/device_state.h"
#include "platform/src/power/restart.h"
#include "platform/src/storage/store_model.h"
#include "platform/src/text/utf.h"

namespace ce {
namespace {

// Adds up file lengths as they are, without rounding to clusters. A folder that cannot be opened
// gives 0.
uint64_t FileBytesUnder(const std::filesystem::path& folder) {
  uint64_t total = 0;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Links are neither counted nor followed, so nothing outside the folder is added and a link
    // loop cannot trap the walk.
    if (it->is_symlink(ec)) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec)) total += it->file_size(ec);
  }
  return total;
}

// "\SDMMC\Music" -> "SDMMC".
std::u16string_view TopFolder(std::u16string_view path) {
  while (!path.empty() && (path.front() == u'\\' || path.front() == u'/')) path.remove_prefix(1);
  // With no further separator find_first_of gives npos, and the whole remainder is the name.
  return path.substr(0, path.find_first_of(u"\\/"));
}

}  // namespace

BOOL GetDiskFreeSpaceEx(LPCWSTR directory, ULONGLONG* freeToCaller, ULONGLONG* totalBytes, ULONGLONG* totalFree) {
  if (directory == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD attributes = GetFileAttributes(directory);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  // The view points into the caller's string, which is enough as it is used only during this call.
  const std::u16string_view top = TopFolder(std::u16string_view(directory, text::WideLength(directory)));
  uint64_t capacity = 0;
  uint64_t used = 0;
  bool found = false;
  {
    sim::StorageState& storage = sim::Storage(*sim::Guest().device);
    // Held during the folder walk too, so a large partition keeps other users of the storage state
    // waiting.
    std::lock_guard lock(storage.mu);
    for (const auto& store : storage.stores) {
      if (!store.present) continue;
      for (const auto& partition : store.partitions) {
        if (!partition.mounted || !sim::SameFolderName(partition.folder, top)) continue;
        capacity = partition.sectors * store.bytesPerSector;
        used = FileBytesUnder(storage.MountedPath(partition));
        found = true;
      }
    }
  }
  if (!found) {
    STORE_INFORMATION info{};
    if (!GetStoreInformation(&info)) return FALSE;
    capacity = info.dwStoreSize;
    // Expressed as used bytes so that the shared subtraction below gives dwFreeSize back.
    used = info.dwStoreSize - info.dwFreeSize;
  }
  // The files can add up to more than the partition's size; 1200 used of 1000 must give 0, not
  // wrap around to a huge unsigned number.
  const uint64_t free = used >= capacity ? 0 : capacity - used;
  // Each output is optional, and a null pointer is skipped.
  if (freeToCaller) *freeToCaller = free;
  if (totalBytes) *totalBytes = capacity;
  if (totalFree) *totalFree = free;
  return TRUE;
}

}  // namespace ce
