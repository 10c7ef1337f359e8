// The album program end to end on a simulated device: the grid of thumbnails, a tapped photo
// full screen against libjpeg-turbo's decode, a broken picture skipped by next, four
// rotations, the slideshow's steps and its wrap, and the close request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app_shell/shellcommon/program_launcher.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/message_boxes.h"
#include "ce/sim/storage.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "media/pictarn/album/album_browser_dlg.h"
#include "media/pictarn/album/pictarn.h"
#include "media/pictarn/tests/bmp_test_support.h"
#include "media/pictarn/tests/jpeg_test_support.h"
#include "platform/tests/test_device.h"
#include "platform/tests/golden.h"
#include "platform/tests/services/image_fixtures.h"

namespace pictarn {
namespace {

using test::Picture;

// A placeholder picture per bitmap resource: a body colour from its id, magenta corners on keyed ones.
void WriteBitmapResources(const std::filesystem::path& root) {
  for (const PictarnBitmapFile& f : PictarnBitmapFiles()) {
    const uint32_t body = 0x203040u + (f.id * 2654435761u & 0x7F7F7Fu);
    const bool keyed = f.keyed;
    const int w = f.width;
    const int h = f.height;
    auto pixel = [=](int x, int y) -> uint32_t {
      const bool corner = (x < 3 || x >= w - 3) && (y < 3 || y >= h - 3);
      if (keyed && corner) return 0xFE00FEu;
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) return 0xE0E0E0u;
      return body;
    };
    std::u16string path(f.devicePath.substr(1));
    std::string host;
    for (char16_t c : path) host += c == u'\\' ? '/' : static_cast<char>(c);
    test::WriteHostFile(root / host, test::MakeBmp24(w, h, pixel));
  }
}

void CopyFixture(const std::string& name, const std::filesystem::path& to) {
  test::WriteHostFile(to, test::ReadFixture(name));
}

// libjpeg-turbo's picture with the lines kept as the loader keeps them.
Picture Decimated(const Picture& source, int32_t width, int32_t height) {
  Picture out{width, height, source.channels, {}};
  for (int32_t y = 0; y < source.height; ++y) {
    if ((int64_t{y} + 1) * height / source.height == int64_t{y} * height / source.height) continue;
    for (int32_t x = 0; x < source.width; ++x) {
      if ((int64_t{x} + 1) * width / source.width == int64_t{x} * width / source.width) continue;
      const uint8_t* p = &source.pixels[(static_cast<size_t>(y) * source.width + x) * source.channels];
      out.pixels.insert(out.pixels.end(), p, p + source.channels);
    }
  }
  return out;
}

Picture FromScreen(const ce::sim::Image& shot, int left, int top, int width, int height) {
  Picture p{width, height, 3, {}};
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      const uint32_t argb = shot.At(x, y);
      p.pixels.push_back(static_cast<uint8_t>(argb >> 16));
      p.pixels.push_back(static_cast<uint8_t>(argb >> 8));
      p.pixels.push_back(static_cast<uint8_t>(argb));
    }
  }
  return p;
}

ce::sim::Image Crop(const ce::sim::Image& shot, int left, int top, int width, int height) {
  ce::sim::Image out{width, height, {}};
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) out.argb.push_back(shot.At(x, y));
  }
  return out;
}

class AlbumScreensTest : public ::testing::Test {
 protected:
  AlbumScreensTest()
      : device_(ce::test::Options(dir_)), boxes_(device_, [](const ce::sim::MessageBoxRecord& box) {
          ADD_FAILURE() << "message box: " << std::string(box.text.begin(), box.text.end());
        }) {
    ce::sim::DrawingOptions options;
    options.test_font_only = true;
    ce::sim::SetDrawingOptions(device_, options);
    const std::filesystem::path root = device_.FileSystemRoot();
    WriteBitmapResources(root);
    std::filesystem::create_directories(root / "ShellDisk/Shell");
    std::ofstream(root / "ShellDisk/Shell/StringTable.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<StringTable><String name=\"SHELL_MAIN_CAPTION_PHOTO\">"
           "<ENG>Photo</ENG></String></StringTable>\n";
    const std::filesystem::path photos = root / "MyFlashDisk/Photos";
    CopyFixture("b420_2048x1536.jpg", photos / "a_big.jpg");
    test::WriteHostFile(photos / "b_broken.jpg", std::vector<uint8_t>(300, 0x5A));
    CopyFixture("b444_64x48.jpg", photos / "c_small.jpg");
    CopyFixture("grey_64x48.jpg", photos / "d_grey.jpg");
    EXPECT_TRUE(Pictarn_Install(device_));
    shell_ = device_.NewProcess(u"shell");
    ce::sim::SetProgramPath(*shell_, u"\\ShellDisk\\Shell\\Startdeck.exe");
    device_.HoldClock();
  }

  void Launch() {
    shell_->Run([] {
      const ce::HANDLE p = shell::LaunchProgram(u"\\ShellDisk\\Shell\\Pictarn.exe", false, ce::SW_SHOW);
      ASSERT_TRUE(p);
      ce::CloseHandle(p);
    });
  }
  ce::DWORD AliveFlag() {
    ce::DWORD value = 0xDEAD;
    shell_->Run([&] {
      ce::HKEY key{};
      if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, 0, &key) != ce::ERROR_SUCCESS) return;
      ce::DWORD size = sizeof value;
      ce::DWORD type = 0;
      ce::RegQueryValueEx(key, u"IfPhotoIsAlive", nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &size);
      ce::RegCloseKey(key);
    });
    return value;
  }
  void DragPath(ce::sim::DeviceInput& input, const std::vector<ce::POINT>& path) {
    shell_->Run([&] {
      device_.ReleaseClock();
      input.Drag(path, 20);
      ce::Sleep(300);
      device_.HoldClock();
      Settle();
    });
  }

  // The device clock is held while the test looks (the album's workers poll, so a free clock
  // would run on); taps and waits let exactly their time pass.
  void Tap(ce::sim::DeviceInput& input, int x, int y) {
    shell_->Run([&] {
      device_.ReleaseClock();
      input.Tap(ce::POINT{x, y});
      ce::Sleep(300);
      device_.HoldClock();
      Settle();
    });
  }
  void Pass(ce::sim::DeviceInput&, ce::DWORD ms) {
    shell_->Run([&] {
      device_.ReleaseClock();
      ce::Sleep(ms);
      device_.HoldClock();
      Settle();
    });
  }
  // What is due runs to its next wait; the held clock keeps the rest asleep.
  static void Settle() {
    for (int i = 0; i < 50; ++i) ce::Sleep(0);
  }
  void TearDown() override { device_.ReleaseClock(); }
  ce::sim::Image Shot() { return ce::sim::CaptureScreen(device_); }

  // Compares with tests/golden/<name>.png; NAV_UPDATE_GOLDEN=1 rewrites it.
  void ExpectGolden(const ce::sim::Image& shot, const std::string& name) {
    ce::test::ExpectGolden(shot, "media/pictarn/tests/golden", name);
  }

  ce::test::TempDir dir_;
  ce::sim::Device device_;
  ce::sim::MessageBoxScript boxes_;
  std::shared_ptr<ce::sim::Process> shell_;
};

// As the decoder's own comparison with libjpeg-turbo: colour channels within 3.
constexpr int kColourBound = 3;
constexpr int kW = 480;

TEST(AlbumExcludedFolders, CommaSeparatedNamesEachGetABackslash) {
  struct Case {
    const char16_t* value;
    std::vector<std::u16string> folders;
  };
  const Case cases[] = {
      {u"\\SDMMC\\NavData,\\MyFlashDisk\\NavData", {u"\\SDMMC\\NavData\\", u"\\MyFlashDisk\\NavData\\"}},
      // A missing file gives an empty value, whose one entry "\" excludes nothing below the roots.
      {u"", {u"\\"}},
      {u"A,,B", {u"A\\", u"\\", u"B\\"}},
  };
  for (const Case& c : cases) {
    mfc::CStringArray out;
    ParseExcludedFolders(mfc::CString(c.value), out);
    std::vector<std::u16string> got;
    for (int i = 0; i < out.GetSize(); ++i) got.push_back(out[i].str());
    EXPECT_EQ(got, c.folders);
  }
}
constexpr int kH = 272;

TEST_F(AlbumScreensTest, GridTapViewerNextRotationSlideshowAndClose) {
  Launch();
  ce::sim::DeviceInput input(device_);
  Pass(input, 3000);
  EXPECT_EQ(AliveFlag(), 0u) << "every thumbnail is made";
  ExpectGolden(Shot(), "album_grid");

  // The first cell (column 0 at x 29, grid from y 39): the 2048x1536 photo fitted to 362x272.
  Tap(input, 70, 80);
  Pass(input, 1500);
  const ce::sim::Image first = Shot();
  const Picture oracle = Decimated(test::DecodeWithLibjpeg(test::ReadFixture("b420_2048x1536.jpg")), 362, 272);
  const test::Difference d0 = test::Compare(FromScreen(first, (kW - 362) / 2, 0, 362, 272), oracle);
  EXPECT_LE(d0.maxAbs, kColourBound) << "mean " << d0.mean;
  EXPECT_LT(std::abs(d0.mean), 0.1);
  EXPECT_EQ(first.At(10, 136), 0xFF000000u) << "black beside the picture";

  // A tap shows the bars; next skips the broken picture and shows the small one in the middle.
  Tap(input, 240, 136);
  Tap(input, 288 + 30, 238 + 17);
  Pass(input, 1500);
  const ce::sim::Image small = Shot();
  const Picture smallOracle = test::DecodeWithLibjpeg(test::ReadFixture("b444_64x48.jpg"));
  const test::Difference d2 = test::Compare(FromScreen(small, (kW - 64) / 2, (kH - 48) / 2, 64, 48), smallOracle);
  EXPECT_LE(d2.maxAbs, kColourBound) << "mean " << d2.mean;
  EXPECT_LT(std::abs(d2.mean), 0.1);

  // Rotation turns the picture clockwise; four turns give back the first picture.
  Tap(input, 240 + 30, 17);
  const ce::sim::Image turned = Shot();
  EXPECT_EQ(turned.At((kW - 48) / 2 + 47, (kH - 64) / 2), small.At((kW - 64) / 2, (kH - 48) / 2))
      << "the top-left pixel moves to the top-right corner";
  EXPECT_EQ(turned.At((kW - 64) / 2, (kH - 48) / 2 + 47), 0xFF000000u) << "the old corner lies outside 48x64";
  for (int i = 0; i < 3; ++i) Tap(input, 240 + 30, 17);
  EXPECT_EQ(ce::sim::CountDifferentPixels(Crop(Shot(), 0, 40, kW, 190), Crop(small, 0, 40, kW, 190)), 0);

  // The slideshow steps every 3 s in list order, skips the broken picture and wraps.
  Tap(input, 193 + 47, 238 + 17);
  Pass(input, 3300);
  const ce::sim::Image grey = Shot();
  const uint32_t centre = grey.At(kW / 2, kH / 2);
  EXPECT_EQ(centre & 0xFF, (centre >> 8) & 0xFF) << "the grey picture";
  EXPECT_EQ(centre & 0xFF, (centre >> 16) & 0xFF);
  EXPECT_EQ(grey.At(5, 5), 0xFF000000u) << "the bars are gone";
  Pass(input, 3000);
  EXPECT_EQ(ce::sim::CountDifferentPixels(Crop(Shot(), 59, 40, 362, 190), Crop(first, 59, 40, 362, 190)), 0)
      << "wrapped to the first picture";
  Pass(input, 3200);
  EXPECT_EQ(ce::sim::CountDifferentPixels(Crop(Shot(), 200, 100, 80, 72), Crop(small, 200, 100, 80, 72)), 0)
      << "the broken picture is skipped";

  // The exit button (the bars first) goes back to the grid; the viewer opens again on another tap.
  Tap(input, 240, 136);
  Tap(input, 30, 17);
  Pass(input, 500);
  EXPECT_NE(Shot().At(70, 80), 0xFF000000u) << "the grid is back";
  Tap(input, 29 + 2 * 85 + 42, 39 + 38);  // the small picture's cell
  Pass(input, 1500);
  EXPECT_EQ(ce::sim::CountDifferentPixels(Crop(Shot(), 200, 100, 80, 72), Crop(small, 200, 100, 80, 72)), 0)
      << "opened again on the small picture";

  // The shell's close request closes the viewer and then the album.
  shell_->Run([] {
    const ce::HWND photo = ce::FindWindow(nullptr, u"Photo");
    ASSERT_TRUE(photo);
    ce::PostMessage(photo, shell::WM_AP_CLOSE_APP, 0, 0);
  });
  Pass(input, 2000);
  EXPECT_EQ(device_.FindProcess(u"Pictarn.exe"), nullptr);
}

}  // namespace
}  // namespace pictarn

namespace pictarn {
namespace {

class AlbumScrollTest : public AlbumScreensTest {};

// A vertical path in 20-pixel steps.
std::vector<ce::POINT> Vertical(int x, int fromY, int toY) {
  std::vector<ce::POINT> path;
  const int step = fromY < toY ? 20 : -20;
  for (int y = fromY; step > 0 ? y <= toY : y >= toY; y += step) path.push_back(ce::POINT{x, y});
  return path;
}

TEST_F(AlbumScrollTest, DragAndFlingScrollTheGridWithinItsRows) {
  // 4 more pictures make 8; 12 more make 20 pictures in four rows: one row beyond the screen.
  const std::filesystem::path photos = device_.FileSystemRoot() / "MyFlashDisk/Photos";
  for (int i = 0; i < 16; ++i) CopyFixture("b444_64x48.jpg", photos / ("e_" + std::to_string(10 + i) + ".jpg"));
  Launch();
  ce::sim::DeviceInput input(device_);
  Pass(input, 6000);
  const ce::sim::Image top = Shot();
  constexpr int kGridTop = 39;
  constexpr int kCell = 77;

  // Dragged up far and flung: the offset stops at (rows - 3) x cell height, one row.
  DragPath(input, Vertical(240, 250, 60));
  Pass(input, 3000);
  EXPECT_EQ(ce::sim::CountDifferentPixels(Crop(Shot(), 0, kGridTop, kW, 2 * kCell),
                                          Crop(top, 0, kGridTop + kCell, kW, 2 * kCell)),
            0)
      << "row 1 at the top of the grid";

  // Dragged down far: back at the top and no further.
  DragPath(input, Vertical(240, 60, 250));
  Pass(input, 3000);
  EXPECT_EQ(ce::sim::CountDifferentPixels(Crop(Shot(), 0, kGridTop, kW, kH - kGridTop),
                                          Crop(top, 0, kGridTop, kW, kH - kGridTop)),
            0);
  EXPECT_EQ(AliveFlag(), 0u);
}

}  // namespace
}  // namespace pictarn

namespace pictarn {
namespace {

class AlbumCardTest : public AlbumScreensTest {};

TEST_F(AlbumCardTest, AnInsertedCardAddsItsPicturesBehindTheFlashDisk) {
  Launch();
  ce::sim::DeviceInput input(device_);
  Pass(input, 3000);
  // Cell 4 (column 4 of row 0) is empty: four pictures on the flash disk.
  constexpr int kCell4X = 29 + 4 * 85 + 42;
  constexpr int kCell4Y = 39 + 38;
  EXPECT_EQ(Shot().At(kCell4X, kCell4Y), 0xFF000000u);
  test::WriteHostFile(device_.Root() / "stores/DSK1/Part00/DCIM/IMG_0001.JPG", test::ReadFixture("b420_64x48.jpg"));
  ce::sim::InsertStorageCard(device_);
  Pass(input, 3000);
  EXPECT_NE(Shot().At(kCell4X, kCell4Y), 0xFF000000u) << "the card's picture has its thumbnail";
  EXPECT_EQ(AliveFlag(), 0u);

  // Its picture opens like the others.
  Tap(input, kCell4X, kCell4Y);
  Pass(input, 1500);
  const Picture oracle = test::DecodeWithLibjpeg(test::ReadFixture("b420_64x48.jpg"));
  EXPECT_LE(test::Compare(FromScreen(Shot(), (kW - 64) / 2, (kH - 48) / 2, 64, 48), oracle).maxAbs, kColourBound);
}

}  // namespace
}  // namespace pictarn

namespace pictarn {
namespace {

class AlbumCameraPicturesTest : public AlbumScreensTest {};

// Four flat quarters, as 0xRRGGBB.
uint32_t Quarter(int q) {
  static constexpr uint32_t kColours[4] = {0xC02010, 0x10C020, 0x2010C0, 0xE0E0E0};
  return kColours[q];
}

void ExpectNear(uint32_t argb, uint32_t rgb, const std::string& where) {
  for (int shift : {0, 8, 16}) {
    EXPECT_NEAR(static_cast<int>((argb >> shift) & 0xFF), static_cast<int>((rgb >> shift) & 0xFF), 6) << where;
  }
}

// Pictures that libjpeg reads whole: coded as R, G, B (Adobe transform 0), with stray bytes
// before a marker or right after the start of image, and one above the imaging factory's size limit. Each gets its
// thumbnail and opens in the viewer in its own colours.
TEST_F(AlbumCameraPicturesTest, AdobeRgbStrayBytesAndLargePicturesShowTheirColours) {
  struct Photo {
    const char* file;
    int width, height;
    bool adobeRgb;
    int quality;
    const char* junk;
    bool junkAfterStart;          // else before the second marker
    int shownWidth, shownHeight;  // fitted to 480x272
  };
  const Photo photos[] = {
      {"a_adobe.jpg", 64, 48, true, 90, "", false, 64, 48},
      {"b_junk.jpg", 1024, 768, false, 90, "\x12\x34\x56", false, 362, 272},
      {"c_large.jpg", 8192, 6144, false, 50, "", false, 362, 272},
      {"d_junk_start.jpg", 1024, 768, false, 90, "\x12", true, 362, 272},
  };
  const std::filesystem::path folder = device_.FileSystemRoot() / "MyFlashDisk/Photos";
  std::filesystem::remove_all(folder);
  for (const Photo& p : photos) {
    const int w = p.width, h = p.height;
    std::string bytes = imaging::test::MakeJpegByRows(
        w, h, [w, h](int x, int y) { return Quarter((y >= h / 2) * 2 + (x >= w / 2)); }, p.adobeRgb, p.quality);
    if (*p.junk != '\0') {
      bytes = p.junkAfterStart ? imaging::test::WithJunkAfterStart(bytes, p.junk)
                               : imaging::test::WithJunkBeforeSecondMarker(bytes, p.junk);
    }
    test::WriteHostFile(folder / p.file, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  Launch();
  ce::sim::DeviceInput input(device_);
  Pass(input, 5000);
  EXPECT_EQ(AliveFlag(), 0u) << "every thumbnail is made";
  for (int i = 0; i < 4; ++i) {
    const Photo& p = photos[i];
    SCOPED_TRACE(p.file);
    const int cellX = 29 + i * 85 + 42;
    const int cellY = 39 + 38;
    // The thumbnail's top-left quarter, not the unreadable mark.
    ExpectNear(Shot().At(cellX - 12, cellY - 8), Quarter(0), "thumbnail");
    Tap(input, cellX, cellY);
    Pass(input, 3000);
    const ce::sim::Image shown = Shot();
    const int left = (kW - p.shownWidth) / 2;
    const int top = (kH - p.shownHeight) / 2;
    for (int q = 0; q < 4; ++q) {
      const int x = left + (q % 2) * p.shownWidth / 2 + p.shownWidth / 4;
      const int y = top + (q / 2) * p.shownHeight / 2 + p.shownHeight / 4;
      ExpectNear(shown.At(x, y), Quarter(q), "viewer quarter " + std::to_string(q));
    }
    // Back to the grid: the bars first, then the exit button.
    Tap(input, 240, 136);
    Tap(input, 30, 17);
    Pass(input, 500);
  }
}

}  // namespace
}  // namespace pictarn
