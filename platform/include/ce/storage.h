// The storage manager (stores and their partitions) and the memory division between the RAM
// object store and program memory.
#pragma once

#include "ce/types.h"

namespace ce {

using SECTORNUM = uint64_t;

// A store's information: 240 bytes, cbSize set by the caller.
struct STOREINFO {
  DWORD cbSize;
  WCHAR szDeviceName[8];  // "DSK1:"
  WCHAR szStoreName[32];  // the store's name
  DWORD dwDeviceClass;
  DWORD dwDeviceType;
  BYTE deviceProfile[80];  // not used: zero
  DWORD dwDeviceFlags;     // 1: removable
  SECTORNUM snNumSectors;
  DWORD dwBytesPerSector;
  DWORD reserved1;
  SECTORNUM snFreeSectors;
  SECTORNUM snBiggestPartCreatable;
  FILETIME ftCreated;
  FILETIME ftLastModified;
  DWORD dwAttributes;  // STORE_ATTRIBUTE_READONLY
  DWORD dwPartitionCount;
  DWORD dwMountCount;
  DWORD reserved2;
};
static_assert(sizeof(STOREINFO) == 240);
inline constexpr DWORD STORE_ATTRIBUTE_READONLY = 0x1;  // dwAttributes: a write-protected store
// A change to a write-protected store or to its files (a locked storage card).
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;

// A partition's information: 296 bytes, cbSize set by the caller.
struct PARTINFO {
  DWORD cbSize;
  WCHAR szPartitionName[32];
  WCHAR szFileSys[32];
  WCHAR szVolumeName[64];  // "\SDMMC" while mounted
  DWORD reserved0;
  SECTORNUM snNumSectors;
  FILETIME ftCreated;
  FILETIME ftLastModified;
  DWORD dwAttributes;  // 1: mounted
  BYTE bPartType;
  BYTE reserved1[3];
};
static_assert(sizeof(PARTINFO) == 296);

// Store names: "DSK1:", "FlashDr", optionally after "\StoreMgr\". INVALID_HANDLE_VALUE on
// failure (ERROR_FILE_NOT_FOUND: no such store or the card is out).
HANDLE OpenStore(LPCWSTR name);
BOOL GetStoreInfo(HANDLE store, STOREINFO* info);
BOOL DismountStore(HANDLE store);
// Removes every partition; ERROR_DEVICE_IN_USE while one is mounted, ERROR_WRITE_PROTECT on a
// locked card (as CreatePartition and FormatPartition).
BOOL FormatStore(HANDLE store);
// A new formatted partition, mounted at once; ERROR_DISK_FULL beyond the free sectors.
BOOL CreatePartition(HANDLE store, LPCWSTR name, SECTORNUM sectors);
BOOL CreatePartitionEx(HANDLE store, LPCWSTR name, BYTE partType, SECTORNUM sectors);
HANDLE OpenPartition(HANDLE store, LPCWSTR name);
BOOL GetPartitionInfo(HANDLE partition, PARTINFO* info);
BOOL MountPartition(HANDLE partition);
BOOL DismountPartition(HANDLE partition);
// Empties the partition; ERROR_DEVICE_IN_USE while it is mounted.
BOOL FormatPartition(HANDLE partition);
BOOL FormatPartitionEx(HANDLE partition, BYTE partType, BOOL autoType);

BOOL GetSystemMemoryDivision(LPDWORD storePages, LPDWORD ramPages, LPDWORD pageSize);
inline constexpr DWORD SYSMEM_CHANGED = 0;
inline constexpr DWORD SYSMEM_FAILED = 3;
DWORD SetSystemMemoryDivision(DWORD storePages);

struct STORE_INFORMATION {
  DWORD dwStoreSize;
  DWORD dwFreeSize;
};
BOOL GetStoreInformation(STORE_INFORMATION* info);

// Free and total bytes of the volume that holds directory (a mounted partition, else the
// object store); FALSE with ERROR_PATH_NOT_FOUND when the folder does not exist.
BOOL GetDiskFreeSpaceEx(LPCWSTR directory, ULONGLONG* freeToCaller, ULONGLONG* totalBytes, ULONGLONG* totalFree);

struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORD dwTotalPhys;
  DWORD dwAvailPhys;
  DWORD dwTotalPageFile;
  DWORD dwAvailPageFile;
  DWORD dwTotalVirtual;
  DWORD dwAvailVirtual;
};
static_assert(sizeof(MEMORYSTATUS) == 32);
void GlobalMemoryStatus(MEMORYSTATUS* status);

}  // namespace ce
