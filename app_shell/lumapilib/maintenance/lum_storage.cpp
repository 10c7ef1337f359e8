// The storage card, the internal flash disk and the memory division.
#include "app_shell/lumapilib/lumapi.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/storage.h"

namespace {

// Steps in pages for LumSystemMemoryAdjust: with 4096-byte pages they are 2 MB and 2.5 MB.
constexpr ce::DWORD kStoreShrinkPages = 512;
constexpr ce::DWORD kStoreGrowPages = 640;

// Format the store and make one partition "Part00" as large as it allows.
bool FormatWithOnePartition(ce::HANDLE store) {
  if (!ce::FormatStore(store)) return false;
  ce::STOREINFO info{};
  info.cbSize = sizeof info;
  // Asked only after the format, because the largest partition that can be made depends on what
  // the store then holds.
  if (!ce::GetStoreInfo(store, &info)) return false;
  return ce::CreatePartition(store, u"Part00", info.snBiggestPartCreatable) != 0;
}

void MountAgain(ce::HANDLE store) {
  const ce::HANDLE partition = ce::OpenPartition(store, u"Part00");
  // Both the invalid and the null handle count as failure. If the format got far enough to remove
  // "Part00", there is nothing to mount.
  if (partition == ce::INVALID_HANDLE_VALUE || !partition) return;
  ce::MountPartition(partition);
  ce::CloseHandle(partition);
}

}  // namespace

// Looks for the folder under which the card is mounted, so a card that is inserted but not mounted
// counts as absent.
ce::BOOL LumCheckIfSdmmcExist() {
  const ce::DWORD attributes = ce::GetFileAttributes(u"\\SDMMC");
  return attributes != ce::INVALID_FILE_ATTRIBUTES ? ce::TRUE : ce::FALSE;
}

ce::BOOL LumFormatSDMMC(ce::BOOL force) {
  const ce::HANDLE store = ce::OpenStore(u"DSK1:");
  if (store == ce::INVALID_HANDLE_VALUE) return ce::FALSE;
  ce::STOREINFO info{};
  info.cbSize = sizeof info;
  ce::BOOL result = ce::FALSE;
  if (ce::GetStoreInfo(store, &info)) {
    // A store with nothing mounted is formatted whatever force says. A mounted one needs force and
    // a successful dismount; otherwise the card is left alone and the result is FALSE.
    if (info.dwMountCount == 0) {
      result = FormatWithOnePartition(store) ? ce::TRUE : ce::FALSE;
    } else if (force && ce::DismountStore(store)) {
      if (FormatWithOnePartition(store)) {
        ce::NKDbgPrintfW(u"SDMMC Forced Formatted\r\n");
        result = ce::TRUE;
      } else {
        MountAgain(store);  // a card that refused the format stays in use as it was
      }
    }
  }
  ce::CloseHandle(store);
  return result;
}

ce::BOOL LumFormatMyFlashDisk() {
  const ce::HANDLE store = ce::OpenStore(u"FlashDr");
  if (store == ce::INVALID_HANDLE_VALUE) return ce::FALSE;
  ce::BOOL result = ce::FALSE;
  const ce::HANDLE partition = ce::OpenPartition(store, u"Part01");
  if (partition != ce::INVALID_HANDLE_VALUE && partition) {
    // Only this partition is formatted; the store's layout stays. It is dismounted first and
    // mounted again whether or not the format worked, so that the disk comes back into use.
    ce::DismountPartition(partition);
    result = ce::FormatPartitionEx(partition, 0, ce::TRUE);
    ce::MountPartition(partition);
    ce::CloseHandle(partition);
  }
  ce::CloseHandle(store);
  return result ? ce::TRUE : ce::FALSE;
}

ce::BOOL LumSystemMemoryAdjust() {
  ce::DWORD storePages = 0, ramPages = 0, pageSize = 0;
  // A page size of zero is refused because it divides both sizes below.
  if (!ce::GetSystemMemoryDivision(&storePages, &ramPages, &pageSize) || pageSize == 0) return ce::FALSE;
  ce::STORE_INFORMATION store{};
  ce::GetStoreInformation(&store);
  ce::MEMORYSTATUS memory{};
  memory.dwLength = sizeof memory;
  ce::GlobalMemoryStatus(&memory);
  // The page counts become floats before the subtraction, since unsigned values would wrap when
  // the store has less free than program memory.
  const float freeStorePages = static_cast<float>(store.dwFreeSize / pageSize);
  const float freeProgramPages = static_cast<float>(memory.dwAvailPhys / pageSize);
  // With 4096-byte pages, 256 pages are 1 MB, so d is in megabytes. Free space of 20 MB in the
  // store and 12 MB for programs gives (5120 - 3072) / 256 = 8, above 5, so the store gives up 512
  // pages. That leaves 18 and 14 MB, a difference of 4, and the next call changes nothing. Between
  // -5 and 5 the division stays as it is.
  const float d = (freeStorePages - freeProgramPages) / 256.0f;
  if (d > 5.0f) {
    ce::SetSystemMemoryDivision(storePages - kStoreShrinkPages);
  } else if (d < -5.0f) {
    ce::SetSystemMemoryDivision(storePages + kStoreGrowPages);
  }
  return ce::TRUE;
}
