// Deployer on a device with the card, the package installer's stand-in, Setup and Tallywise:
// packages made here, the shell's old files, user files, and the restart at the end.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "install/common/install_common.h"
#include "install/common/kept_shell.h"
#include "install/deployer/deployer_dialog.h"
#include "ce/windows.h"
#include "ce/sim/screen.h"
#include "install/tests/install_device.h"
#include "tools/testsupport/screen_ocr.h"

namespace installtest {
namespace {

// Runs Deployer from start to end on a simulated device and judges it by what it leaves behind:
// files, registry flags, message boxes, log lines, the screen and the restart. The fixture fills
// the device with old shell, tuner and user files; WriteCard then adds three packages, their CRC
// lists and the ini, with CardOptions changing single parts. Answers to boxes are queued with
// Expect before the program starts. Tests that loop over cases rebuild the device with TearDown
// and SetUp, so a case does not see the files of the one before.
const std::vector<PackageFile> kShellFiles = {
    {"Warden.exe", "\\ShellDisk\\Shell\\Warden.exe", "warden version 2"},
    {"Startdeck.exe", "\\ShellDisk\\Shell\\Startdeck.exe", std::string(50000, 'S')},
    {"WynShell.exe", "\\ShellDisk\\Shell\\WynShell.exe", "shell entry"},
};
const std::vector<PackageFile> kDtvFiles = {{"Dtvtuner.exe", "\\ShellDisk\\DTV\\Dtvtuner.exe", "tuner 2"}};
const std::vector<PackageFile> kVideoFiles = {{"Kinolet.exe", "\\ShellDisk\\VideoPlayer\\Kinolet.exe", "player 2"}};

// The defaults describe a card that installs and restarts; a test changes just the field it is
// about.
struct CardOptions {
  // Goes into the ini as CabPath and nowhere else. The package itself is still written as
  // shell.cab, so another value makes the ini point away from it.
  std::string shellCab = "shell.cab";
  int nonShell = 0;
  // When false, the ini carries CRC=0 for all three packages instead of their sums.
  bool checkCrc = true;
  std::string corrupt;  // package file whose byte is changed after its CRC was taken
};

class DeployerRun : public InstallDevice {
 protected:
  void SetUp() override {
    InstallDevice::SetUp();
    // These files show later what was cleaned. A full installation removes Old.txt, old.dat and
    // the music database, but must leave ksStatus.bin and the user's song; a refused package must
    // leave the old files too.
    Write(u"\\ShellDisk\\Shell\\Old.txt", "old shell file");
    Write(u"\\ShellDisk\\DTV\\old.dat", "old tuner data");
    Write(u"\\ShellDisk\\VideoPlayer\\ksStatus.bin", "kept");
    Write(u"\\MyFlashDisk\\_Music.db", "database");
    Write(u"\\MyFlashDisk\\Music\\song.mp3", "user music");
  }

  // The card: three packages, their CRC lists and "Deployer.ini" in `folder`.
  void WriteCard(const CardOptions& o, const std::u16string& folder = u"\\SDMMC\\") {
    std::map<std::string, std::string> cabs = {{"shell.cab", MakePackage(kShellFiles)},
                                               {"dtv.cab", MakePackage(kDtvFiles)},
                                               {"video.cab", MakePackage(kVideoFiles)}};
    std::map<std::string, uint16_t> crcs;
    for (auto& [name, bytes] : cabs) {
      // The sum is taken before the byte is changed, so the ini holds the CRC of the whole package
      // and the damaged one no longer matches it. One flipped bit in the middle keeps the length
      // the same. An empty `corrupt` equals no package name and changes nothing.
      crcs[name] = CrcOf(bytes);
      if (name == o.corrupt) bytes[bytes.size() / 2] ^= 0x01;
      Write(folder + Wide(name), bytes);
    }
    // The lists go to the card even when `folder` is another place, because the ini below names
    // them by their full path on the card. The packages are named relative to the ini's own
    // folder.
    Write(u"\\SDMMC\\shell_crc.txt", CrcList(kShellFiles));
    Write(u"\\SDMMC\\dtv_crc.txt", CrcList(kDtvFiles));
    Write(u"\\SDMMC\\video_crc.txt", CrcList(kVideoFiles));
    // The ini takes the sum in decimal: 0x1D0F is written as 7439.
    auto crc = [&](const char* name) { return std::to_string(o.checkCrc ? crcs[name] : 0); };
    Write(folder + u"Deployer.ini", "[Shell]\r\nCabPath=" + o.shellCab + "\r\nNonShell=" + std::to_string(o.nonShell) +
                                        "\r\nCRC=" + crc("shell.cab") +
                                        "\r\nFormatPart01=0\r\nCRCLISTPath=\\SDMMC\\shell_crc.txt\r\n"
                                        "[DTV]\r\nCabPath=dtv.cab\r\nCRC=" +
                                        crc("dtv.cab") +
                                        "\r\nCRCLISTPath=\\SDMMC\\dtv_crc.txt\r\n"
                                        "[VideoPlayer]\r\nCabPath=video.cab\r\nCRC=" +
                                        crc("video.cab") + "\r\nCRCLISTPath=\\SDMMC\\video_crc.txt\r\n");
  }

  // A file that cannot be read compares unequal to its bytes, so it counts as not installed. A
  // false result therefore says that at least one file is absent or different, not that all are.
  bool Installed(const std::vector<PackageFile>& files) {
    for (const PackageFile& f : files) {
      if (Read(Wide(f.devicePath)) != f.bytes) return false;
    }
    return true;
  }
  // Looks for the same control code that RestartControls in install_device.h counts; the two must
  // stay equal, or a restart would be seen by one and missed by the other.
  bool RestartControlCalled() {
    for (const auto& c : ce::sim::GetHardwareState(*device_).calls) {
      if (c.code == 0x01012364) return true;
    }
    return false;
  }
};

TEST_F(DeployerRun, ADeviceWithoutShellInstallsVerifiesAndRestarts) {
  // No Wynshell.exe is written here, so Deployer installs without asking and no answer has to be
  // queued.
  WriteCard({});
  ASSERT_TRUE(RunUntilRestartOrEnd(u"\\SDMMC\\Deployer.exe"));
  EXPECT_TRUE(RestartControlCalled());
  EXPECT_TRUE(Boxes().empty()) << "Tallywise found every file right";
  EXPECT_TRUE(Installed(kShellFiles));
  EXPECT_TRUE(Installed(kDtvFiles));
  EXPECT_TRUE(Installed(kVideoFiles));
  EXPECT_FALSE(Exists(u"\\ShellDisk\\Shell\\Old.txt")) << "the shell folder is cleaned first";
  EXPECT_FALSE(Exists(u"\\ShellDisk\\DTV\\old.dat"));
  EXPECT_FALSE(Exists(u"\\MyFlashDisk\\_Music.db"));
  EXPECT_EQ(Read(u"\\MyFlashDisk\\Music\\song.mp3"), "user music");
  EXPECT_EQ(Read(u"\\ShellDisk\\VideoPlayer\\ksStatus.bin"), "kept");
  EXPECT_TRUE(Exists(u"\\ShellDisk\\Shell\\Dummy.txt"));
  // Run from the card: its own files and the packages stay.
  EXPECT_TRUE(Exists(u"\\SDMMC\\Deployer.ini"));
  EXPECT_TRUE(Exists(u"\\SDMMC\\shell.cab"));
  // Packages are numbered from 0, so 2 is the video package, the last one announced.
  EXPECT_EQ(Flag(install::kNowInstalledCab), 2);
  EXPECT_TRUE(LogHas("Wceload: installed \\ShellDisk\\Shell\\Warden.exe"));
  for (const char* cab : {"shell.cab", "dtv.cab", "video.cab"}) {
    EXPECT_EQ(LogCount(std::string("Deployer: Checking \\SDMMC\\") + cab + " CRC"), 1) << "each package once";
  }
}

// A Tallywise that only records which package it was started for.
struct PackageRecorder {
  // Guards `seen`, which the recording program fills while it runs as a process of the device.
  std::mutex mu;
  // One entry for each start, in order: {0, 1, 2} when all three packages are installed.
  std::vector<int64_t> seen;
};

// What a person sees at both screen sizes: Deployer's status line whole, then, after a shell
// file fails its check, the error box waiting for an OK.
TEST_F(DeployerRun, TheStatusLineIsWholeAndAFailedFileCheckIsShown) {
  for (const ce::SIZE size : {ce::SIZE{480, 272}, ce::SIZE{320, 240}}) {
    SCOPED_TRACE(size.cx);
    // The screen size is read when SetUp builds the device, so it has to change between the two
    // calls.
    TearDown();
    screen_ = size;
    SetUp();
    boxes_->Expect(ce::IDOK, 60000);  // still open when the screen is read
    WriteCard({});
    std::string list = CrcList(kShellFiles);
    // Overwrites the four characters before the path, so this entry's CRC text ends in 0bad. The
    // package's own CRC in the ini stays right: the installation goes through and the fault shows
    // up in the check of the installed files.
    list.replace(list.find(" \\ShellDisk\\Shell\\Startdeck.exe") - 4, 4, "0bad");
    Write(u"\\SDMMC\\shell_crc.txt", list);
    // Exactly the time asked for passes, then the screen is read with the clock held.
    device_->HoldClock();
    // The clock is already held when the program starts, so no device time is lost before the
    // first pass.
    InHost([] {
      ce::PROCESS_INFORMATION pi;
      ASSERT_TRUE(ce::CreateProcess(u"\\SDMMC\\Deployer.exe", nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr,
                                    nullptr, &pi));
      ce::CloseHandle(pi.hProcess);
    });
    // Lets device time run for `ms` and stops it again. The zero sleeps afterwards give up the
    // processor without needing the clock, so that other threads can finish work that is already
    // due, such as drawing, before the picture is taken.
    auto pass = [&](ce::DWORD ms) {
      host_->Run([&] {
        device_->ReleaseClock();
        ce::Sleep(ms);
        device_->HoldClock();
        for (int i = 0; i < 50; ++i) ce::Sleep(0);
      });
    };
    pass(500);  // the title, before the first timer
    const ce::sim::Image first = ce::sim::CaptureScreen(*device_);
    // At 480 pixels wide this reads columns 1 to 478 and rows 1 to 38, which leaves the one-pixel
    // frame of the 40-row status line out of the text.
    const auto title = testsupport::OcrDarkText(first, {1, 1, size.cx - 1, 39});  // inside the status line's frame
    ASSERT_TRUE(title);
    for (const char* word : {"Install", "SKU1", "shell.cab", "dtv.cab"}) {
      EXPECT_NE(title->find(word), std::string::npos) << *title;
    }
    // The status line's frame runs whole down the screen's right edge: no piece of a character
    // drawn at another width lies on it.
    int onTheFrame = 0;
    // The last column is x = 479 or 319. The mask drops the top byte, so a pixel counts when its
    // colour is black, and all 40 rows must count.
    for (int y = 0; y < 40; ++y) onTheFrame += (first.At(size.cx - 1, y) & 0xFFFFFF) == 0 ? 1 : 0;
    EXPECT_EQ(onTheFrame, 40);
    // The two passes let 20500 ms through, well below the 60000 given to Expect, so the box has
    // appeared but has not been answered yet.
    pass(20000);
    // The failed check waits for the person's OK in front of everything. The picture is taken
    // with the clock still held: once let go, the device's time runs on while the host reads.
    const ce::sim::Image last = ce::sim::CaptureScreen(*device_);
    device_->ReleaseClock();
    const auto shown = testsupport::OcrText(last);
    ASSERT_TRUE(shown);
    EXPECT_NE(shown->find("CRC Check error!"), std::string::npos) << *shown;
  }
}

// The boxes Deployer asks or warns with, at both screen sizes: its status line, a long text
// wrapped or in a smaller size, ends above the box centred on the screen and reads whole there.
TEST_F(DeployerRun, TheStatusLineEndsAboveItsBoxes) {
  struct Case {
    ce::SIZE size;
    bool shellRunning;    // "INSTALL NOW?" after the checks
    const char* corrupt;  // a package failing its check
    const char* status;   // the status line's last words
  };
  // The two kinds of box come at different points. The question follows all three package checks,
  // so the status line ends with video.cab; a damaged shell.cab stops at the first check and is
  // itself the last name shown.
  const Case cases[] = {{{480, 272}, true, "", "video.cab CRC checks OK"},
                        {{320, 240}, true, "", "video.cab CRC checks OK"},
                        {{480, 272}, false, "shell.cab", "shell.cab CRC checks FAIL"},
                        {{320, 240}, false, "shell.cab", "shell.cab CRC checks FAIL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.cx << " " << c.status);
    TearDown();
    screen_ = c.size;
    SetUp();
    boxes_->Expect(ce::IDNO, 60000);  // still open when the screen is read
    CardOptions options;
    options.corrupt = c.corrupt;
    WriteCard(options);
    // The presence of this file is what makes Deployer ask before it installs.
    if (c.shellRunning) Write(u"\\ShellDisk\\Shell\\Wynshell.exe", "running shell");
    device_->HoldClock();
    ce::RECT status{}, box{};
    host_->Run([&] {
      ce::PROCESS_INFORMATION pi;
      ASSERT_TRUE(ce::CreateProcess(u"\\SDMMC\\Deployer.exe", nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr,
                                    nullptr, &pi));
      ce::CloseHandle(pi.hProcess);
      // The clock is let go only once the program exists, and 5000 ms are then enough for the
      // checks and the box, while the answer is still far off.
      device_->ReleaseClock();
      ce::Sleep(5000);
      device_->HoldClock();
      for (int i = 0; i < 50; ++i) ce::Sleep(0);
      // Deployer's window holds the status line; the box has the same title and no status line.
      struct Found {
        ce::HWND dialog, box;
      } found{};
      // The callback captures nothing, so `found` reaches it through the LPARAM. It returns TRUE
      // for each window, which keeps the enumeration going until both the dialog and the box have
      // been met.
      ce::EnumWindows(
          [](ce::HWND w, ce::LPARAM l) -> ce::BOOL {
            auto& f = *reinterpret_cast<Found*>(l);
            char16_t title[32] = {};
            ce::GetWindowText(w, title, 32);
            if (title != std::u16string_view(deployer::kCaption) || !ce::IsWindowVisible(w)) return ce::TRUE;
            (ce::GetDlgItem(w, deployer::kIdcStatus) ? f.dialog : f.box) = w;
            return ce::TRUE;
          },
          reinterpret_cast<ce::LPARAM>(&found));
      // A failed assertion leaves this lambda but not the test, and both rectangles then stay
      // zero.
      ASSERT_TRUE(found.dialog && found.box);
      ce::GetWindowRect(ce::GetDlgItem(found.dialog, deployer::kIdcStatus), &status);
      ce::GetWindowRect(found.box, &box);
    });
    const ce::sim::Image shot = ce::sim::CaptureScreen(*device_);
    device_->ReleaseClock();
    // A rectangle's bottom is the first row below it, so equal values mean the two touch without
    // overlapping.
    EXPECT_LE(status.bottom, box.top) << "the status line ends at " << status.bottom << ", the box starts at "
                                      << box.top;
    // The lower edge is kept at 2 or more, so the area starting at row 1 is never empty, even when
    // the status line's rectangle was not filled in.
    const auto read = testsupport::OcrDarkText(shot, {1, 1, c.size.cx - 1, std::max<int>(status.bottom - 1, 2)});
    ASSERT_TRUE(read);
    EXPECT_NE(read->find(c.status), std::string::npos) << *read;
  }
}

TEST_F(DeployerRun, EachPackageIsAnnouncedInTheRegistryBeforeItsInstallation) {
  struct Case {
    uint32_t sku;
    std::vector<int64_t> packages;
    const char* title;
  };
  // The SKU chooses the packages. SKU 1 gets all three; SKU 2 goes without the tuner package, so
  // the flag passes from 0 to 2 and the tuner's file must be absent at the end.
  const Case cases[] = {{1, {0, 1, 2}, "Install SKU1 : \\SDMMC\\shell.cab, \\SDMMC\\dtv.cab"},
                        {2, {0, 2}, "Install SKU2 : \\SDMMC\\shell.cab, \\SDMMC\\video.cab"}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    ce::sim::HardwareIdentity id;
    id.sku = c.sku;
    ce::sim::SetHardwareIdentity(*device_, id);
    auto recorder = std::make_shared<PackageRecorder>();
    // Takes the place of the Tallywise that SetUp installed at this path. It ends at once with 0
    // and checks nothing, so Deployer moves on to the next package. The shared pointer keeps the
    // record alive for the program and the test alike.
    ce::sim::InstallProgram(*device_, u"\\SDMMC\\Tallywise.exe",
                            {"Tallywise.exe", [recorder](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
                               std::lock_guard lock(recorder->mu);
                               // Reading the flag at the moment of the start tells which package
                               // was announced then; after the run only the last number would be
                               // left.
                               recorder->seen.push_back(install::ReadPlatformFlag(install::kNowInstalledCab));
                               return 0;
                             }});
    WriteCard({});
    ASSERT_TRUE(RunUntilRestartOrEnd(u"\\SDMMC\\Deployer.exe"));
    // Read without the lock: the restart has ended the device's processes, so nothing adds to the
    // list any more.
    EXPECT_EQ(recorder->seen, c.packages) << "SKU " << c.sku;
    EXPECT_EQ(Installed(kDtvFiles), c.sku == 1);
    EXPECT_TRUE(LogHas(std::string("Deployer: ") + c.title)) << c.title;
  }
}

// Every package is checked before anything is deleted: one damaged package installs nothing,
// keeps the old files and does not restart.
TEST_F(DeployerRun, APackageWithOneByteChangedIsRefusedBeforeAnythingIsDeleted) {
  struct Case {
    const char* package;
    const char16_t* box;
    int64_t acceptInstall;
  };
  // A damaged shell package leaves 0 in the flag. For the other two the value is not there at all,
  // which Flag reports as -1.
  const Case cases[] = {{"shell.cab", u"Shell CRC check of Cab file FAIL!!", 0},
                        {"dtv.cab", u"DTV CRC check of Cab file FAIL!!", -1},
                        {"video.cab", u"Video Player CRC check of Cab file FAIL!!", -1}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    boxes_->Expect(ce::IDOK);
    CardOptions o;
    o.corrupt = c.package;
    WriteCard(o);
    EXPECT_FALSE(RunUntilRestartOrEnd(u"\\SDMMC\\Deployer.exe")) << c.package;
    EXPECT_FALSE(RestartControlCalled()) << c.package;
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{c.box});
    EXPECT_EQ(Flag(install::kAcceptInstall), c.acceptInstall);
    EXPECT_TRUE(LogHas(std::string("Deployer: \\SDMMC\\") + c.package + " CRC checks FAIL"));
    // With video.cab damaged, the shell and tuner packages have already passed their checks, and
    // still none of their files may be in place. This is what shows that checking and installing
    // are separate rounds.
    EXPECT_FALSE(Installed(kShellFiles)) << c.package;
    EXPECT_FALSE(Installed(kDtvFiles)) << c.package;
    EXPECT_FALSE(Installed(kVideoFiles)) << c.package;
    EXPECT_TRUE(Exists(u"\\ShellDisk\\Shell\\Old.txt")) << c.package;
    EXPECT_TRUE(Exists(u"\\ShellDisk\\DTV\\old.dat")) << c.package;
    EXPECT_EQ(Read(u"\\MyFlashDisk\\_Music.db"), "database") << c.package;
  }
}

TEST_F(DeployerRun, PackagePathsLeavingItsFolderAreRefusedLikeAMissingPackage) {
  struct Case {
    const char* cabPath;
    const char16_t* box;
  };
  // The first four are refused for their text alone. The second and third would lead to the real
  // shell.cab, once by a full path and once through "..", and the fourth closes a quote and adds
  // an argument. "none.cab" is a proper name without a file, so it gets the other message.
  const Case cases[] = {
      {"..\\..\\x.cab", u"No Cab file is assigned. Please, check Deployer.ini"},
      {"\\SDMMC\\shell.cab", u"No Cab file is assigned. Please, check Deployer.ini"},
      {"sub\\..\\shell.cab", u"No Cab file is assigned. Please, check Deployer.ini"},
      {"shell.cab\" /x", u"No Cab file is assigned. Please, check Deployer.ini"},
      {"none.cab", u"Cab file does not exist."},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    boxes_->Expect(ce::IDOK);
    CardOptions o;
    o.shellCab = c.cabPath;
    WriteCard(o);
    EXPECT_FALSE(RunUntilRestartOrEnd(u"\\SDMMC\\Deployer.exe")) << c.cabPath;
    EXPECT_EQ(Boxes(), std::vector<std::u16string>{c.box}) << c.cabPath;
    // The old shell file shows that the refusal came before any cleaning.
    EXPECT_TRUE(Exists(u"\\ShellDisk\\Shell\\Old.txt")) << c.cabPath;
  }
}

TEST_F(DeployerRun, ALinkOnTheCardIsNoPackage) {
  WriteCard({});
  // The copy lies under root_, so TearDown removes it with the rest, but it is not in the card's
  // folder.
  const auto outside = root_ / "outside.cab";
  std::filesystem::copy_file(device_->FileSystemRoot() / "SDMMC" / "shell.cab", outside);
  std::filesystem::remove(device_->FileSystemRoot() / "SDMMC" / "shell.cab");
  // The link leads to an exact copy of the good package, so its bytes and CRC would pass. What is
  // refused is the link itself, with the same message as a missing file.
  std::filesystem::create_symlink(outside, device_->FileSystemRoot() / "SDMMC" / "shell.cab");
  boxes_->Expect(ce::IDOK);
  EXPECT_FALSE(RunUntilRestartOrEnd(u"\\SDMMC\\Deployer.exe"));
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"Cab file does not exist."});
  EXPECT_TRUE(Exists(u"\\ShellDisk\\Shell\\Old.txt"));
}

TEST_F(DeployerRun, NonShellInstallsWithoutCleaningAndSaysSo) {
  boxes_->Expect(ce::IDOK);
  CardOptions o;
  // With NonShell=1 the new files are put beside the old ones: Old.txt and old.dat stay, and the
  // end is announced in a box, which is why an answer is queued above.
  o.nonShell = 1;
  WriteCard(o);
  ASSERT_TRUE(RunUntilRestartOrEnd(u"\\SDMMC\\Deployer.exe"));
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"INSTALL FINISH"});
  EXPECT_TRUE(Installed(kShellFiles));
  EXPECT_TRUE(Exists(u"\\ShellDisk\\Shell\\Old.txt"));
  EXPECT_TRUE(Exists(u"\\ShellDisk\\DTV\\old.dat"));
}

TEST_F(DeployerRun, WithAShellItAsksAndYesDeletesTheShellAndRestarts) {
  WriteCard({});
  Write(u"\\ShellDisk\\Shell\\Wynshell.exe", "running shell");
  // No ends the program without a restart and leaves the shell program where it was.
  boxes_->Expect(ce::IDNO);
  EXPECT_FALSE(RunUntilRestartOrEnd(u"\\SDMMC\\Deployer.exe"));
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"INSTALL NOW?"});
  EXPECT_TRUE(Exists(u"\\ShellDisk\\Shell\\Wynshell.exe"));

  // The same device is used again without a new SetUp. Since No changed nothing that matters here,
  // the second run finds the same card and shell and asks once more.
  boxes_->Expect(ce::IDYES);
  ASSERT_TRUE(RunUntilRestartOrEnd(u"\\SDMMC\\Deployer.exe"));
  EXPECT_FALSE(Exists(u"\\ShellDisk\\Shell\\Wynshell.exe"));
  EXPECT_EQ(Read(install::kKeptShellProgram), "running shell") << "kept for a start without the card";
  EXPECT_TRUE(Exists(u"\\ShellDisk\\Shell\\Old.txt")) << "only the shell program goes";
  EXPECT_TRUE(Exists(u"\\ShellDisk\\Shell\\Dummy.txt"));
  // Yes leaves 1 in the flag, where a damaged shell package leaves 0.
  EXPECT_EQ(Flag(install::kAcceptInstall), 1);
  EXPECT_FALSE(Installed(kShellFiles)) << "the installation waits for the next start";
}

// The error box of a crashed shell program as the system shows it: in front of every window,
// deaf to WM_CLOSE, answered by its keys only (Enter presses its button).
struct ErrorBox {
  // The window procedure adds keys from the program's process while the test reads them from
  // outside, so both take this lock.
  std::mutex mu;
  std::vector<std::pair<ce::WPARAM, int64_t>> keys;  // key and device ms
};

// Keeps the pointer to its ErrorBox in the window's user data. WM_CREATE puts it there from the
// creation parameter; earlier messages find null in `box`, which does no harm because key messages
// alone use it.
ce::LRESULT ErrorBoxProc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM w, ce::LPARAM l) {
  auto* box = reinterpret_cast<ErrorBox*>(ce::GetWindowLong(hwnd, ce::GWL_USERDATA));
  switch (msg) {
    case ce::WM_CREATE:
      ce::SetWindowLong(hwnd, ce::GWL_USERDATA,
                        reinterpret_cast<ce::LONG_PTR>(reinterpret_cast<const ce::CREATESTRUCT*>(l)->lpCreateParams));
      // Every 20 ms the window takes the foreground and the focus back, so keys sent to the
      // focused window land here even after another window came up.
      ce::SetTimer(hwnd, 1, 20, nullptr);
      return 0;
    case ce::WM_TIMER:
      if (ce::GetForegroundWindow() != hwnd) ce::SetForegroundWindow(hwnd);
      ce::SetFocus(hwnd);
      return 0;
    // Passing this on to DefWindowProc would destroy the window, and closing it without keys would
    // then work.
    case ce::WM_CLOSE:  // stays, and in front
      ce::SetForegroundWindow(hwnd);
      ce::SetFocus(hwnd);
      return 0;
    case ce::WM_KEYDOWN: {
      std::lock_guard lock(box->mu);
      box->keys.emplace_back(w, static_cast<int64_t>(ce::GetTickCount()));
      // Escape is recorded but leaves the window open; Enter alone ends it.
      if (w == ce::VK_RETURN) ce::DestroyWindow(hwnd);
      return 0;
    }
    case ce::WM_DESTROY:
      // Ends the message loop below, and with it the program.
      ce::PostQuitMessage(0);
      return 0;
    default:
      return ce::DefWindowProc(hwnd, msg, w, l);
  }
}

TEST_F(DeployerRun, TheOldShellsErrorBoxIsAnsweredWithEscapeAndEnter) {
  WriteCard({});
  Write(u"\\ShellDisk\\Shell\\Wynshell.exe", "running shell");
  auto box = std::make_shared<ErrorBox>();
  ASSERT_TRUE(ce::sim::InstallProgram(*device_, u"\\Windows\\ErrorBox.exe",
                                      {"ErrorBox.exe", [box](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) {
                                         ce::WNDCLASS wc{};
                                         wc.lpfnWndProc = &ErrorBoxProc;
                                         wc.lpszClassName = u"ErrorBox";
                                         ce::RegisterClass(&wc);
                                         // The raw pointer passed as creation parameter stays
                                         // valid because the program's lambda holds its own share
                                         // of the ErrorBox.
                                         const ce::HWND hwnd = ce::CreateWindowEx(
                                             0, u"ErrorBox", u"Fatal Application Error", ce::WS_POPUP | ce::WS_VISIBLE,
                                             100, 80, 280, 120, nullptr, nullptr, nullptr, box.get());
                                         if (!hwnd) return 1;
                                         ce::SetForegroundWindow(hwnd);
                                         ce::MSG m;
                                         while (ce::GetMessage(&m, nullptr, 0, 0) > 0) ce::DispatchMessage(&m);
                                         return 0;
                                       }}));
  InHost([] {
    ce::PROCESS_INFORMATION pi;
    ASSERT_TRUE(ce::CreateProcess(u"\\Windows\\ErrorBox.exe", nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr,
                                  nullptr, &pi));
    ce::CloseHandle(pi.hProcess);
    // Gives the program time to create its window, so the error box is up before Deployer starts.
    ce::Sleep(100);
  });
  // Answers the question about the running shell; the error box is not a message box of the script
  // and has to be dealt with by Deployer's keys.
  boxes_->Expect(ce::IDYES);
  ASSERT_TRUE(RunUntilRestartOrEnd(u"\\SDMMC\\Deployer.exe"));
  std::lock_guard lock(box->mu);
  // Exactly two keys: one more before Enter would be recorded as well, and after Enter the window
  // is gone.
  ASSERT_EQ(box->keys.size(), 2u);
  EXPECT_EQ(box->keys[0].first, static_cast<ce::WPARAM>(ce::VK_ESCAPE));
  EXPECT_EQ(box->keys[1].first, static_cast<ce::WPARAM>(ce::VK_RETURN));
  // The keys must be at least 50 ms of device time apart.
  EXPECT_GE(box->keys[1].second - box->keys[0].second, 50);
  EXPECT_FALSE(Exists(u"\\ShellDisk\\Shell\\Wynshell.exe"));
}

TEST_F(DeployerRun, RunFromTheShellDiskItDeletesItsOwnFilesAfterTheShellPackage) {
  // A second Deployer beside the one SetUp put on the card. The ini and the packages go into the
  // same folder, because Deployer looks for them where it runs.
  ASSERT_TRUE(Deployer_Install(*device_, u"\\ShellDisk\\Deployer.exe"));
  WriteCard({}, u"\\ShellDisk\\");
  // Together with the hook library, this stands for the files that come with Deployer on the shell
  // disk and should vanish with it.
  Write(u"\\ShellDisk\\AUTORUN.INF", std::string(300, '\0'));
  Write(u"\\ShellDisk\\Setup.dll", "hook");
  ASSERT_TRUE(RunUntilRestartOrEnd(u"\\ShellDisk\\Deployer.exe"));
  EXPECT_TRUE(Installed(kShellFiles));
  for (const char16_t* gone : {u"\\ShellDisk\\AUTORUN.INF", u"\\ShellDisk\\Setup.dll", u"\\ShellDisk\\Deployer.ini",
                               u"\\ShellDisk\\shell.cab"}) {
    EXPECT_FALSE(Exists(gone)) << std::string(gone, gone + std::char_traits<char16_t>::length(gone)).size();
  }
  // The shell package is deleted after use, but the video package stays.
  EXPECT_TRUE(Exists(u"\\ShellDisk\\video.cab"));
}

TEST_F(DeployerRun, ThePackageCrcOfTheCardsExampleIsChecked) {
  // "CRC=7439" asks for the CRC-16 0x1D0F: a package made to have it passes, another fails.
  const std::string good = WithCrc(MakePackage(kShellFiles), 0x1D0F);
  // 0x1D0F is 4096 + 3328 + 15 = 7439, the decimal number put into the ini below.
  ASSERT_EQ(CrcOf(good), 0x1D0F);
  for (const bool matching : {true, false}) {
    TearDown();
    SetUp();
    CardOptions o;
    // Makes all three sums 0 at first, so that the text replaced below is sure to be there and the
    // other two packages keep their 0.
    o.checkCrc = false;
    WriteCard(o);
    // The second form swaps the last byte for "?" and keeps the length, so the sum alone has to
    // give it away.
    Write(u"\\SDMMC\\shell.cab", matching ? good : good.substr(0, good.size() - 1) + "?");
    const auto ini = Read(u"\\SDMMC\\Deployer.ini");
    ASSERT_TRUE(ini);
    std::string text = *ini;
    // The first "CRC=0" in the text belongs to [Shell], the first section, so the other sections
    // are not touched.
    text.replace(text.find("CRC=0"), 5, "CRC=7439");
    Write(u"\\SDMMC\\Deployer.ini", text);
    if (!matching) boxes_->Expect(ce::IDOK);
    EXPECT_EQ(RunUntilRestartOrEnd(u"\\SDMMC\\Deployer.exe"), matching) << "a failed check does not restart";
    EXPECT_EQ(Installed(kShellFiles), matching);
  }
}

}  // namespace
}  // namespace installtest
