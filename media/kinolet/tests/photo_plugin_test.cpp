// CPhotoPlugin: where "ksPV.dll" is looked for, the failure value of every call without it or
// without its init entry, the engine handle passed first, and the plug-in freed with its engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/sim/sample_visuals.h"
#include "media/kinolet/io/photo_plugin.h"
#include "media/kinolet/tests/kinolet_test_support.h"

namespace kinolet {
namespace {

// Where the plug-in is installed; empty: nowhere.
struct Place {
  // Full device path of the plug-in with its file name; when it is null, the install step is
  // skipped.
  const char16_t* path;
  // Whether CPhotoPlugin should find the plug-in there; it also selects which half of the checks
  // runs.
  bool ready;
};

// Each place gets a fresh device, so a plug-in installed for one case cannot be found in the next.
// The module is installed before the run, and CPhotoPlugin is constructed inside it.
TEST(PhotoPluginTest, FoundInTheProgramFolderItsFiltersFolderOrByNameElseEveryCallFails) {
  const Place places[] = {{u"\\ShellDisk\\VideoPlayer\\ksPV.dll", true},
                          {u"\\ShellDisk\\VideoPlayer\\Filters\\ksPV.dll", true},
                          {u"\\Windows\\ksPV.dll", true},
                          {u"\\ShellDisk\\Other\\ksPV.dll", false},
                          {nullptr, false}};
  for (const Place& place : places) {
    SCOPED_TRACE(place.path != nullptr ? test::Narrow(place.path) : "nowhere");
    test::PlayerDevice player;
    std::string error;
    const ce::sim::RgbPicture picture = ce::sim::QuartersPicture(64, 48);
    const std::vector<uint8_t> png = ce::sim::EncodePhoto(ce::sim::PhotoFormat::Png, picture, &error);
    player.Write("SDMMC/a.png", std::string(png.begin(), png.end()));
    if (place.path != nullptr) {
      ASSERT_TRUE(ce::sim::InstallModule(player.device(), place.path, kspv::KsPvModule()));
    }
    player.Run([&] {
      CPhotoPlugin plugin;
      EXPECT_EQ(plugin.IsReady(), place.ready);
      int32_t w = 0, h = 0;
      // Called in both cases: a ready plug-in must return a bitmap, a missing one a null handle.
      const ce::HBITMAP thumb = plugin.GetThumbNail(u"\\SDMMC\\a.png", 32, 24);
      if (place.ready) {
        EXPECT_EQ(plugin.GetFileInfo(u"\\SDMMC\\a.png", &w, &h), 0);
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 48);
        EXPECT_TRUE(thumb);
        // The caller owns the returned bitmap and has to delete it.
        ce::DeleteObject(thumb);
        // Leaves only the lambda; the loop goes on with the next place.
        return;
      }
      // The failure value depends on the call: 0 from CreateView, -1 from the calls that return a
      // status or result, false from the zoom queries and a null bitmap from GetThumbNail.
      EXPECT_EQ(plugin.CreateView(ce::HWND{}, 0, 0, 10, 10, 0), 0);
      EXPECT_EQ(plugin.OpenFile(u"\\SDMMC\\a.png"), -1);
      const char16_t* paths[] = {u"\\SDMMC\\a.png"};
      EXPECT_EQ(plugin.SliderShow(paths, 1, 0), -1);
      EXPECT_EQ(plugin.Zoom(true), -1);
      EXPECT_EQ(plugin.Rotate(90), -1);
      EXPECT_EQ(plugin.SetEffect(1), -1);
      EXPECT_EQ(plugin.EffectDemo(ce::HWND{}, u"a", u"b", 1), -1);
      EXPECT_EQ(plugin.EffectStop(), -1);
      EXPECT_EQ(plugin.SetSliderTime(4000), -1);
      EXPECT_EQ(plugin.GetPhotoSize(&w, &h), -1);
      EXPECT_FALSE(plugin.CanZoomIn());
      EXPECT_FALSE(plugin.CanZoomOut());
      EXPECT_FALSE(thumb);
      EXPECT_EQ(plugin.GetFileInfo(u"\\SDMMC\\a.png", &w, &h), -1);
    });
  }
}

// A plug-in with only some entries: what it was called with, in order.
struct Calls {
  std::vector<std::string> log;
};
Calls g_calls;  // the fake entries are plain functions

// The handle is just a recognizable number. The fakes print it and never use it as an address.
kspv::PvHandle FakeInit() {
  g_calls.log.push_back("init");
  return reinterpret_cast<kspv::PvHandle>(0x5EED);
}
// Returns 7, which is neither the 0 of success nor the -1 of failure, so the test can tell that
// the plug-in's own result is passed on.
int32_t FakeRotate(kspv::PvHandle h, int32_t degrees) {
  g_calls.log.push_back("rotate " + std::to_string(reinterpret_cast<uintptr_t>(h)) + " " + std::to_string(degrees));
  return 7;
}
int32_t FakeUnInit(kspv::PvHandle h) {
  g_calls.log.push_back("uninit " + std::to_string(reinterpret_cast<uintptr_t>(h)));
  return 0;
}
// Returning TRUE from the entry point lets the library load succeed.
ce::BOOL FakeEntry(ce::HINSTANCE, ce::DWORD, ce::LPVOID) { return ce::TRUE; }

// Follows the handle through the log: 0x5EED is 24301, so a rotation by 270 is logged as "rotate
// 24301 270". Without the init entry the log must stay empty, although the rotate and uninit
// entries are exported.
TEST(PhotoPluginTest, TheEngineHandleGoesFirstAndAMissingEntryOrInitFails) {
  struct Case {
    const char* what;
    bool withInit;
    std::vector<std::string> expected;
  };
  const std::string engine = std::to_string(0x5EED);
  const Case cases[] = {
      {"with init", true, {"init", "rotate " + engine + " 270", "uninit " + engine}},
      {"without init", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is a global, so lines of the previous case would otherwise remain in it.
    g_calls.log.clear();
    test::PlayerDevice player;
    ce::sim::ModuleSpec spec{"ksPV.dll", &FakeEntry, {}};
    if (c.withInit) spec.exports.push_back({"ksPVInit", reinterpret_cast<ce::FARPROC>(&FakeInit)});
    spec.exports.push_back({"ksPVRotate", reinterpret_cast<ce::FARPROC>(&FakeRotate)});
    spec.exports.push_back({"ksPVUnInit", reinterpret_cast<ce::FARPROC>(&FakeUnInit)});
    ASSERT_TRUE(ce::sim::InstallModule(player.device(), u"\\ShellDisk\\VideoPlayer\\ksPV.dll", spec));
    player.Run([&] {
      CPhotoPlugin plugin;
      EXPECT_EQ(plugin.Rotate(270), c.withInit ? 7 : -1);
      EXPECT_EQ(plugin.OpenFile(u"\\x.jpg"), -1);  // not exported
    });
    // Compared after the run, because the "uninit" line is written only when the plug-in object is
    // destroyed at the end of the lambda.
    EXPECT_EQ(g_calls.log, c.expected);
  }
}

}  // namespace
}  // namespace kinolet
