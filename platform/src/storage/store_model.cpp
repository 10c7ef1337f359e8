/*
 * Models the device's stores as folders on the host disk and moves them in and out of the visible
 * file system. Each DeviceState has a StorageState with two stores, a removable card and a
 * built-in flash disk, found by name through Find. Mounting renames a partition's folder from its
 * parked place to a top-level folder, and dismounting renames it back, so files survive the card
 * being out. Mount, Dismount and Find expect the caller to hold mu. Card insertion and removal
 * change the model under that lock and send their notifications after releasing it.
 */
#include "platform/src/storage/store_model.h"

#include "ce/sim/notifications.h"
#include "ce/sim/storage.h"
#include "platform/src/common/device_extension.h"
#include "platform/src/common/system_broadcast.h"
#include "platform/src/files/file_system.h"
#include "platform/src/power/restart.h"
#include "platform/src/storage/device_change.h"
#include "platform/src/text/utf.h"

namespace ce::sim {
namespace {

// Keeps only ASCII letters and digits, so the result is a single plain path component: "DSK1:"
// becomes "DSK1". A name with none of these becomes "store", as an empty component would name the
// parent folder.
std::string DiskName(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
      out.push_back(static_cast<char>(c));
    }
  }
  return out.empty() ? std::string("store") : out;
}

}  // namespace

uint64_t StoreModel::FreeSectors() const {
  uint64_t used = 0;
  for (const auto& p : partitions) used += p.sectors;
  // Partitions that claim more than the store holds give 0 rather than a wrapped unsigned value.
  return used >= sectors ? 0 : sectors - used;
}

StorageState::StorageState(DeviceState& d) : device(d) {
  StoreModel card;
  card.name = u"DSK1:";
  card.newFolder = u"SDMMC";
  card.removable = true;
  // The device starts with the card out and its partition dismounted; InsertStorageCard is what
  // mounts it.
  card.present = false;
  card.sectors = 2u * 1024 * 1024;  // 1 GiB
  card.partitions.push_back({u"Part00", card.sectors, u"SDMMC", false, 0});
  StoreModel flash;
  flash.name = u"FlashDr";
  flash.sectors = 1024u * 1024;  // 512 MiB
  // These start with the mounted flag set and without a call to Mount, so nothing is moved for
  // them here. Their 256K and 768K sectors add up to the whole 1024K, leaving no free sectors.
  flash.partitions.push_back({u"Part00", 256u * 1024, u"ShellDisk", true, 0});
  flash.partitions.push_back({u"Part01", 768u * 1024, u"MyFlashDisk", true, 0});
  stores.push_back(std::move(card));
  stores.push_back(std::move(flash));
}

// Accepts a name with or without the "\StoreMgr\" prefix and a final colon, so "\StoreMgr\DSK1"
// and "DSK1:" both reach the card. It also finds a store that is not present; callers test that
// themselves.
StoreModel* StorageState::Find(std::u16string_view name) {
  constexpr std::u16string_view kPrefix = u"\\StoreMgr\\";
  if (name.size() >= kPrefix.size() && SameFolderName(name.substr(0, kPrefix.size()), kPrefix)) {
    name.remove_prefix(kPrefix.size());
  }
  for (auto& s : stores) {
    std::u16string_view own = s.name;
    std::u16string_view asked = name;
    if (!own.empty() && own.back() == u':') own.remove_suffix(1);
    if (!asked.empty() && asked.back() == u':') asked.remove_suffix(1);
    if (SameFolderName(own, asked)) return &s;
  }
  return nullptr;
}

std::filesystem::path StorageState::MountedPath(const PartitionModel& p) const {
  return device.facade->FileSystemRoot() / text::ToUtf8(p.folder);
}

std::filesystem::path StorageState::ParkedPath(const StoreModel& s, const PartitionModel& p) const {
  return device.options.root / "stores" / DiskName(s.name) / DiskName(p.name);
}

void StorageState::Mount(StoreModel& s, PartitionModel& p) {
  if (p.mounted) return;
  std::error_code ec;
  const auto parked = ParkedPath(s, p);
  const auto target = MountedPath(p);
  // The parked folder is moved only when nothing stands at the target. Otherwise the existing
  // target is used as it is, and create_directories covers a partition that has no folder yet.
  if (std::filesystem::exists(parked, ec) && !std::filesystem::exists(target, ec)) {
    std::filesystem::rename(parked, target, ec);
  }
  std::filesystem::create_directories(target, ec);
  // The file system is told of the protection before the volume is reported as mounted.
  device.files->SetWriteProtected(p.folder, s.writeProtected);
  device.files->SetVolumeMounted(p.folder, true);
  p.mounted = true;
}

void StorageState::Dismount(StoreModel& s, PartitionModel& p) {
  if (!p.mounted) return;
  std::error_code ec;
  const auto parked = ParkedPath(s, p);
  const auto source = MountedPath(p);
  std::filesystem::create_directories(parked.parent_path(), ec);
  // Renaming a folder onto one that is not empty fails, so an older parked copy is cleared first.
  // The parent folder must exist for the rename too.
  std::filesystem::remove_all(parked, ec);
  if (std::filesystem::exists(source, ec)) std::filesystem::rename(source, parked, ec);
  device.files->SetWriteProtected(p.folder, false);
  device.files->SetVolumeMounted(p.folder, false);
  p.mounted = false;
}

StorageState& Storage(DeviceState& device) { return DeviceExtension<StorageState>(device); }

void InsertStorageCard(Device& device) {
  StorageState& st = Storage(device.State());
  {
    std::lock_guard lock(st.mu);
    StoreModel* card = st.Find(u"DSK1:");
    if (card == nullptr || card->present) return;
    card->present = true;
    // The switch is read here, before mounting, because Mount passes writeProtected on to the file
    // system. Moving the switch while the card is in changes only lockTab and takes effect at the
    // next insertion.
    card->writeProtected = card->lockTab;
    for (auto& p : card->partitions) st.Mount(*card, p);
  }
  // Sent after the block above has released mu, so a receiver that calls back into storage does
  // not deadlock. A second insertion returned earlier and sends nothing.
  SendSystemBroadcast(device.State(), kMsgStorageCard, 0, 0);
  SendCardDeviceChange(device.State(), true);
}

void RemoveStorageCard(Device& device) {
  StorageState& st = Storage(device.State());
  {
    std::lock_guard lock(st.mu);
    StoreModel* card = st.Find(u"DSK1:");
    if (card == nullptr || !card->present) return;
    // Partitions are dismounted while the card still counts as present, and both changes happen
    // under one lock, so no other holder of the lock sees a missing card with mounted partitions.
    for (auto& p : card->partitions) st.Dismount(*card, p);
    card->present = false;
  }
  SendSystemBroadcast(device.State(), kMsgStorageCard, 1, 0);
  SendCardDeviceChange(device.State(), false);
}

void SetStorageCardLock(Device& device, bool locked) {
  StorageState& st = Storage(device.State());
  std::lock_guard lock(st.mu);
  if (StoreModel* card = st.Find(u"DSK1:")) card->lockTab = locked;
}

void SetStoreFull(Device& device, bool full) { device.State().files->SetStoreFull(full); }

std::string HostDiskNoRoom(Device& device) { return device.State().files->HostNoRoom(); }

bool StorageCardInserted(Device& device) {
  StorageState& st = Storage(device.State());
  std::lock_guard lock(st.mu);
  StoreModel* card = st.Find(u"DSK1:");
  return card != nullptr && card->present;
}

// Returns copies made under the lock, so the caller can read them freely while the stores go on
// changing.
std::vector<StoreView> GetStores(Device& device) {
  StorageState& st = Storage(device.State());
  std::lock_guard lock(st.mu);
  std::vector<StoreView> out;
  for (const auto& s : st.stores) {
    StoreView v{s.name, s.present, s.sectors, {}};
    for (const auto& p : s.partitions) v.partitions.push_back({p.name, p.sectors, p.mounted, p.formatCount});
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace ce::sim
