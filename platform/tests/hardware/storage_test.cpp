// The storage card, stores and partitions, the memory division, and the system notices.
#include <gtest/gtest.h>

#include "ce/devices.h"
#include "ce/sim/notifications.h"
#include "ce/sim/storage.h"
#include "ce/storage.h"
#include "platform/tests/hardware/hardware_test_support.h"

namespace {

using ce::test::RunGuest;

bool Exists(const char16_t* path) { return ce::GetFileAttributes(path) != ce::INVALID_FILE_ATTRIBUTES; }

void Touch(const char16_t* path) {
  ce::HANDLE f = ce::CreateFile(path, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, ce::INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ce::WriteFile(f, "0123456789", 10, &written, nullptr);
  ce::CloseHandle(f);
}

TEST(StorageCard, InsertAndRemoveMoveTheFolderAndSendTheNotice) {
  ce::test::TempDevice device;
  RunGuest(*device, [] { EXPECT_EQ(ce::OpenStore(u"DSK1:"), ce::INVALID_HANDLE_VALUE); });
  ce::sim::InsertStorageCard(*device);
  RunGuest(*device, [] {
    EXPECT_TRUE(Exists(u"\\SDMMC"));
    Touch(u"\\SDMMC\\song.mp3");
  });
  ce::sim::RemoveStorageCard(*device);
  RunGuest(*device, [] { EXPECT_FALSE(Exists(u"\\SDMMC")); });
  ce::sim::InsertStorageCard(*device);
  RunGuest(*device, [] { EXPECT_TRUE(Exists(u"\\SDMMC\\song.mp3")); });  // the card kept its files
  std::vector<ce::sim::SystemBroadcast> notices;
  for (const auto& n : ce::sim::RecordedBroadcasts(*device)) {
    if (n.message == ce::sim::kMsgStorageCard) notices.push_back(n);
  }
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0].message, ce::sim::kMsgStorageCard);
  EXPECT_EQ(notices[0].wParam, 0u);
  EXPECT_EQ(notices[1].wParam, 1u);
  EXPECT_EQ(notices[2].wParam, 0u);
}

TEST(StorageCard, FormatNeedsADismountAndLeavesOneEmptyPartition) {
  ce::test::TempDevice device;
  ce::sim::InsertStorageCard(*device);
  RunGuest(*device, [] {
    Touch(u"\\SDMMC\\old.txt");
    ce::HANDLE store = ce::OpenStore(u"\\StoreMgr\\DSK1:");
    ASSERT_NE(store, ce::INVALID_HANDLE_VALUE);
    ce::STOREINFO info{};
    EXPECT_FALSE(ce::GetStoreInfo(store, &info));  // size field not set
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    info.cbSize = sizeof info;
    ASSERT_TRUE(ce::GetStoreInfo(store, &info));
    EXPECT_EQ(info.dwMountCount, 1u);
    EXPECT_EQ(info.dwPartitionCount, 1u);
    EXPECT_FALSE(ce::FormatStore(store));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_DEVICE_IN_USE);
    ASSERT_TRUE(ce::DismountStore(store));
    EXPECT_FALSE(Exists(u"\\SDMMC"));
    ASSERT_TRUE(ce::FormatStore(store));
    ASSERT_TRUE(ce::GetStoreInfo(store, &info));
    EXPECT_EQ(info.dwPartitionCount, 0u);
    EXPECT_EQ(info.snBiggestPartCreatable, info.snNumSectors);
    EXPECT_FALSE(ce::CreatePartition(store, u"Part00", info.snNumSectors + 1));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_DISK_FULL);
    ASSERT_TRUE(ce::CreatePartition(store, u"Part00", info.snBiggestPartCreatable));
    EXPECT_TRUE(Exists(u"\\SDMMC"));
    EXPECT_FALSE(Exists(u"\\SDMMC\\old.txt"));
    ce::CloseHandle(store);
  });
}

TEST(FlashStore, PartitionFormatEmptiesTheFlashDisk) {
  ce::test::TempDevice device;
  RunGuest(*device, [] {
    ce::CreateDirectory(u"\\MyFlashDisk", nullptr);
    Touch(u"\\MyFlashDisk\\photo.jpg");
    ce::HANDLE store = ce::OpenStore(u"FlashDr");
    ASSERT_NE(store, ce::INVALID_HANDLE_VALUE);
    ce::HANDLE part = ce::OpenPartition(store, u"Part01");
    ASSERT_NE(part, ce::INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ce::FormatPartition(part));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_DEVICE_IN_USE);
    ASSERT_TRUE(ce::DismountPartition(part));
    EXPECT_FALSE(Exists(u"\\MyFlashDisk"));
    ASSERT_TRUE(ce::FormatPartitionEx(part, 0, FALSE));
    ASSERT_TRUE(ce::MountPartition(part));
    EXPECT_TRUE(Exists(u"\\MyFlashDisk"));
    EXPECT_FALSE(Exists(u"\\MyFlashDisk\\photo.jpg"));
    ce::PARTINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(ce::GetPartitionInfo(part, &info));
    EXPECT_EQ(std::u16string(info.szVolumeName), u"\\MyFlashDisk");
    EXPECT_EQ(ce::OpenPartition(store, u"Part07"), ce::INVALID_HANDLE_VALUE);
    ce::CloseHandle(part);
    ce::CloseHandle(store);
  });
}

TEST(MemoryDivision, StoreAndProgramPagesMoveWithinLimits) {
  ce::test::TempDevice device;
  ce::sim::SetMemoryLayout(*device, {4096, 3000 + 100, 1000 + 2048, 2048u * 4096});
  RunGuest(*device, [] {
    Touch(u"\\ram.dat");
    DWORD store = 0, ram = 0, page = 0;
    ASSERT_TRUE(ce::GetSystemMemoryDivision(&store, &ram, &page));
    EXPECT_EQ(store, 3100u);
    EXPECT_EQ(page, 4096u);
    ce::STORE_INFORMATION si{};
    ASSERT_TRUE(ce::GetStoreInformation(&si));
    EXPECT_EQ(si.dwStoreSize, 3100u * 4096);
    EXPECT_EQ(si.dwFreeSize, 3100u * 4096 - 10);
    ce::MEMORYSTATUS ms{};
    ce::GlobalMemoryStatus(&ms);
    EXPECT_EQ(ms.dwAvailPhys, 1000u * 4096);
    // The store gives 512 pages to programs.
    EXPECT_EQ(ce::SetSystemMemoryDivision(store - 512), ce::SYSMEM_CHANGED);
    ASSERT_TRUE(ce::GetSystemMemoryDivision(&store, &ram, &page));
    EXPECT_EQ(store, 2588u);
    EXPECT_EQ(ram, 3560u);
    // Programs cannot give away memory they use, the store no room its files take.
    EXPECT_EQ(ce::SetSystemMemoryDivision(store + ram - 2000), ce::SYSMEM_FAILED);
    EXPECT_EQ(ce::SetSystemMemoryDivision(0), ce::SYSMEM_FAILED);
  });
  EXPECT_EQ(ce::sim::ObjectStoreBytesUsed(*device), 10u);
}

TEST(Notices, SinkReplacesTheRecorder) {
  ce::test::TempDevice device;
  std::vector<ce::sim::SystemBroadcast> seen;
  ce::sim::SetBroadcastSink(*device, [&](const ce::sim::SystemBroadcast& b) { seen.push_back(b); });
  ce::sim::SetUsbCable(*device, true);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, ce::sim::kMsgUsbCable);
  EXPECT_EQ(seen[0].wParam, 1u);
  EXPECT_TRUE(ce::sim::RecordedBroadcasts(*device).empty());
}

}  // namespace
