// Every program's windows carry its icon (resource 128, a picture of the device image) as big
// and small icon once it has started: each program is started on the default image as the
// shell starts it, and its top-level window is asked with WM_GETICON.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app_shell/igniter/igniter.h"
#include "app_shell/lumapilib/lumapi_module.h"
#include "app_shell/lumguilib/lumgui_module.h"
#include "app_shell/popups/callbar/callbar.h"
#include "app_shell/popups/cautionbox/cautionbox.h"
#include "app_shell/popups/lumcursor/lumcursor.h"
#include "app_shell/popups/unplug/unplug.h"
#include "app_shell/startdeck/startdeck.h"
#include "app_shell/tracewatch/tracewatch.h"
#include "app_shell/warden/warden.h"
#include "bluetooth/contacts/contacts.h"
#include "bluetooth/namebook/namebook_module.h"
#include "platform/tests/icon_pixels.h"
#include "ce/gdi.h"
#include "ce/icons.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/sim/device.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/media.h"
#include "ce/sim/message_boxes.h"
#include "ce/sim/sample_media.h"
#include "ce/sim/screen.h"
#include "ce/sim/storage.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "drivers/airwave/airwave_module.h"
#include "install/deployer/deployer.h"
#include "install/tallywise/tallywise.h"
#include "media/kinolet/variant/qm7_player_app.h"
#include "media/pictarn/album/pictarn.h"
#include "media/songstore/songstore_module.h"
#include "media/tunedeck/app/tunedeck_app.h"
#include "tools/devsim/device_image.h"
#include "tvbridge/tvbridge.h"

namespace program_icons_test {

namespace {

constexpr char16_t kShell[] = u"\\ShellDisk\\Shell\\";

std::string Narrow(std::u16string_view s) { return std::string(s.begin(), s.end()); }

class ProgramIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("program_icons_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    ASSERT_EQ(devsim::InstallImage("configured", root_), "");
    ce::sim::DeviceOptions opt;
    opt.root = root_;
    opt.clock = ce::sim::ClockMode::Virtual;
    opt.boot_utc_ms = 1719792000000;
    opt.registry_seed = devsim::InstalledRegistrySeed(root_);
    device_ = std::make_unique<ce::sim::Device>(opt);
    ce::sim::ConfigureScreen(*device_, 480, 272);
    const std::u16string shell = kShell;
    ASSERT_TRUE(LumApi_Install(*device_, shell + u"LumApi.dll"));
    ASSERT_TRUE(Airwave_Install(*device_, shell + u"Airwave.dll"));
    ASSERT_TRUE(LumGuiLib_Install(*device_, shell + u"LumGuiLib.dll"));
    ASSERT_TRUE(Namebook_Install(*device_));
    ASSERT_TRUE(Warden_Install(*device_, shell + u"Warden.exe"));
    ASSERT_TRUE(Igniter_Install(*device_, shell + u"Igniter.exe"));
    ASSERT_TRUE(Startdeck_Install(*device_, shell + u"Startdeck.exe"));
    ASSERT_TRUE(LumCursor_Install(*device_, shell + u"LumCursor.exe"));
    ASSERT_TRUE(Unplug_Install(*device_, shell + u"Unplug.exe"));
    ASSERT_TRUE(Cautionbox_Install(*device_, shell + u"Cautionbox.exe"));
    ASSERT_TRUE(Contacts_Install(*device_));
    ASSERT_TRUE(Callbar_Install(*device_));
    ASSERT_TRUE(Tracewatch_Install(*device_, shell + u"Tracewatch.exe"));
    ASSERT_TRUE(Pictarn_Install(*device_, shell + u"Pictarn.exe"));
    ASSERT_TRUE(Songstore_Install(*device_));
    ASSERT_TRUE(ce::sim::InstallQuartz(*device_));
    ASSERT_TRUE(Tunedeck_Install(*device_, shell + u"Tunedeck.exe"));
    ASSERT_TRUE(kinolet::Kinolet_InstallWithFilters(*device_));
    ASSERT_TRUE(Tvbridge_Install(*device_));
    // A card with songs (the music player's play view opens on a song) that takes the install tools.
    std::string error;
    ASSERT_FALSE(ce::sim::WriteSampleCard(device_->Root() / "stores" / "DSK1" / "Part00", &error).empty()) << error;
    if (ce::sim::StorageCardInserted(*device_)) ce::sim::RemoveStorageCard(*device_);
    ce::sim::InsertStorageCard(*device_);
    ASSERT_TRUE(Tallywise_Install(*device_));
    ASSERT_TRUE(Deployer_Install(*device_));
    boxes_ = std::make_unique<ce::sim::MessageBoxScript>(*device_, [](const ce::sim::MessageBoxRecord&) {});
    host_ = device_->NewProcess(u"host");
    ce::sim::SetProgramPath(*host_, shell + u"Host.exe");
  }

  void TearDown() override {
    boxes_.reset();
    if (host_) host_->Terminate(0);
    host_.reset();
    device_.reset();
    std::filesystem::remove_all(root_);
  }

  // The first top-level window of the process named `file` that answers WM_GETICON.
  ce::HWND WindowWithIcon(std::u16string_view file, ce::HICON* big, ce::HICON* small) {
    for (const ce::sim::WindowInfo& w : ce::sim::ListWindows(*device_)) {
      if (w.depth != 0 || w.process_name != file) continue;
      ce::DWORD_PTR b = 0, s = 0;
      ce::SendMessageTimeout(w.hwnd, ce::WM_GETICON, ce::ICON_BIG, 0, ce::SMTO_NORMAL, 1000, &b);
      ce::SendMessageTimeout(w.hwnd, ce::WM_GETICON, ce::ICON_SMALL, 0, ce::SMTO_NORMAL, 1000, &s);
      if (b != 0) {
        *big = ce::HICON{static_cast<uint32_t>(b)};
        *small = ce::HICON{static_cast<uint32_t>(s)};
        return w.hwnd;
      }
    }
    return {};
  }

  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<ce::sim::Process> host_;
  std::unique_ptr<ce::sim::MessageBoxScript> boxes_;
};

TEST_F(ProgramIcons, EachProgramsWindowCarriesItsIconAfterStart) {
  struct Program {
    const char16_t* path;
    const char16_t* file;   // its process name
    ce::POINT tap{-1, -1};  // a tap once it shows, to reach the window that sets the icon
    bool terminate = true;  // ended after the check
  };
  // Each program is ended after its check, so the next one starts on a quiet device; the boot
  // programs, which start others, come last. The music player sets its icon on the play
  // view, which a tap on the first song opens. The contacts program is left running: ending
  // it by force frees its contacts library's database while the library's watcher thread
  // still runs (the loader detaches libraries of a process being ended).
  const Program programs[] = {
      {u"\\ShellDisk\\Shell\\Tunedeck.exe", u"Tunedeck.exe", {200, 72}},
      {u"\\ShellDisk\\Shell\\Pictarn.exe", u"Pictarn.exe"},
      {u"\\ShellDisk\\VideoPlayer\\Kinolet.exe", u"Kinolet.exe"},
      {u"\\ShellDisk\\Shell\\Contacts.exe", u"Contacts.exe", {-1, -1}, false},
      {u"\\ShellDisk\\Shell\\Cautionbox.exe", u"Cautionbox.exe"},
      {u"\\ShellDisk\\Shell\\Unplug.exe", u"Unplug.exe"},
      {u"\\ShellDisk\\Shell\\Tvbridge.exe", u"Tvbridge.exe"},
      {u"\\SDMMC\\Tallywise.exe", u"Tallywise.exe"},
      {u"\\SDMMC\\Deployer.exe", u"Deployer.exe"},
      {u"\\ShellDisk\\Shell\\Callbar.exe", u"Callbar.exe"},
      {u"\\ShellDisk\\Shell\\Tracewatch.exe", u"Tracewatch.exe"},
      {u"\\ShellDisk\\Shell\\LumCursor.exe", u"LumCursor.exe"},
      {u"\\ShellDisk\\Shell\\Startdeck.exe", u"Startdeck.exe"},
      {u"\\ShellDisk\\Shell\\Igniter.exe", u"Igniter.exe"},
      {u"\\ShellDisk\\Shell\\Warden.exe", u"Warden.exe"},
  };
  host_->Run([&] {
    for (const Program& p : programs) {
      SCOPED_TRACE(Narrow(p.file));
      // Tallywise ends at its box's OK: the box waits for it a while, as for a person's.
      if (p.file == std::u16string_view(u"Tallywise.exe")) boxes_->Expect(ce::IDOK, 2000);
      ce::PROCESS_INFORMATION pi{};
      ASSERT_TRUE(ce::CreateProcess(p.path, nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &pi));
      if (p.tap.x >= 0) {
        ce::Sleep(3000);
        ce::sim::DeviceInput(*device_).Tap(p.tap);
      }
      ce::HICON big, small;
      ce::HWND window;
      for (int i = 0; i < 500 && !(window = WindowWithIcon(p.file, &big, &small)); ++i) ce::Sleep(20);
      if (!window) {
        std::string shown;
        for (const ce::sim::WindowInfo& w : ce::sim::ListWindows(*device_)) {
          if (w.depth == 0)
            shown += Narrow(w.process_name) + " \"" + Narrow(w.title) + "\"" + (w.visible ? " shown" : "") + "; ";
        }
        ADD_FAILURE() << "no window with an icon; windows: " << shown;
      } else {
        EXPECT_EQ(big, small);
        ce::SIZE size{};
        EXPECT_TRUE(ce::GetIconSize(big, &size));
        EXPECT_EQ(size.cx, 32);
        EXPECT_EQ(size.cy, 32);
        // Its picture: drawn over black, something shows, and not a full square.
        const int lit = ce::test::LitIconPixels(big);
        EXPECT_GT(lit, 50);
        EXPECT_LT(lit, 32 * 32);
      }
      if (p.terminate) {
        ce::TerminateProcess(pi.hProcess, 0);
        ce::WaitForSingleObject(pi.hProcess, 5000);
      }
      ce::CloseHandle(pi.hProcess);
      ce::CloseHandle(pi.hThread);
    }
  });
}

}  // namespace

}  // namespace program_icons_test
