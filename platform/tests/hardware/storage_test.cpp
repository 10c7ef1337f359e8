// The storage card, stores and partitions, the memory division, and the system notices.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ce/devices.h"
#include "ce/sim/notifications.h"
#include "ce/sim/storage.h"
#include "ce/storage.h"
#include "platform/tests/hardware/hardware_test_support.h"

namespace {

using ce::test::RunGuest;

bool Exists(const char16_t* path) { return ce::GetFileAttributes(path) != ce::INVALID_FILE_ATTRIBUTES; }

// The ten bytes matter to callers: one test reads them back as text and another counts them as
// used store space. A failed ASSERT in here leaves this helper, not the test that called it.
void Touch(const char16_t* path) {
  ce::HANDLE f = ce::CreateFile(path, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, ce::INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ce::WriteFile(f, "0123456789", 10, &written, nullptr);
  ce::CloseHandle(f);
}

TEST(StorageCard, InsertAndRemoveMoveTheFolderAndSendTheNotice) {
  ce::test::TempDevice device;
  // Without a card in the slot there is no store to open.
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
  // Notices of other kinds may be recorded too, so the card's are picked out before they are
  // counted.
  for (const auto& n : ce::sim::RecordedBroadcasts(*device)) {
    if (n.message == ce::sim::kMsgStorageCard) notices.push_back(n);
  }
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0].message, ce::sim::kMsgStorageCard);
  // Insert, remove, insert: wParam is 0 when the card goes in and 1 when it comes out.
  EXPECT_EQ(notices[0].wParam, 0u);
  EXPECT_EQ(notices[1].wParam, 1u);
  EXPECT_EQ(notices[2].wParam, 0u);
}

TEST(StorageCard, FormatNeedsADismountAndLeavesOneEmptyPartition) {
  ce::test::TempDevice device;
  ce::sim::InsertStorageCard(*device);
  RunGuest(*device, [] {
    Touch(u"\\SDMMC\\old.txt");
    // The store opens under this longer name as well as under plain "DSK1:", which other tests
    // use.
    ce::HANDLE store = ce::OpenStore(u"\\StoreMgr\\DSK1:");
    ASSERT_NE(store, ce::INVALID_HANDLE_VALUE);
    ce::STOREINFO info{};
    EXPECT_FALSE(ce::GetStoreInfo(store, &info));  // size field not set
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    info.cbSize = sizeof info;
    ASSERT_TRUE(ce::GetStoreInfo(store, &info));
    EXPECT_EQ(info.dwMountCount, 1u);
    EXPECT_EQ(info.dwPartitionCount, 1u);
    // The card's partition is still mounted, and formatting is refused while that is so.
    // Dismounting takes the folder out of the file system and clears the way.
    EXPECT_FALSE(ce::FormatStore(store));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_DEVICE_IN_USE);
    ASSERT_TRUE(ce::DismountStore(store));
    EXPECT_FALSE(Exists(u"\\SDMMC"));
    ASSERT_TRUE(ce::FormatStore(store));
    ASSERT_TRUE(ce::GetStoreInfo(store, &info));
    // Formatting the store leaves it with no partition at all, so the largest one that can be made
    // is the whole store.
    EXPECT_EQ(info.dwPartitionCount, 0u);
    EXPECT_EQ(info.snBiggestPartCreatable, info.snNumSectors);
    // One sector more than the store has. The failed call must leave the space free, because the
    // next one takes all of it.
    EXPECT_FALSE(ce::CreatePartition(store, u"Part00", info.snNumSectors + 1));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_DISK_FULL);
    ASSERT_TRUE(ce::CreatePartition(store, u"Part00", info.snBiggestPartCreatable));
    // Creating the partition is enough to make the folder appear, with no separate format or mount
    // call; the old file is gone.
    EXPECT_TRUE(Exists(u"\\SDMMC"));
    EXPECT_FALSE(Exists(u"\\SDMMC\\old.txt"));
    ce::CloseHandle(store);
  });
}

// A card whose write-protect switch is on: read as usual, every change refused with
// ERROR_WRITE_PROTECT, nothing on it lost; the switch is read when the card goes in.
TEST(StorageCard, ALockedCardIsReadButRefusesEveryChange) {
  // The folder and files the later attempts need are made first, while the card still accepts
  // changes.
  ce::test::TempDevice device;
  ce::sim::InsertStorageCard(*device);
  RunGuest(*device, [] {
    Touch(u"\\SDMMC\\song.mp3");
    ASSERT_TRUE(ce::CreateDirectory(u"\\SDMMC\\Music", nullptr));
    ASSERT_TRUE(ce::CreateDirectory(u"\\Temp", nullptr));
    Touch(u"\\Temp\\new.txt");
  });
  ce::sim::SetStorageCardLock(*device, true);
  RunGuest(*device, [] { Touch(u"\\SDMMC\\before.txt"); });  // the slot covers the switch: no effect yet
  ce::sim::RemoveStorageCard(*device);
  // Taking the card out and putting it in again is what makes the new switch position count.
  ce::sim::InsertStorageCard(*device);

  RunGuest(*device, [] {
    ce::HANDLE song = ce::CreateFile(u"\\SDMMC\\song.mp3", ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr,
                                     ce::OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(song, ce::INVALID_HANDLE_VALUE);
    char bytes[16] = {};
    DWORD read = 0;
    EXPECT_TRUE(ce::ReadFile(song, bytes, sizeof bytes, &read, nullptr));
    EXPECT_EQ(std::string(bytes, read), "0123456789");
    ce::CloseHandle(song);
    // Copying from the card only reads it, so this has to work; the "move off" attempt below would
    // also delete the source and has to fail.
    EXPECT_TRUE(ce::CopyFile(u"\\SDMMC\\song.mp3", u"\\Temp\\song.mp3", FALSE));  // off the card

    // Tells whether the open worked. On failure it returns without another call in between, so the
    // last error is still the one CreateFile left.
    auto create = [](const char16_t* path, DWORD access, DWORD disposition) {
      ce::HANDLE f = ce::CreateFile(path, access, 0, nullptr, disposition, 0, nullptr);
      if (f == ce::INVALID_HANDLE_VALUE) return FALSE;
      ce::CloseHandle(f);
      return TRUE;
    };
    // Each way to change the card is tried by itself. "replace" asks for read access alone, yet
    // CREATE_ALWAYS would empty the file. Its changed letter case and the forward slashes of "new
    // folder" check that other spellings of the path do not get round the lock.
    struct Change {
      const char* what;
      std::function<BOOL()> run;
    } changes[] = {
        {"new file", [&] { return create(u"\\SDMMC\\new.txt", ce::GENERIC_WRITE, ce::CREATE_NEW); }},
        {"open to write", [&] { return create(u"\\SDMMC\\song.mp3", ce::GENERIC_WRITE, ce::OPEN_EXISTING); }},
        {"truncate", [&] { return create(u"\\SDMMC\\song.mp3", ce::GENERIC_WRITE, ce::TRUNCATE_EXISTING); }},
        {"replace", [&] { return create(u"\\sdmmc\\SONG.MP3", ce::GENERIC_READ, ce::CREATE_ALWAYS); }},
        {"delete", [] { return ce::DeleteFile(u"\\SDMMC\\song.mp3"); }},
        {"copy onto", [] { return ce::CopyFile(u"\\Temp\\new.txt", u"\\SDMMC\\new.txt", FALSE); }},
        {"move off", [] { return ce::MoveFile(u"\\SDMMC\\song.mp3", u"\\Temp\\moved.mp3"); }},
        {"move onto", [] { return ce::MoveFile(u"\\Temp\\new.txt", u"\\SDMMC\\new.txt"); }},
        {"rename", [] { return ce::MoveFile(u"\\SDMMC\\song.mp3", u"\\SDMMC\\tune.mp3"); }},
        {"new folder", [] { return ce::CreateDirectory(u"/SDMMC/Video", nullptr); }},
        {"remove folder", [] { return ce::RemoveDirectory(u"\\SDMMC\\Music"); }},
        {"attributes", [] { return ce::SetFileAttributes(u"\\SDMMC\\song.mp3", ce::FILE_ATTRIBUTE_HIDDEN); }},
    };
    for (const Change& c : changes) {
      SCOPED_TRACE(c.what);
      // Cleared before each attempt, since every row expects the same code and one left by the row
      // before would hide a call that sets none.
      ce::SetLastError(0);
      EXPECT_FALSE(c.run());
      EXPECT_EQ(ce::GetLastError(), ce::ERROR_WRITE_PROTECT);
    }
    // A refused change must not be half done. The song is still there after the delete and the
    // moves, and \Temp\new.txt is still there although moving it onto the card was tried.
    EXPECT_TRUE(Exists(u"\\SDMMC\\song.mp3"));
    EXPECT_TRUE(Exists(u"\\SDMMC\\Music"));
    EXPECT_FALSE(Exists(u"\\SDMMC\\new.txt"));
    EXPECT_TRUE(Exists(u"\\Temp\\new.txt"));
    Touch(u"\\Temp\\other.txt");  // the rest of the device is not locked

    ce::HANDLE store = ce::OpenStore(u"DSK1:");
    ASSERT_NE(store, ce::INVALID_HANDLE_VALUE);
    ce::STOREINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(ce::GetStoreInfo(store, &info));
    // Compared for equality, so the store may report no attribute beside read-only.
    EXPECT_EQ(info.dwAttributes, ce::STORE_ATTRIBUTE_READONLY);
    // Dismounting changes nothing on the card and is allowed. It also removes the in-use reason
    // for refusing the format, so the error that follows can come from the lock alone.
    ASSERT_TRUE(ce::DismountStore(store));
    EXPECT_FALSE(ce::FormatStore(store));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_WRITE_PROTECT);
    EXPECT_FALSE(ce::CreatePartition(store, u"Part01", 1024));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_WRITE_PROTECT);
    // The partition can be opened while it is dismounted; formatting it is then refused for the
    // lock, as formatting the store was.
    ce::HANDLE part = ce::OpenPartition(store, u"Part00");
    ASSERT_NE(part, ce::INVALID_HANDLE_VALUE);
    EXPECT_FALSE(ce::FormatPartition(part));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_WRITE_PROTECT);
    // Mounting works on a locked card, and the files are back untouched.
    EXPECT_TRUE(ce::MountPartition(part));
    EXPECT_TRUE(Exists(u"\\SDMMC\\song.mp3"));
    EXPECT_FALSE(ce::DeleteFile(u"\\SDMMC\\song.mp3"));  // still locked once mounted again
    ce::CloseHandle(part);
    ce::CloseHandle(store);
  });

  // Switching the lock off follows the same rule as switching it on: it takes a removal and an
  // insertion before changes are accepted.
  ce::sim::SetStorageCardLock(*device, false);
  ce::sim::RemoveStorageCard(*device);
  ce::sim::InsertStorageCard(*device);
  RunGuest(*device, [] {
    EXPECT_TRUE(ce::DeleteFile(u"\\SDMMC\\song.mp3"));
    Touch(u"\\SDMMC\\after.txt");
    ce::HANDLE store = ce::OpenStore(u"DSK1:");
    ce::STOREINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(ce::GetStoreInfo(store, &info));
    EXPECT_EQ(info.dwAttributes, 0u);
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
    // As with the card, a mounted partition cannot be formatted, and the dismount hides the folder
    // until the partition is mounted again.
    EXPECT_FALSE(ce::FormatPartition(part));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_DEVICE_IN_USE);
    ASSERT_TRUE(ce::DismountPartition(part));
    EXPECT_FALSE(Exists(u"\\MyFlashDisk"));
    ASSERT_TRUE(ce::FormatPartitionEx(part, 0, FALSE));
    // Unlike CreatePartition on the card, this test mounts the partition itself after the format,
    // before it looks for the emptied folder.
    ASSERT_TRUE(ce::MountPartition(part));
    EXPECT_TRUE(Exists(u"\\MyFlashDisk"));
    EXPECT_FALSE(Exists(u"\\MyFlashDisk\\photo.jpg"));
    ce::PARTINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(ce::GetPartitionInfo(part, &info));
    EXPECT_EQ(std::u16string(info.szVolumeName), u"\\MyFlashDisk");
    // A partition name the store does not have gives the invalid handle.
    EXPECT_EQ(ce::OpenPartition(store, u"Part07"), ce::INVALID_HANDLE_VALUE);
    ce::CloseHandle(part);
    ce::CloseHandle(store);
  });
}

TEST(MemoryDivision, StoreAndProgramPagesMoveWithinLimits) {
  ce::test::TempDevice device;
  // Going by the checks below: 4096-byte pages, 3100 for the store and 3048 for programs, of which
  // 2048 are in use. That leaves programs 1000 free pages.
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
    // File use is counted in bytes, not whole pages: the ten bytes of \ram.dat lower the free size
    // by exactly 10.
    EXPECT_EQ(si.dwFreeSize, 3100u * 4096 - 10);
    ce::MEMORYSTATUS ms{};
    ce::GlobalMemoryStatus(&ms);
    EXPECT_EQ(ms.dwAvailPhys, 1000u * 4096);
    // The store gives 512 pages to programs.
    EXPECT_EQ(ce::SetSystemMemoryDivision(store - 512), ce::SYSMEM_CHANGED);
    // Read again, since the variables still hold the old division. The store went from 3100 to
    // 2588 pages and the programs from 3048 to 3560; the total stays 6148.
    ASSERT_TRUE(ce::GetSystemMemoryDivision(&store, &ram, &page));
    EXPECT_EQ(store, 2588u);
    EXPECT_EQ(ram, 3560u);
    // Programs cannot give away memory they use, the store no room its files take.
    EXPECT_EQ(ce::SetSystemMemoryDivision(store + ram - 2000), ce::SYSMEM_FAILED);
    // The request before this one asks for 6148 - 2000 = 4148 store pages and would leave programs
    // 2000, fewer than the 2048 they use. A store of 0 pages has no room for the ten-byte file.
    EXPECT_EQ(ce::SetSystemMemoryDivision(0), ce::SYSMEM_FAILED);
  });
  EXPECT_EQ(ce::sim::ObjectStoreBytesUsed(*device), 10u);
}

TEST(Notices, SinkReplacesTheRecorder) {
  ce::test::TempDevice device;
  std::vector<ce::sim::SystemBroadcast> seen;
  // The sink has run by the time SetUsbCable returns, so `seen` can be checked on the next line
  // without waiting.
  ce::sim::SetBroadcastSink(*device, [&](const ce::sim::SystemBroadcast& b) { seen.push_back(b); });
  ce::sim::SetUsbCable(*device, true);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].message, ce::sim::kMsgUsbCable);
  EXPECT_EQ(seen[0].wParam, 1u);
  // A notice handed to the sink is not recorded as well, so a test has to look in one place or the
  // other.
  EXPECT_TRUE(ce::sim::RecordedBroadcasts(*device).empty());
}

}  // namespace
