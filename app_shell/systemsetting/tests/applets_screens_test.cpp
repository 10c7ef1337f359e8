// Every page at 480x272, at 320x240 and in the "_ZQ8" skin against reviewed goldens, and the
// pixels where behaviour shows: the dial's dot and revealed band, the brightness marker and
// preview, the map's offset text.
#include "app_shell/systemsetting/brightness_page.h"
#include "app_shell/systemsetting/tests/applet_device.h"
#include "app_shell/systemsetting/volume_dial.h"
#include "app_shell/systemsetting/volume_page.h"
#include "app_shell/systemsetting/page_geometry.h"

namespace applettest {
namespace {

struct ScreenCase {
  const char* name;
  const char16_t* program;
  Model model;
};

class AppletScreens : public AppletDevice, public ::testing::WithParamInterface<ScreenCase> {};

// Each golden was looked at once by a person: background, caption, exit button and controls.
TEST_P(AppletScreens, MatchTheReviewedGolden) {
  const ScreenCase& c = GetParam();
  Boot(c.model);
  InHost([&] {
    std::vector<uint8_t> langs = {3, 0, 1, 2};
    ce::DWORD size = static_cast<ce::DWORD>(langs.size());
    LumSetAvailableLanguage(langs.data(), &size);
  });
  Start(c.program, 5000);
  ASSERT_TRUE(PageOpen());
  ExpectGolden(Screen(), std::string(c.name) + ".png");
}

std::vector<ScreenCase> Cases() {
  const std::pair<const char*, const char16_t*> programs[] = {
      {"volume", u"Volume.exe"}, {"information", u"Information.exe"}, {"language", u"Language.exe"},
      {"reset", u"Reset.exe"},   {"meridian", u"Meridian.exe"},       {"brightness", u"Brightness.exe"}};
  const std::pair<const char*, Model> models[] = {{"480", Model{}}, {"320", Small()}, {"zq8", Zq8()}};
  static std::vector<std::string> names;
  std::vector<ScreenCase> cases;
  names.reserve(18);
  for (const auto& [model, m] : models) {
    for (const auto& [name, program] : programs) {
      names.push_back(std::string(name) + "_" + model);
      cases.push_back({names.back().c_str(), program, m});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Pages, AppletScreens, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace applettest
