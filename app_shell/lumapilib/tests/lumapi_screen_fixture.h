// A LumApi device that draws: the built-in test font, placeholder pictures at the library's
// resource paths, a small "StringTable.xml" beside the shell program, scripted input and
// golden screenshots (tests/golden/<name>.png; NAV_UPDATE_GOLDEN=1 rewrites them).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "app_shell/lumapilib/tests/lumapi_fixture.h"
#include "ce/gdi.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "platform/tests/golden.h"

namespace lumtest {

// A 24-bit bottom-up BMP file whose pixels come from `colour(x, y)`.
inline std::string BmpBytes(int w, int h, const std::function<ce::COLORREF(int, int)>& colour) {
  const int row = (w * 3 + 3) & ~3;
  const uint32_t size = 54u + static_cast<uint32_t>(row * h);
  std::string b(size, '\0');
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1;
  b[28] = 24;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const ce::COLORREF c = colour(x, y);
      const size_t at = 54 + static_cast<size_t>((h - 1 - y) * row + x * 3);
      b[at] = static_cast<char>(ce::GetBValue(c));
      b[at + 1] = static_cast<char>(ce::GetGValue(c));
      b[at + 2] = static_cast<char>(ce::GetRValue(c));
    }
  }
  return b;
}

inline std::string BoxStringTable() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<StringTable>\n"
         "<String name=\"IDS_YES\"><ENG>Yes</ENG></String>\n"
         "<String name=\"IDS_NO\"><ENG>No</ENG></String>\n"
         "<String name=\"IDS_OK\"><ENG>OK</ENG></String>\n"
         "<String name=\"CALIBRATION_LINE1\"><ENG>Tap the cross</ENG></String>\n"
         "<String name=\"CALIBRATION_LINE2\"><ENG>as it moves</ENG></String>\n"
         "</StringTable>\n";
}

class LumApiScreenFixture : public LumApiFixture {
 protected:
  void SetUp() override {
    LumApiFixture::SetUp();
    ce::sim::DrawingOptions options;
    options.test_font_only = true;
    ce::sim::SetDrawingOptions(*device_, options);
    InShell([&] {
      ce::CreateDirectory(u"\\Windows", nullptr);
      ce::CreateDirectory(u"\\Windows\\LumApi", nullptr);
      WriteDeviceFile(u"\\ShellDisk\\Shell\\StringTable.xml", BoxStringTable());
      const int w = ScreenWidth();
      const int h = w == 480 ? 272 : 240;
      const std::u16string back = w == 480 ? u"216" : u"211";
      // Background: dark blue with a lighter panel; its corners carry the key colour.
      WriteDeviceFile(u"\\Windows\\LumApi\\" + back + u".bmp", BmpBytes(w, h, [&](int x, int y) {
                        if (x < 8 && y < 8) return ce::RGB(254, 0, 254);
                        const bool panel = x > w / 8 && x < w - w / 8 && y > h / 4 && y < h - h / 8;
                        return panel ? ce::RGB(40, 70, 140) : ce::RGB(16, 24, 64);
                      }));
      const std::u16string up = w == 480 ? u"218" : u"213";
      const std::u16string down = w == 480 ? u"217" : u"212";
      const int bw = w == 480 ? 157 : 132;
      const int bh = w == 480 ? 51 : 43;
      auto button = [&](ce::COLORREF body) {
        return BmpBytes(bw, bh, [=](int x, int y) {
          const bool corner = (x < 4 || x >= bw - 4) && (y < 4 || y >= bh - 4);
          return corner ? ce::RGB(255, 0, 255) : body;
        });
      };
      WriteDeviceFile(u"\\Windows\\LumApi\\" + up + u".bmp", button(ce::RGB(30, 130, 60)));
      WriteDeviceFile(u"\\Windows\\LumApi\\" + down + u".bmp", button(ce::RGB(200, 120, 20)));
    });
  }

  // Runs fn on a guest thread of the shell program while the test drives the screen; Join()
  // waits for it.
  void StartInShell(std::function<void()> fn) {
    runner_ = std::thread([this, fn = std::move(fn)] { shell_->Run(fn); });
  }
  void Join() {
    if (runner_.joinable()) runner_.join();
  }
  void TearDown() override {
    Join();
    LumApiFixture::TearDown();
  }

  // Until a visible top-level window with this title exists and the device is idle.
  bool WaitForWindow(const std::u16string& title, bool visible = true) {
    ce::sim::DeviceInput input(*device_);
    for (int i = 0; i < 2000; ++i) {
      for (const auto& w : ce::sim::ListWindows(*device_)) {
        if (w.title == title && w.visible == visible) return input.WaitIdle(10000);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  void ExpectGolden(const std::string& name, const ce::RECT* area = nullptr) {
    ce::test::ExpectGolden(ce::sim::CaptureScreen(*device_, area), "app_shell/lumapilib/tests/golden", name);
  }

  std::thread runner_;
};

}  // namespace lumtest
