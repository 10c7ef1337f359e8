// Stores and partitions of the device. A mounted partition is a top-level folder of the
// device's file system; a dismounted one (or the card while it is out) is kept in
// "<root>/stores/<store>/<partition>".
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sim/device_state.h"

namespace ce::sim {

struct PartitionModel {
  std::u16string name;
  uint64_t sectors = 0;
  std::u16string folder;  // top-level folder while mounted
  bool mounted = false;
  uint32_t formatCount = 0;
};

struct StoreModel {
  std::u16string name;       // "DSK1:" or "FlashDr"
  std::u16string newFolder;  // folder of partitions created later ("SDMMC"); empty: the partition's name
  bool removable = false;
  bool present = true;
  bool lockTab = false;         // the card's write-protect switch
  bool writeProtected = false;  // the switch as read when the card went in
  uint64_t sectors = 0;
  uint32_t bytesPerSector = 512;
  std::vector<PartitionModel> partitions;

  uint64_t FreeSectors() const;
};

struct StorageState {
  explicit StorageState(DeviceState& device);
  std::mutex mu;
  DeviceState& device;
  std::vector<StoreModel> stores;

  StoreModel* Find(std::u16string_view name);
  std::filesystem::path MountedPath(const PartitionModel& p) const;
  std::filesystem::path ParkedPath(const StoreModel& s, const PartitionModel& p) const;
  // Under mu: moves the partition's folder in or out of the file system.
  void Mount(StoreModel& s, PartitionModel& p);
  void Dismount(StoreModel& s, PartitionModel& p);
};

StorageState& Storage(DeviceState& device);

}  // namespace ce::sim
