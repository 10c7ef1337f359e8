/*
 * Answers the free space query from the file system; bytes stays untouched when the query fails.
 */
#include "ce/storage.h"
#include "media/songstore/library/music_services.h"

namespace songstore {

bool VolumeFreeSpace::FreeBytes(const mfc::CString& folder, uint64_t& bytes) {
  ce::ULONGLONG free = 0;
  if (!ce::GetDiskFreeSpaceEx(folder, &free, nullptr, nullptr)) return false;
  bytes = free;
  return true;
}

}  // namespace songstore
