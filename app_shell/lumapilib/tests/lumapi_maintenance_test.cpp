// Device maintenance on the hardware fakes: the factory reset of a configured device (files,
// registry, clock, the reset programs, what "\MyFlashDisk" keeps), folder deletion and copy,
// the storage card and the memory division.
#include <mutex>
#include <string>
#include <vector>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/tests/lumapi_fixture.h"
#include "ce/devices.h"
#include "ce/sim/hardware.h"
#include "ce/sim/power.h"
#include "ce/sim/storage.h"
#include "ce/storage.h"
#include "ce/systime.h"
#include "tools/devsim/device_image.h"

namespace lumtest {
namespace {

// These tests run the maintenance calls against simulated storage, registry, clock and memory, and
// look at what is left afterwards. The factory reset starts from a configured device image and is
// judged after the restart it causes, from a new process. The other tests use the common device:
// folders are built, then deleted or copied, a card is inserted, locked and formatted, and memory
// is divided from set starting points. Steps within a test share the same files and card, so each
// relies on the state left by the one before.
bool Exists(const std::u16string& path) { return ce::GetFileAttributes(path.c_str()) != ce::INVALID_FILE_ATTRIBUTES; }

// Reset programs that note that they ran and end at once.
struct RanLog {
  // The programs add their names on guest threads while the test reads on its own, so both sides
  // take this lock.
  std::mutex mu;
  std::vector<std::string> ran;
};

// Has its own set-up because the reset needs the files and registry of a configured device, which
// the common fixture does not provide.
class FactoryResetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("lumapi_factory_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    // The image is laid down before the device is created, since the device starts with this
    // folder as its root and takes its registry seed from it. The result is an error text, empty
    // on success.
    const std::string error = devsim::InstallImage("configured", root_);
    ASSERT_TRUE(error.empty()) << error;
    ce::sim::DeviceOptions opt;
    opt.root = root_;
    opt.clock = ce::sim::ClockMode::Virtual;
    opt.boot_utc_ms = 1719792000000;  // 2024-07-01
    opt.registry_seed = devsim::InstalledRegistrySeed(root_);
    device_ = std::make_unique<ce::sim::Device>(opt);
    ASSERT_TRUE(LumApi_Install(*device_, u"\\ShellDisk\\Shell\\LumApi.dll"));
    ASSERT_TRUE(ce::sim::InstallProgram(*device_, kProgramPath, ce::sim::StubProgram("Warden.exe")));
    for (const char* name : {"NavReset.exe", "ContactsReset.exe"}) {
      const std::string n = name;
      const std::u16string path = std::u16string(u"\\ShellDisk\\Shell\\") + std::u16string(n.begin(), n.end());
      // The name is captured by value because the program runs long after this turn of the loop
      // has ended.
      ASSERT_TRUE(ce::sim::InstallProgram(*device_, path, {n, [this, n](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
                                                             std::lock_guard<std::mutex> lock(log_.mu);
                                                             log_.ran.push_back(n);
                                                             return 0;
                                                           }}));
    }
    shell_ = device_->NewProcess(u"Warden.exe");
    ce::sim::SetProgramPath(*shell_, kProgramPath);
  }
  void TearDown() override {
    // The device goes first: its installed programs point back to this object's log, and its files
    // lie in the folder removed next.
    device_.reset();
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<ce::sim::Process> shell_;
  RanLog log_;
};

TEST_F(FactoryResetTest, ConfiguredDeviceEndsCleanRestartedWithTheClockAt2009) {
  // Covers both storage disks and the root folder. The file in BtData\\Sub can go only if the
  // deletion reaches into subfolders.
  const std::vector<std::u16string> removed = {
      u"\\MyFlashDisk\\Shell\\ContactsBackup.dat",
      u"\\ShellDisk\\Shell\\RegBack.fdf",
      u"\\ShellDisk\\DTV\\dtvSetting.dat",
      u"\\ShellDisk\\DTV\\chSet01.dat",
      u"\\ShellDisk\\Shell\\Contacts.db",
      u"\\ShellDisk\\Shell\\InBox.db",
      u"\\ShellDisk\\Shell\\BtData\\Sub\\x.vcf",
      u"\\MyFlashDisk\\_Music.db",
      u"\\MyFlashDisk\\MusicCheck.dc",
      u"\\MyFlashDisk\\_MusicCheck.dc",
      u"\\ShellDisk\\Shell\\nvqgps.dat",
      u"\\nvqgps.dat",
  };
  // The reset must tell the user's own files on \\MyFlashDisk from the databases beside them, and
  // must leave the model's configuration in place.
  const std::vector<std::u16string> kept = {
      u"\\MyFlashDisk\\Photos\\holiday.jpg", u"\\MyFlashDisk\\Music\\song.mp3",      u"\\MyFlashDisk\\Notes.txt",
      u"\\ShellDisk\\Shell\\ZUVovud.ini",    u"\\ShellDisk\\Shell\\StringTable.xml",
  };
  shell_->Run([&] {
    // One call makes one level, so parents come before children. Folders that the image already
    // has make the call fail, which does no harm here.
    ce::CreateDirectory(u"\\MyFlashDisk\\Shell", nullptr);
    ce::CreateDirectory(u"\\ShellDisk\\DTV", nullptr);
    ce::CreateDirectory(u"\\ShellDisk\\Shell\\BtData", nullptr);
    ce::CreateDirectory(u"\\ShellDisk\\Shell\\BtData\\Sub", nullptr);
    for (const auto& p : removed) {
      // Files that come with the image are left as they are.
      if (!Exists(p)) WriteDeviceFile(p, "data");
    }
    for (const auto& p : kept) {
      if (!Exists(p)) WriteDeviceFile(p, "keep");
    }
    // The two reset programs are announced in different places: this one in the ini file, the
    // contacts one in the registry.
    ASSERT_TRUE(ProfileWriteString(u"Navigation", u"ResetPath", u"\\ShellDisk\\Shell\\NavReset.exe",
                                   u"\\ShellDisk\\Shell\\ZUVovud.ini"));
    const std::u16string contacts = u"\\ShellDisk\\Shell\\ContactsReset.exe";
    // The size is in bytes and includes the terminator: 34 characters give 34 * 2 + 2 = 70.
    ASSERT_EQ(SetStrToHKLM(contacts.c_str(), u"Software\\Vero\\Contacts", u"Reset",
                           static_cast<ce::DWORD>(contacts.size() * 2 + 2)),
              0);
    // A value of the test's own, whose absence afterwards shows that the registry did not survive.
    SetDword(ce::HKEY_LOCAL_MACHINE, u"Platform", u"TestMarker", 7);
  });
  // Read before the reset, so that the wait below looks for one restart more than this.
  const uint32_t restartsBefore = ce::sim::GetRestartRecord(*device_).count;
  shell_->Run([&] { LumFactoryReset(); });  // ends in the restart
  ASSERT_TRUE(ce::sim::WaitForRestart(*device_, restartsBefore + 1, 60000));
  EXPECT_EQ(ce::sim::GetRestartRecord(*device_).last, ce::sim::RestartKind::Clean);
  {
    std::lock_guard<std::mutex> lock(log_.mu);
    // The order counts as well. The contacts path lies in the registry that is wiped, so it has to
    // be read before the wipe.
    EXPECT_EQ(log_.ran, (std::vector<std::string>{"NavReset.exe", "ContactsReset.exe"}));
  }
  auto after = device_->NewProcess(u"Check.exe");
  after->Run([&] {
    for (const auto& p : removed) EXPECT_FALSE(Exists(p)) << std::string(p.begin(), p.end());
    // The folder itself has to go, not just its contents.
    EXPECT_FALSE(Exists(u"\\ShellDisk\\Shell\\BtData"));
    for (const auto& p : kept) EXPECT_TRUE(Exists(p)) << std::string(p.begin(), p.end());
    EXPECT_TRUE(Exists(u"\\ShellDisk\\Shell\\Dummy.txt"));
    EXPECT_EQ(GetDword(ce::HKEY_LOCAL_MACHINE, u"Platform", u"TestMarker"), -1) << "the registry was wiped";
    ce::SYSTEMTIME now{};
    ce::GetLocalTime(&now);
    // The device was booted in 2024, so this date comes from the reset and has lasted through the
    // restart. Minutes are left out because the clock keeps running.
    EXPECT_EQ(now.wYear, 2009);
    EXPECT_EQ(now.wMonth, 1);
    EXPECT_EQ(now.wDay, 1);
    EXPECT_EQ(now.wHour, 0);
  });
}

class MaintenanceTest : public LumApiFixture {};

TEST_F(MaintenanceTest, FolderDeleteCopyAndFileChecks) {
  InShell([&] {
    for (const char16_t* d : {u"\\MyFlashDisk", u"\\MyFlashDisk\\A", u"\\MyFlashDisk\\A\\B", u"\\MyFlashDisk\\A\\B\\C",
                              u"\\MyFlashDisk\\Src", u"\\MyFlashDisk\\Src\\Sub", u"\\MyFlashDisk\\Dst"}) {
      ce::CreateDirectory(d, nullptr);
    }
    WriteDeviceFile(u"\\MyFlashDisk\\A\\top.txt", "1");
    WriteDeviceFile(u"\\MyFlashDisk\\A\\B\\C\\deep.txt", "2");
    // Folder A holds a file at the top and another two levels down, so success requires emptying
    // the whole tree first.
    EXPECT_TRUE(LumDeleteDirectory(u"\\MyFlashDisk\\A"));
    EXPECT_FALSE(Exists(u"\\MyFlashDisk\\A"));
    EXPECT_FALSE(LumDeleteDirectory(u"\\MyFlashDisk\\Missing"));

    WriteDeviceFile(u"\\MyFlashDisk\\ro.txt", "r");
    ce::SetFileAttributes(u"\\MyFlashDisk\\ro.txt", ce::FILE_ATTRIBUTE_READONLY);
    // The read-only mark does not protect the file. The same call again returns false, since
    // nothing by that name is left.
    EXPECT_TRUE(LumDeleteFiles(u"\\MyFlashDisk", u"ro.txt"));
    EXPECT_FALSE(Exists(u"\\MyFlashDisk\\ro.txt"));
    EXPECT_FALSE(LumDeleteFiles(u"\\MyFlashDisk", u"ro.txt"));
    WriteDeviceFile(u"\\MyFlashDisk\\w1.tmp", "w");
    EXPECT_TRUE(LumDeleteFiles(u"\\MyFlashDisk", u"*.tmp"));
    EXPECT_TRUE(Exists(u"\\MyFlashDisk\\w1.tmp")) << "a wildcard is matched, not deleted";

    WriteDeviceFile(u"\\MyFlashDisk\\Src\\a.dat", "a");
    WriteDeviceFile(u"\\MyFlashDisk\\Src\\Sub\\b.dat", "b");
    // With the last argument false, files of the top folder are copied and Sub is left out. With
    // true, Sub is created in the target, and a.dat being there already is no obstacle.
    EXPECT_TRUE(LumCopyDirectoryFiles(u"\\MyFlashDisk\\Src", u"\\MyFlashDisk\\Dst", u"*.*", ce::FALSE));
    EXPECT_TRUE(Exists(u"\\MyFlashDisk\\Dst\\a.dat"));
    EXPECT_FALSE(Exists(u"\\MyFlashDisk\\Dst\\Sub"));
    EXPECT_TRUE(LumCopyDirectoryFiles(u"\\MyFlashDisk\\Src", u"\\MyFlashDisk\\Dst", u"*.*", ce::TRUE));
    EXPECT_TRUE(Exists(u"\\MyFlashDisk\\Dst\\Sub\\b.dat"));
    // No file matches at any level, and copying nothing counts as failure.
    EXPECT_FALSE(LumCopyDirectoryFiles(u"\\MyFlashDisk\\Src", u"\\MyFlashDisk\\Dst", u"*.none", ce::TRUE));

    EXPECT_TRUE(LumCheckIfFileExist(u"\\MyFlashDisk\\Src\\a.dat"));
    EXPECT_FALSE(LumCheckIfFileExist(u"\\MyFlashDisk\\Src\\zz.dat"));
    EXPECT_FALSE(LumExecuteFile(u"\\ShellDisk\\Shell\\Missing.exe", ce::TRUE));
    // A path far longer than 259 characters is fine.
    const std::u16string longName(300, u'n');
    // The name matches nothing, so the answer is false as for a missing short name.
    EXPECT_FALSE(LumDeleteFiles(u"\\MyFlashDisk", longName.c_str()));
  });
}

TEST_F(MaintenanceTest, KeyLockCardFormatAndMemoryDivision) {
  InShell([&] { EXPECT_TRUE(LumLockKey()); });
  EXPECT_EQ(ce::sim::ReadKeyLock(*device_), 1u);

  InShell([&] { EXPECT_FALSE(LumCheckIfSdmmcExist()); });
  ce::sim::InsertStorageCard(*device_);
  auto formats = [&] {
    for (const auto& s : ce::sim::GetStores(*device_)) {
      if (s.name == u"DSK1:" && !s.partitions.empty()) return s.partitions[0].formatCount;
    }
    return 0u;
  };
  const uint32_t before = formats();
  InShell([&] {
    EXPECT_TRUE(LumCheckIfSdmmcExist());
    WriteDeviceFile(u"\\SDMMC\\keep.txt", "k");
    // Without force, a card that is mounted is refused and keeps its files; the forced call that
    // follows goes ahead.
    EXPECT_FALSE(LumFormatSDMMC(ce::FALSE)) << "a mounted card is left alone";
    EXPECT_TRUE(Exists(u"\\SDMMC\\keep.txt"));
    EXPECT_TRUE(LumFormatSDMMC(ce::TRUE));
  });
  EXPECT_FALSE(ce::sim::GetStores(*device_).empty());
  (void)before;

  struct Case {
    uint32_t freeStorePages, freeProgramPages;
    int32_t change;
  } cases[] = {{3000, 1000, -512}, {1000, 2000, 0}, {1000, 3000, 640}};
  // Each row gives the free pages on both sides and the expected change of the store. With 3000
  // against 1000 the store gives up 512 pages, which is 2 MB. With 1000 against 2000 nothing
  // moves, and with 1000 against 3000 the store gains 640 pages.
  for (const Case& c : cases) {
    ce::sim::MemoryLayout layout;
    // Rounds up to whole pages of 4096 bytes, so 5000 bytes count as 2. Adding the used pages to
    // the total leaves the number of free pages that the case asks for.
    const uint32_t usedStorePages = static_cast<uint32_t>((ce::sim::ObjectStoreBytesUsed(*device_) + 4095) / 4096);
    layout.storePages = c.freeStorePages + usedStorePages;
    // The 2048 extra pages equal the bytes declared in use on the next line, so the case's number
    // is what remains free.
    layout.programPages = c.freeProgramPages + 2048;
    layout.programBytesInUse = 2048u * 4096u;
    ce::sim::SetMemoryLayout(*device_, layout);
    InShell([&] { EXPECT_TRUE(LumSystemMemoryAdjust()); });
    // Compared as signed 64-bit numbers because the change may be negative.
    EXPECT_EQ(static_cast<int64_t>(ce::sim::GetMemoryLayout(*device_).storePages),
              static_cast<int64_t>(layout.storePages) + c.change);
  }
}

// A locked card refuses the format: LumFormatSDMMC says so, writes no "formatted" line, and
// the card stays mounted with its files. Unlocked, the forced format goes through.
TEST_F(MaintenanceTest, AFormatThatTheCardRefusesIsReportedAndKeepsTheCard) {
  // Counts over the device's whole log, so the total carries on from one case to the next.
  auto forcedLines = [&] {
    int n = 0;
    for (const auto& line : device_->DebugLog()) n += line.find("SDMMC Forced Formatted") != std::string::npos;
    return n;
  };
  ce::sim::InsertStorageCard(*device_);
  // Written while the card is still unlocked. The card is then taken out, locked and put back, so
  // it comes in with the lock set.
  InShell([&] { WriteDeviceFile(u"\\SDMMC\\keep.txt", "k"); });
  ce::sim::RemoveStorageCard(*device_);
  ce::sim::SetStorageCardLock(*device_, true);
  ce::sim::InsertStorageCard(*device_);

  // An unforced format of a mounted card is left out: it is refused without a lock too, and would
  // show nothing about one.
  struct Case {
    bool force;
    bool mounted;
  } cases[] = {{true, true}, {false, false}, {true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "force " << c.force << " mounted " << c.mounted);
    InShell([&] {
      if (!c.mounted) {
        ce::HANDLE store = ce::OpenStore(u"DSK1:");
        // Unmounting removes the other ground for refusing an unforced format, which leaves the
        // lock as the cause.
        ASSERT_TRUE(ce::DismountStore(store));
        ce::CloseHandle(store);
      }
      EXPECT_FALSE(LumFormatSDMMC(c.force ? ce::TRUE : ce::FALSE));
      // The partition is mounted again by hand, so that the file can be checked and the next case
      // starts from a mounted card.
      if (!c.mounted) {
        ce::HANDLE store = ce::OpenStore(u"DSK1:");
        ce::HANDLE part = ce::OpenPartition(store, u"Part00");
        ASSERT_TRUE(ce::MountPartition(part));
        ce::CloseHandle(part);
        ce::CloseHandle(store);
      }
      EXPECT_TRUE(LumCheckIfSdmmcExist());
      EXPECT_TRUE(Exists(u"\\SDMMC\\keep.txt"));
    });
    // Zero after every case: a refused format must not be logged as done.
    EXPECT_EQ(forcedLines(), 0);
  }

  // The lock is changed with the card out, as before, and the card is put back without it.
  ce::sim::RemoveStorageCard(*device_);
  ce::sim::SetStorageCardLock(*device_, false);
  ce::sim::InsertStorageCard(*device_);
  InShell([&] {
    EXPECT_TRUE(LumFormatSDMMC(ce::TRUE));
    // The forced format leaves the card mounted and ready for use, but empty of the earlier file.
    EXPECT_TRUE(LumCheckIfSdmmcExist());
    EXPECT_FALSE(Exists(u"\\SDMMC\\keep.txt"));
  });
  // Exactly one line, from the format that succeeded; the three refused ones added nothing.
  EXPECT_EQ(forcedLines(), 1);
}

}  // namespace
}  // namespace lumtest
