// "ksPV.dll" loaded by a program on a device: the photo drawn in its view window with the
// decode messages, zoom steps and turns on the screen, a damaged photo that leaves the view
// usable, the slide show on the device clock with its transition and 1227, thumbnails and
// file information.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "ce/sim/sample_visuals.h"
#include "ce/sim/screen.h"
#include "ce/windows.h"
#include "platform/tests/test_device.h"
#include "plugins/ks_pv.h"

namespace kspv {
namespace {

namespace fs = std::filesystem;

struct Entries {
  KsPVInit init;
  KsPVCreateView createView;
  KsPVOpenFile open;
  KsPVSliderShow slideShow;
  KsPVZoom zoom;
  KsPVRotate rotate;
  KsPVSetEffect setEffect;
  KsPVSetSliderTime setSlideTime;
  KsPVGetPhotoSize photoSize;
  KsCanZoomIn canZoomIn;
  KsCanZoomOut canZoomOut;
  KsPVGetThumbNail thumbnail;
  KsPVGetFileInfo fileInfo;
  KsPVUnInit uninit;
  KsPVEffectDemo effectDemo;
  KsPVEffectStop effectStop;
};

template <typename F>
F Bind(ce::HMODULE m, const char* name) {
  return reinterpret_cast<F>(ce::GetProcAddress(m, name));
}

// What the owner window was told, in order: message number and, for 1227, the path.
struct Heard {
  std::vector<ce::UINT> messages;
  std::vector<std::u16string> slides;
};

ce::LRESULT OwnerProc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  auto* heard = reinterpret_cast<Heard*>(ce::GetWindowLong(hwnd, ce::GWL_USERDATA));
  if (heard != nullptr && msg >= WM_PV_DECODE_START && msg <= WM_PV_SLIDE_CHANGED) {
    heard->messages.push_back(msg);
    if (msg == WM_PV_SLIDE_CHANGED) heard->slides.emplace_back(reinterpret_cast<const char16_t*>(wParam));
    return 0;
  }
  return ce::DefWindowProc(hwnd, msg, wParam, lParam);
}

// Runs the thread's messages for `ms` of device time.
void Pump(ce::DWORD ms) {
  const ce::DWORD end = ce::GetTickCount() + ms;
  do {
    ce::MSG m{};
    while (ce::PeekMessage(&m, ce::HWND{}, 0, 0, ce::PM_REMOVE)) ce::DispatchMessage(&m);
    ce::Sleep(10);
  } while (static_cast<int32_t>(end - ce::GetTickCount()) > 0);
}

class KsPvDeviceTest : public ::testing::Test {
 protected:
  KsPvDeviceTest() : device_(ce::test::Options(dir_)) {
    EXPECT_TRUE(ce::sim::ConfigureScreen(device_, 480, 272));
    std::string error;
    card_ = ce::sim::WriteSampleVisuals(device_.FileSystemRoot() / "Card", &error);
    EXPECT_FALSE(card_.empty()) << error;
    EXPECT_TRUE(ce::sim::InstallModule(device_, u"\\Windows\\ksPV.dll", KsPvModule()));
  }
  // A viewer window over the screen with the plug-in's view at (40, 20) 400x240.
  void Run(const std::function<void(Entries&, PvHandle, ce::HWND, Heard&)>& body) {
    device_.NewProcess(u"viewer")->Run([&] {
      const ce::HMODULE m = ce::LoadLibrary(u"ksPV.dll");
      ASSERT_TRUE(m);
      Entries e{Bind<KsPVInit>(m, "ksPVInit"),
                Bind<KsPVCreateView>(m, "ksPVCreateView"),
                Bind<KsPVOpenFile>(m, "ksPVOpenFile"),
                Bind<KsPVSliderShow>(m, "ksPVSliderShow"),
                Bind<KsPVZoom>(m, "ksPVZoom"),
                Bind<KsPVRotate>(m, "ksPVRotate"),
                Bind<KsPVSetEffect>(m, "ksPVSetEffect"),
                Bind<KsPVSetSliderTime>(m, "ksPVSetSliderTime"),
                Bind<KsPVGetPhotoSize>(m, "ksPVGetPhotoSize"),
                Bind<KsCanZoomIn>(m, "ksCanZoomIn"),
                Bind<KsCanZoomOut>(m, "ksCanZoomOut"),
                Bind<KsPVGetThumbNail>(m, "ksPVGetThumbNail"),
                Bind<KsPVGetFileInfo>(m, "ksPVGetFileInfo"),
                Bind<KsPVUnInit>(m, "ksPVUnInit"),
                Bind<KsPVEffectDemo>(m, "ksPVEffectDemo"),
                Bind<KsPVEffectStop>(m, "ksPVEffectStop")};
      ce::WNDCLASS wc{};
      wc.lpfnWndProc = &OwnerProc;
      wc.lpszClassName = u"PvOwner";
      ce::RegisterClass(&wc);
      const ce::HWND owner = ce::CreateWindowEx(0, u"PvOwner", u"viewer", ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 480, 272,
                                                ce::HWND{}, ce::HMENU{}, ce::HINSTANCE{}, nullptr);
      ASSERT_TRUE(owner);
      Heard heard;
      ce::SetWindowLong(owner, ce::GWL_USERDATA, reinterpret_cast<ce::LONG_PTR>(&heard));
      const PvHandle engine = e.init();
      ASSERT_NE(engine, nullptr);
      ASSERT_NE(e.createView(engine, owner, 40, 20, 400, 240, 0xFF00FF), 0);
      body(e, engine, owner, heard);
      EXPECT_EQ(e.uninit(engine), 0);
      ce::SetWindowLong(owner, ce::GWL_USERDATA, 0);
      ce::DestroyWindow(owner);
      ce::FreeLibrary(m);
    });
  }
  ce::sim::Image Shot() { return ce::sim::CaptureScreen(device_); }
  static int Near(uint32_t argb, uint32_t rgb) {
    int worst = 0;
    for (int s = 0; s <= 16; s += 8)
      worst = std::max(worst, std::abs(static_cast<int>((argb >> s) & 0xFF) - static_cast<int>((rgb >> s) & 0xFF)));
    return worst <= 24;
  }

  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::vector<fs::path> card_;
};

constexpr uint32_t kRed = ce::sim::kQuarterColours[0], kGreen = ce::sim::kQuarterColours[1];
constexpr uint32_t kBlue = ce::sim::kQuarterColours[2], kWhite = ce::sim::kQuarterColours[3];

TEST_F(KsPvDeviceTest, APhotoIsFittedZoomedAndTurnedInTheView) {
  std::vector<ce::sim::Image> shots;
  Run([&](Entries& e, PvHandle h, ce::HWND, Heard& heard) {
    // 640x480 in 400x240: fitted 320x240 at x 40 + 40.
    EXPECT_EQ(e.open(h, u"\\Card\\Photos\\Quarters.jpg"), 0);
    Pump(50);
    EXPECT_EQ(heard.messages, (std::vector<ce::UINT>{WM_PV_DECODE_START, WM_PV_DECODE_DONE}));
    int32_t w = 0, hh = 0;
    EXPECT_EQ(e.photoSize(h, &w, &hh), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(hh, 480);
    EXPECT_TRUE(e.canZoomIn(h));
    EXPECT_FALSE(e.canZoomOut(h));
    shots.push_back(Shot());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(e.zoom(h, 1), 0);  // 150, 200, 300, 400 %
    EXPECT_FALSE(e.canZoomIn(h));
    EXPECT_NE(e.zoom(h, 1), 0);
    EXPECT_TRUE(e.canZoomOut(h));
    Pump(50);
    shots.push_back(Shot());
    EXPECT_EQ(e.rotate(h, 90), 0);  // back to the fitted size, turned: 480x640 in 400x240 is 180x240
    EXPECT_NE(e.rotate(h, 45), 0);
    EXPECT_EQ(e.photoSize(h, &w, &hh), 0);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(hh, 640);
    Pump(50);
    shots.push_back(Shot());
  });
  ASSERT_EQ(shots.size(), 3u);
  // Fitted: the quarters around the view's middle (240, 140), black beside the photo.
  const ce::sim::Image& fitted = shots[0];
  EXPECT_TRUE(Near(fitted.At(100, 40), kRed));
  EXPECT_TRUE(Near(fitted.At(380, 40), kGreen));
  EXPECT_TRUE(Near(fitted.At(100, 250), kBlue));
  EXPECT_TRUE(Near(fitted.At(380, 250), kWhite));
  EXPECT_TRUE(Near(fitted.At(60, 140), 0x000000));
  // At 400 % the view shows the middle: the four quarters meet at its centre, none reaches a side.
  const ce::sim::Image& zoomed = shots[1];
  EXPECT_TRUE(Near(zoomed.At(60, 30), kRed));
  EXPECT_TRUE(Near(zoomed.At(420, 30), kGreen));
  EXPECT_TRUE(Near(zoomed.At(60, 250), kBlue));
  EXPECT_TRUE(Near(zoomed.At(420, 250), kWhite));
  // Turned a quarter clockwise: blue top left, red top right, 180 wide around x 240.
  const ce::sim::Image& turned = shots[2];
  EXPECT_TRUE(Near(turned.At(160, 40), kBlue));
  EXPECT_TRUE(Near(turned.At(320, 40), kRed));
  EXPECT_TRUE(Near(turned.At(160, 250), kWhite));
  EXPECT_TRUE(Near(turned.At(320, 250), kGreen));
  EXPECT_TRUE(Near(turned.At(140, 140), 0x000000));
}

// Every format of the card opens; a damaged or missing photo fails with the view cleared and
// the next photo opens as before.
TEST_F(KsPvDeviceTest, EveryFormatOpensAndADamagedPhotoLeavesTheViewUsable) {
  Run([&](Entries& e, PvHandle h, ce::HWND, Heard& heard) {
    for (const char16_t* path :
         {u"\\Card\\Photos\\Quarters.jpg", u"\\Card\\Photos\\Quarters.bmp", u"\\Card\\Photos\\Quarters.gif",
          u"\\Card\\Photos\\Quarters.png", u"\\Card\\Photos\\Portrait.tif", u"\\Card\\Photos\\Large.jpg"}) {
      EXPECT_EQ(e.open(h, path), 0);
    }
    int32_t w = 0, hh = 0;
    e.photoSize(h, &w, &hh);
    EXPECT_EQ(w, 2048);
    EXPECT_EQ(hh, 1536);
    Pump(50);
    heard.messages.clear();
    EXPECT_EQ(e.open(h, u"\\Card\\Photos\\Damaged.jpg"), kPvBadPicture);
    EXPECT_EQ(e.open(h, u"\\Card\\Photos\\None.jpg"), kPvNoFile);
    Pump(50);
    EXPECT_EQ(heard.messages.size(), 4u);  // each failure still ends its decode
    EXPECT_NE(e.photoSize(h, &w, &hh), 0);
    EXPECT_FALSE(e.canZoomIn(h));
    EXPECT_EQ(e.open(h, u"\\Card\\Photos\\Quarters.png"), 0);
    EXPECT_TRUE(e.canZoomIn(h));
  });
}

// Slides every second with a wipe from the left: half-way through the transition the left of
// the view shows the new photo and the right the old; at its end 1227 names the new photo.
TEST_F(KsPvDeviceTest, TheSlideShowWipesToTheNextPhotoOnTheDeviceClock) {
  ce::sim::Image middle;
  Run([&](Entries& e, PvHandle h, ce::HWND, Heard& heard) {
    EXPECT_EQ(e.open(h, u"\\Card\\Photos\\Quarters.png"), 0);
    EXPECT_EQ(e.setEffect(h, 2), 0);
    EXPECT_NE(e.setEffect(h, 13), 0);
    EXPECT_EQ(e.setSlideTime(h, 1000), 0);
    const std::u16string portrait = u"\\Card\\Photos\\Portrait.tif";
    const std::u16string damaged = u"\\Card\\Photos\\Damaged.jpg";
    const std::u16string png = u"\\Card\\Photos\\Quarters.png";
    const char16_t* paths[] = {png.c_str(), damaged.c_str(), portrait.c_str()};
    EXPECT_EQ(e.slideShow(h, paths, 3, 0), 0);
    heard.messages.clear();
    Pump(900);
    EXPECT_TRUE(heard.slides.empty());
    Pump(370);  // the damaged photo is passed over; 0.25 s into the portrait's wipe
    middle = Shot();
    Pump(600);
    ASSERT_EQ(heard.slides.size(), 1u);
    EXPECT_EQ(heard.slides[0], portrait);
    EXPECT_EQ(e.open(h, portrait.c_str()), 0);  // the screen opens the announced photo: no new decode
    int32_t w = 0, hh = 0;
    e.photoSize(h, &w, &hh);
    EXPECT_EQ(w, 300);
    Pump(1000);
    EXPECT_EQ(heard.slides.size(), 2u);  // round again to the first photo
    EXPECT_EQ(heard.slides.back(), png);
  });
  // The portrait (300x400 in 400x240: 180x240 at x 40 + 110) has come in from the left.
  EXPECT_TRUE(Near(middle.At(170, 40), kRed));      // new: the portrait's top-left quarter
  EXPECT_TRUE(Near(middle.At(100, 60), 0x000000));  // new: black beside the portrait (the png was red)
  EXPECT_TRUE(Near(middle.At(380, 250), kWhite));   // old: the png's bottom-right quarter
}

// The settings screen's preview: picture A in the given window, a moment later the effect to B;
// stopping takes the demonstration away, and a second stop has nothing to stop.
TEST_F(KsPvDeviceTest, TheEffectDemoShowsAThenFadesToBInThePreviewWindow) {
  std::vector<ce::sim::Image> shots;
  Run([&](Entries& e, PvHandle h, ce::HWND owner, Heard&) {
    const ce::HWND preview = ce::CreateWindowEx(0, u"PvOwner", u"preview", ce::WS_CHILD | ce::WS_VISIBLE, 300, 200, 160,
                                                60, owner, ce::HMENU{}, ce::HINSTANCE{}, nullptr);
    ASSERT_TRUE(preview);
    EXPECT_NE(e.effectDemo(h, preview, u"\\Card\\Photos\\Quarters.png", u"\\Card\\Photos\\Quarters.bmp", 13), 0);
    EXPECT_EQ(e.effectDemo(h, preview, u"\\Card\\Photos\\Quarters.png", u"\\Card\\Photos\\Portrait.tif", 1), 0);
    Pump(100);
    shots.push_back(Shot());
    Pump(650);  // 0.5 s on A, then 0.25 s into the half-second fade
    shots.push_back(Shot());
    Pump(500);
    shots.push_back(Shot());
    EXPECT_EQ(e.effectStop(h), 0);
    EXPECT_NE(e.effectStop(h), 0);
  });
  ASSERT_EQ(shots.size(), 3u);
  // In 160x60 the landscape A is 80x60 from x 40, the portrait B 45x60 from x 57: at x 45 A's red
  // quarter fades to the black beside B.
  EXPECT_TRUE(Near(shots[0].At(345, 210), kRed));
  EXPECT_TRUE(Near(shots[1].At(345, 210), 0x701010));
  EXPECT_TRUE(Near(shots[2].At(345, 210), 0x000000));
  EXPECT_TRUE(Near(shots[2].At(370, 210), kRed));  // B's own red quarter
}

TEST_F(KsPvDeviceTest, ThumbnailsAndFileInformation) {
  Run([&](Entries& e, PvHandle h, ce::HWND, Heard&) {
    const ce::HBITMAP thumb = e.thumbnail(h, u"\\Card\\Photos\\Large.jpg", 80, 60);
    ASSERT_TRUE(thumb);
    ce::BITMAP info{};
    ASSERT_NE(ce::GetObject(thumb, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 80);
    EXPECT_EQ(info.bmHeight, 60);
    const auto* px = static_cast<const uint32_t*>(info.bmBits);
    ASSERT_NE(px, nullptr);
    EXPECT_TRUE(Near(px[10 * 80 + 10], kRed));
    EXPECT_TRUE(Near(px[50 * 80 + 70], kWhite));
    ce::DeleteObject(thumb);
    EXPECT_FALSE(e.thumbnail(h, u"\\Card\\Photos\\Damaged.jpg", 80, 60));
    int32_t w = 0, hh = 0;
    EXPECT_EQ(e.fileInfo(h, u"\\Card\\Photos\\Portrait.tif", &w, &hh), 0);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(hh, 400);
    EXPECT_NE(e.fileInfo(h, u"\\Card\\Photos\\Damaged.jpg", &w, &hh), 0);
    EXPECT_EQ(w, 0);
  });
}

}  // namespace
}  // namespace kspv
