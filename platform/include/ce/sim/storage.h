// Scripted storage of a device: the storage card and the memory division.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ce::sim {

class Device;

// The card of store "DSK1:": inserting mounts its partition at "\SDMMC" and sends the card
// notice (wParam 0); removing takes the folder away and sends wParam 1. The card keeps its
// files while it is out.
void InsertStorageCard(Device& device);
void RemoveStorageCard(Device& device);
// The card's write-protect switch, read when the card goes in: a locked card mounts as usual,
// but every change to it (a file written, deleted or moved, a folder made, a format or a new
// partition) fails with ERROR_WRITE_PROTECT. Moving the switch of an inserted card acts from
// its next insertion, as on the device, whose slot covers the switch.
void SetStorageCardLock(Device& device, bool locked);
bool StorageCardInserted(Device& device);
// The device's own store (every folder but the card's) out of room from now on, or with room
// again: a write that makes a file longer or a copy into the store fails with ERROR_DISK_FULL
// and changes nothing; making, truncating, renaming and deleting files still work.
void SetStoreFull(Device& device, bool full);
// The host file a write of the device found no room for (the host's disk full, or the host's
// file-size limit reached); empty while every write found room. The device saw ERROR_DISK_FULL.
std::string HostDiskNoRoom(Device& device);

struct PartitionView {
  std::u16string name;
  uint64_t sectors = 0;
  bool mounted = false;
  uint32_t formatCount = 0;
};
struct StoreView {
  std::u16string name;
  bool present = false;
  uint64_t sectors = 0;
  std::vector<PartitionView> partitions;
};
std::vector<StoreView> GetStores(Device& device);

// The memory division: pages of the RAM object store and of program memory, and the program
// memory in use (scripted).
struct MemoryLayout {
  uint32_t pageSize = 4096;
  uint32_t storePages = 4096;    // 16 MiB
  uint32_t programPages = 8192;  // 32 MiB
  uint32_t programBytesInUse = 8u << 20;
};
void SetMemoryLayout(Device& device, MemoryLayout layout);
MemoryLayout GetMemoryLayout(Device& device);
// Makes an existing file part of the ROM image: read-only and FILE_ATTRIBUTE_INROM from then
// on. False when the path names no file.
bool PlaceInRom(Device& device, std::u16string_view devicePath);

// Bytes the files of the object store (outside the persistent folders) take.
uint64_t ObjectStoreBytesUsed(Device& device);

}  // namespace ce::sim
