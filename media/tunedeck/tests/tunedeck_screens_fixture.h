// Tunedeck's screens on a device with a generated card, at a screen size and device variant
// given as the test's parameter: the fixture of the screen tests, with the pictures the
// program draws read back from their files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_shell/lumapilib/lumapi_module.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/registry.h"
#include "ce/sim/device.h"
#include "ce/sim/media.h"
#include "ce/sim/sample_media.h"
#include "ce/sim/screen.h"
#include "ce/sim/storage.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "media/songstore/songstore_module.h"
#include "media/tunedeck/app/tunedeck_app.h"
#include "media/tunedeck/browser/music_main_dlg.h"
#include "platform/tests/test_device.h"

namespace tunedeck::test {

namespace fs = std::filesystem;

// A 24-bit bottom-up BMP as written by the artwork generator, as 0x00RRGGBB words top row first.
struct Bmp {
  int width = 0, height = 0;
  // Pixel (x, y) is at y * width + x, the index PictureDifferences uses.
  std::vector<uint32_t> rgb;
};
// Gives nullopt for a missing file too: it reads as zero bytes and fails the size test, which also
// makes the fixed header offsets below readable.
inline std::optional<Bmp> ReadBmp24(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return std::nullopt;
  const auto le = [&](size_t at) {
    return static_cast<uint32_t>(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | f[at + 3] << 24);
  };
  Bmp b;
  b.width = static_cast<int>(le(18));
  b.height = static_cast<int>(le(22));
  // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16, a width
  // of 4 takes exactly 12.
  const size_t stride = (static_cast<size_t>(b.width) * 3 + 3) & ~size_t{3};
  // The pixel data starts at the offset held at byte 10. Checking its whole extent here is what
  // lets the loops index f without further tests.
  if (f[28] != 24 || f.size() < le(10) + stride * static_cast<size_t>(b.height)) return std::nullopt;
  for (int y = 0; y < b.height; ++y) {
    // The last stored row is the top one, so y = 0 reads row height - 1.
    const size_t row = le(10) + stride * static_cast<size_t>(b.height - 1 - y);
    for (int x = 0; x < b.width; ++x) {
      const size_t p = row + static_cast<size_t>(x) * 3;
      // The file stores blue, green, red: the bytes 03 02 01 become 0x010203.
      b.rgb.push_back(static_cast<uint32_t>(f[p + 2] << 16 | f[p + 1] << 8 | f[p]));
    }
  }
  return b;
}

// The constructor applies only the size; deviceVariant has no effect until a test body acts on it.
struct ScreenCase {
  int width, height;
  bool deviceVariant;
};

// Device time stands still except inside Step, so anything that sleeps or waits for the player
// belongs in a Step body. TearDown still needs the held clock and host_, and the destructor lets
// the clock go only after it.
class TunedeckScreensTest : public ::testing::TestWithParam<ScreenCase> {
 protected:
  TunedeckScreensTest() : device_(ce::test::Options(dir_)) {
    EXPECT_TRUE(ce::sim::ConfigureScreen(device_, GetParam().width, GetParam().height));
    EXPECT_TRUE(LumApi_Install(device_, u"\\ShellDisk\\Shell\\LumApi.dll"));
    EXPECT_TRUE(Songstore_Install(device_));
    EXPECT_TRUE(Tunedeck_Install(device_));
    EXPECT_TRUE(ce::sim::InstallQuartz(device_));
    std::string error;
    EXPECT_FALSE(ce::sim::WriteSampleCard(device_.Root() / "stores" / "DSK1" / "Part00", &error).empty()) << error;
    // A card that is already in is taken out first, so the insertion comes after its files were
    // written.
    if (ce::sim::StorageCardInserted(device_)) ce::sim::RemoveStorageCard(device_);
    ce::sim::InsertStorageCard(device_);
    host_ = device_.NewProcess(u"tester");
    device_.HoldClock();
  }
  ~TunedeckScreensTest() override { device_.ReleaseClock(); }
  // The player closes before the device ends, so no song is open while its process is taken down
  // (a graph whose release is cut short by the device's end stays allocated).
  void TearDown() override {
    Step([&] {
      // Without a window there is nothing to close, as when a test never started the player.
      if (const ce::HWND browser = Browser()) {
        // The play view goes first and gets 500 ms, because a posted message returns before the
        // window has handled it.
        if (const ce::HWND view = PlayView(browser)) ce::PostMessage(view, ce::WM_CLOSE, 0, 0);
        ce::Sleep(500);
        ce::PostMessage(browser, ce::WM_CLOSE, 0, 0);
        ce::Sleep(1500);
        EXPECT_FALSE(Browser());
      }
    });
  }

  // A failed ASSERT in the body returns from the body alone, so the clock is held again even then.
  void Step(const std::function<void()>& body) {
    host_->Run([&] {
      device_.ReleaseClock();
      body();
      device_.HoldClock();
    });
  }
  static void SetPlatformFlag(const char16_t* name, ce::DWORD value) {
    ce::HKEY key{};
    ce::DWORD disposition = 0;
    // This opens the key if it exists and creates it otherwise, so the flag can be set either way.
    ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, 0, nullptr, &key, &disposition),
              ce::ERROR_SUCCESS);
    ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), sizeof value);
    ce::RegCloseKey(key);
  }
  // Returns without waiting for the window: the caller must sleep before Browser() can find it.
  void StartProcess() {
    ce::PROCESS_INFORMATION info{};
    ASSERT_TRUE(
        ce::CreateProcess(kTunedeckPath, nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &info));
  }
  ce::HWND Browser() { return ce::FindWindow(nullptr, u"Music"); }
  ce::HWND PlayView(ce::HWND browser) {
    for (const ce::sim::WindowInfo& w : ce::sim::ListWindows(device_)) {
      if (w.parent == ce::HWND{} && w.title == u"Music" && w.hwnd != browser) return w.hwnd;
    }
    return ce::HWND{};
  }
  static void Pen(ce::HWND window, ce::UINT msg, ce::POINT p) {
    // The low word is x and the high word y: (440, 100) gives 0x006401B8. The mask keeps a
    // negative x out of y's half. The first argument is 1 while the pen is down and 0 on release.
    ce::PostMessage(window, msg, msg == ce::WM_LBUTTONUP ? 0 : 1,
                    static_cast<ce::LPARAM>((p.y << 16) | (p.x & 0xFFFF)));
    ce::Sleep(50);
  }
  static void Tap(ce::HWND window, ce::POINT p) {
    Pen(window, ce::WM_LBUTTONDOWN, p);
    Pen(window, ce::WM_LBUTTONUP, p);
  }
  // Pixels of the picture file that are not the key colour, against the screen at (x, y).
  int64_t PictureDifferences(const ce::sim::Image& shot, uint32_t id, int x, int y) {
    const auto bmp =
        ReadBmp24(device_.FileSystemRoot() / "ShellDisk" / "Shell" / "Tunedeck" / (std::to_string(id) + ".bmp"));
    // -1 keeps an unreadable picture from passing as one without differences.
    if (!bmp) return -1;
    int64_t differ = 0;
    for (int j = 0; j < bmp->height; ++j) {
      for (int i = 0; i < bmp->width; ++i) {
        const uint32_t want = bmp->rgb[static_cast<size_t>(j * bmp->width + i)];
        if (want == 0xFE00FE) continue;
        // The top byte is masked off because the words from ReadBmp24 leave it zero.
        if ((shot.At(x + i, y + j) & 0xFFFFFF) != want) ++differ;
      }
    }
    return differ;
  }
  // Right and bottom are exclusive: {0, 0, 2, 2} compares four pixels. Whole words are compared
  // here, top byte included.
  static int64_t RectDifferences(const ce::sim::Image& a, const ce::sim::Image& b, const ce::RECT& r) {
    int64_t differ = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) differ += a.At(x, y) != b.At(x, y);
    return differ;
  }

  // Declared before device_, which is built from it and must be destroyed first.
  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> host_;
};

}  // namespace tunedeck::test
