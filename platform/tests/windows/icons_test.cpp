// Window icons: a module's icon resource drawn with its alpha, and the big and small icons a
// window keeps through WM_SETICON / WM_GETICON.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ce/icons.h"
#include "ce/resources.h"
#include "ce/sim/catalogue.h"
#include "mfc/cwinapp.h"
#include "platform/tests/gdi/gdi_test_support.h"
#include "platform/tests/windows/window_test_support.h"

namespace ce {
namespace {

constexpr UINT kIcon = 128, kIconWithoutFile = 129, kNoIcon = 130;
constexpr IconResource kIcons[] = {{kIcon, u"\\Windows\\Icons\\app.png"},
                                   {kIconWithoutFile, u"\\Windows\\Icons\\gone.png"}};
constexpr ResourceTable kTable = {{}, {}, {}, kIcons};

class IconsTest : public ::testing::Test {
 protected:
  IconsTest() : device_(test::Options(dir_)), program_(device_.NewProcess(u"app")) {
    sim::SetProgramPath(*program_, u"\\Windows\\App.exe");
    sim::RegisterResources(device_, u"App.exe", kTable);
    // 4 x 2: opaque red, clear, blue at half alpha, opaque green; then a row of opaque white.
    sim::Image picture{4, 2, {0xFFFF0000u, 0x00000000u, 0x800000FFu, 0xFF00FF00u, ~0u, ~0u, ~0u, ~0u}};
    std::filesystem::create_directories(device_.FileSystemRoot() / "Windows" / "Icons");
    std::string error;
    EXPECT_TRUE(sim::WritePng(device_.FileSystemRoot() / "Windows" / "Icons" / "app.png", picture, &error)) << error;
  }

  test::TempDir dir_;
  sim::Device device_;
  std::shared_ptr<sim::Process> program_;
};

bool Near(COLORREF got, COLORREF want) {
  return std::abs(GetRValue(got) - GetRValue(want)) <= 1 && std::abs(GetGValue(got) - GetGValue(want)) <= 1 &&
         std::abs(GetBValue(got) - GetBValue(want)) <= 1;
}

TEST_F(IconsTest, AnIconResourceIsDrawnWithItsAlphaAtItsOwnOrAGivenSize) {
  program_->Run([] {
    const HICON icon = LoadIcon(nullptr, kIcon);
    ASSERT_TRUE(icon);
    SIZE size{};
    ASSERT_TRUE(GetIconSize(icon, &size));
    EXPECT_EQ(size, (SIZE{4, 2}));
    constexpr COLORREF w = RGB(255, 255, 255);
    const HDC dc = test::DcWith(test::MakeDib32(12, 8, std::vector<COLORREF>(96, w)));
    ASSERT_TRUE(DrawIcon(dc, 3, 4, icon));
    struct Pixel {
      int x, y;
      COLORREF want;
    };
    // Half-alpha blue over white: half of each channel from the white below.
    for (const Pixel& p : {Pixel{3, 4, RGB(255, 0, 0)}, Pixel{4, 4, w}, Pixel{5, 4, RGB(127, 127, 255)},
                           Pixel{6, 4, RGB(0, 255, 0)}, Pixel{7, 4, w}, Pixel{3, 5, w}, Pixel{2, 4, w}}) {
      EXPECT_TRUE(Near(GetPixel(dc, p.x, p.y), p.want))
          << p.x << "," << p.y << ": " << std::hex << GetPixel(dc, p.x, p.y);
    }
    // Twice the size: each pixel becomes a 2 x 2 block.
    ASSERT_TRUE(DrawIconEx(dc, 0, 0, icon, 8, 4, 0, nullptr, DI_NORMAL));
    for (const Pixel& p : {Pixel{1, 1, RGB(255, 0, 0)}, Pixel{2, 0, w}, Pixel{7, 1, RGB(0, 255, 0)}}) {
      EXPECT_TRUE(Near(GetPixel(dc, p.x, p.y), p.want)) << p.x << "," << p.y;
    }
    EXPECT_FALSE(DrawIconEx(dc, 0, 0, icon, 0, 0, 1, nullptr, DI_NORMAL)) << "animation steps";
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(DrawIcon(dc, 0, 0, icon));
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  });
}

TEST_F(IconsTest, MissingResourcesAndFilesGiveNoIcon) {
  program_->Run([] {
    struct Case {
      HINSTANCE module;
      UINT id;
      DWORD error;
    };
    // The program has no such icon; the icon's file is not in the image; no such module.
    for (const Case& c :
         {Case{nullptr, kNoIcon, ERROR_RESOURCE_NAME_NOT_FOUND}, Case{nullptr, kIconWithoutFile, ERROR_INVALID_DATA},
          Case{HINSTANCE{0x7777u}, kIcon, ERROR_RESOURCE_NAME_NOT_FOUND}}) {
      SetLastError(0);
      EXPECT_FALSE(LoadIcon(c.module, c.id)) << c.id;
      EXPECT_EQ(GetLastError(), c.error) << c.id;
    }
  });
}

TEST_F(IconsTest, AWindowKeepsItsBigAndSmallIconApart) {
  program_->Run([] {
    test::Handler h = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return std::nullopt; };
    const HWND window = test::MakeWindow(&h, u"page", RECT{0, 0, 40, 20});
    const HICON a = LoadIcon(nullptr, kIcon), b = LoadIcon(nullptr, kIcon), c = LoadIcon(nullptr, kIcon);
    ASSERT_TRUE(a && b && c);
    const auto v = [](HICON i) { return static_cast<LRESULT>(i.value); };
    struct Step {
      UINT msg;
      WPARAM kind;
      HICON icon;
      LRESULT result;  // the previous icon for WM_SETICON, the current one for WM_GETICON
    };
    const Step steps[] = {
        {WM_GETICON, ICON_BIG, {}, 0},    {WM_SETICON, ICON_BIG, a, 0},       {WM_GETICON, ICON_BIG, {}, v(a)},
        {WM_GETICON, ICON_SMALL, {}, 0},  {WM_SETICON, ICON_SMALL, b, 0},     {WM_SETICON, ICON_BIG, c, v(a)},
        {WM_GETICON, ICON_BIG, {}, v(c)}, {WM_GETICON, ICON_SMALL, {}, v(b)}, {WM_SETICON, 7, a, 0},
        {WM_GETICON, 7, {}, 0},           {WM_SETICON, ICON_SMALL, {}, v(b)}, {WM_GETICON, ICON_SMALL, {}, 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
      const Step& s = steps[i];
      EXPECT_EQ(SendMessage(window, s.msg, s.kind, static_cast<LPARAM>(s.icon.value)), s.result) << "step " << i;
    }
    DestroyWindow(window);
    EXPECT_TRUE(DestroyIcon(a)) << "the window leaves its icons to their owner";
    DestroyIcon(b);
    DestroyIcon(c);
  });
}

// The framework's program icon: the application loads it once and shares it with every
// window (SetAppIcon gives both sizes) until it ends; without an application there is none.
TEST_F(IconsTest, TheApplicationSharesItsIconUntilItEnds) {
  program_->Run([] {
    test::Handler h = [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return std::nullopt; };
    mfc::CWnd page;
    ASSERT_TRUE(page.Attach(test::MakeWindow(&h, u"page", RECT{0, 0, 40, 20})));
    EXPECT_FALSE(mfc::AfxLoadIcon(mfc::IDR_MAINFRAME));
    HICON shared;
    {
      mfc::CWinApp app;
      shared = app.LoadIcon(mfc::IDR_MAINFRAME);
      ASSERT_TRUE(shared);
      EXPECT_EQ(mfc::AfxLoadIcon(mfc::IDR_MAINFRAME), shared);
      EXPECT_FALSE(app.LoadIcon(kNoIcon));
      page.SetAppIcon();
      EXPECT_EQ(page.GetIcon(TRUE), shared);
      EXPECT_EQ(page.GetIcon(FALSE), shared);
      const HDC dc = test::DcWith(test::MakeDib32(4, 2, std::vector<COLORREF>(8, 0)));
      EXPECT_TRUE(DrawIcon(dc, 0, 0, shared));
      DeleteDC(dc);
    }
    EXPECT_FALSE(DestroyIcon(shared)) << "gone with the application";
    DestroyWindow(page.Detach());
  });
}

}  // namespace
}  // namespace ce
