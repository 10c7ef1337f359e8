// Every page at 480x272, at 320x240 and in the "_ZQ8" skin against reviewed goldens, and the
// pixels where behaviour shows: the dial's dot and revealed band, the brightness marker and
// preview, the map's offset text.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "app_shell/systemsetting/brightness_page.h"
#include "app_shell/systemsetting/tests/applet_device.h"
#include "app_shell/systemsetting/volume_dial.h"
#include "app_shell/systemsetting/volume_page.h"
#include "app_shell/systemsetting/page_geometry.h"
#include "tools/testsupport/screen_ocr.h"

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

// Compared without spaces, in lower case, O read as 0 and l as 1.
std::string Normal(const std::string& text) {
  std::string out;
  for (char c : testsupport::OcrLowered(text)) {
    if (c == ' ') continue;
    out += c == 'o' ? '0' : c == 'l' ? '1' : c;
  }
  return out;
}

// The fewest edits that turn `want` into some part of one line of `read`.
size_t EditsToALine(const std::string& want, const std::string& read) {
  size_t best = want.size();
  std::istringstream lines(read);
  for (std::string line; std::getline(lines, line);) {
    const std::string l = Normal(line);
    std::vector<size_t> prev(l.size() + 1, 0), cur(l.size() + 1);
    for (size_t i = 1; i <= want.size(); ++i) {
      cur[0] = i;
      for (size_t j = 1; j <= l.size(); ++j) {
        cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (want[i - 1] == l[j - 1] ? 0 : 1)});
      }
      std::swap(prev, cur);
    }
    best = std::min(best, *std::min_element(prev.begin(), prev.end()));
  }
  return best;
}

// The Information page as a person opens it, on a model of the size and project given.
class InformationPage : public AppletDevice {
 protected:
  ce::sim::Image Open(bool large, uint32_t project, const ce::sim::HardwareIdentity& identity, int uuidStyle = -1) {
    Model m = large ? Model{} : Small();
    m.real_fonts = true;
    m.flags[u"Project_Define"] = project;
    Boot(m, &identity);
    if (uuidStyle >= 0) SetUuidStyle(uuidStyle);
    Start(u"Information.exe", 3000);
    return Screen();
  }

  // The model file's "UUIDStyle" (a single digit in the image's file).
  void SetUuidStyle(int style) {
    const auto ini = root_ / "fs" / "ShellDisk" / "Shell" / "ZUVovud.ini";
    std::ifstream in(ini, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::string s = text.str();
    const size_t at = s.find("UUIDStyle=");
    ASSERT_NE(at, std::string::npos);
    s[at + 10] = static_cast<char>('0' + style);
    std::ofstream(ini, std::ios::binary) << s;
  }
};

// The information page's text stays inside the panel of its image in both layouts (wide:
// projects 5 and 501-503; standard: the others) at both sizes: beside the panel, within its
// height, every pixel is the background's dark (the text is white).
TEST_F(InformationPage, TextStaysInsideItsPanel) {
  struct Case {
    bool large;
    uint32_t project;
    ce::RECT panel;  // the frame of "information.png"
  };
  const Case cases[] = {{true, 501, {20, 45, 460, 265}},
                        {true, 5, {20, 45, 460, 265}},
                        {true, 1, {20, 45, 460, 265}},
                        {false, 501, {10, 40, 310, 230}},
                        {false, 1, {10, 40, 310, 230}}};
  ce::sim::HardwareIdentity identity;
  identity.uuid = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  identity.serialNumber = "SN4827193650";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.large ? "480x272" : "320x240") << " project " << c.project);
    const ce::sim::Image shot = Open(c.large, c.project, identity);
    int outside = 0, inside = 0, firstX = shot.width;
    for (int y = c.panel.top; y < c.panel.bottom; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const uint32_t p = shot.At(x, y);
        const bool bright = ((p >> 16) & 0xFF) > 140 && ((p >> 8) & 0xFF) > 140 && (p & 0xFF) > 140;
        if (!bright) continue;
        const bool in = x > c.panel.left && x < c.panel.right - 1;
        (in ? inside : outside) += 1;
        if (!in) firstX = std::min(firstX, x);
      }
    }
    EXPECT_GT(inside, 2000) << "the lines are drawn";
    EXPECT_EQ(outside, 0) << "text beside the panel, from x = " << firstX;
    EndDevice();
  }
}

// The information lines keep one left edge when one of them outgrows its row (a 20-character
// serial number, the dashed identifier, a long system version): the whole column starts further
// left instead of that line alone. The left edge of each text band of the panel (the wide
// layout's centred model line aside) lies within a glyph's bearing of the others'.
TEST_F(InformationPage, LongLinesKeepTheColumnsLeftEdge) {
  struct Case {
    bool large;
    uint32_t project;
    int uuidStyle;
    ce::RECT panel;
  };
  const Case cases[] = {{true, 1, 1, {20, 45, 460, 265}},   {true, 1, 0, {20, 45, 460, 265}},
                        {true, 501, 1, {20, 45, 460, 265}}, {true, 501, 0, {20, 45, 460, 265}},
                        {false, 1, 1, {10, 40, 310, 230}},  {false, 1, 0, {10, 40, 310, 230}},
                        {false, 501, 0, {10, 40, 310, 230}}};
  ce::sim::HardwareIdentity identity;
  identity.uuid = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  identity.serialNumber = "ABCDEFGHIJKLMNOPQRST";
  identity.stepLoaderVersion = u"2.4.7 build 1187 (release candidate)";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.large ? "480x272" : "320x240") << " project " << c.project << " style "
                                    << c.uuidStyle);
    const ce::sim::Image shot = Open(c.large, c.project, identity, c.uuidStyle);
    auto bright = [&](int x, int y) {
      const uint32_t p = shot.At(x, y);
      return ((p >> 16) & 0xFF) > 140 && ((p >> 8) & 0xFF) > 140 && (p & 0xFF) > 140;
    };
    std::vector<int> lefts;  // the left edge of each band of text rows
    int bandLeft = -1;
    for (int y = c.panel.top + 1; y < c.panel.bottom; ++y) {
      int rowLeft = -1;
      for (int x = c.panel.left + 1; x < c.panel.right - 1 && rowLeft < 0; ++x) {
        if (bright(x, y)) rowLeft = x;
      }
      if (rowLeft >= 0) {
        bandLeft = bandLeft < 0 ? rowLeft : std::min(bandLeft, rowLeft);
      } else if (bandLeft >= 0) {
        lefts.push_back(bandLeft);
        bandLeft = -1;
      }
    }
    if (bandLeft >= 0) lefts.push_back(bandLeft);
    if (c.project == 501 && !lefts.empty()) lefts.erase(lefts.begin());  // the centred model line
    ASSERT_GE(lefts.size(), 5u);
    const auto [lo, hi] = std::minmax_element(lefts.begin(), lefts.end());
    std::ostringstream all;
    for (int x : lefts) all << x << ' ';
    EXPECT_LE(*hi - *lo, 3) << "band left edges: " << all.str();
    EndDevice();
  }
}

// The information lines stand one below the other at one pitch down the panel, with no empty
// row between them, and the last one clear of the panel's frame: here the serial number, the
// Bluetooth version and the identifier, a row each at 480x272 without a DTV line.
TEST_F(InformationPage, TheLinesStandEvenlyDownThePanel) {
  const ce::RECT panel{20, 45, 460, 265};
  ce::sim::HardwareIdentity identity;
  identity.serialNumber = "SN000000000001";
  Model m;
  m.real_fonts = true;
  Boot(m, &identity);
  SetUuidStyle(1);
  InHost([] {
    constexpr char16_t kFirmware[] = u"BTM 2.1";  // as the Bluetooth module reports it
    SetStrToHKLM(kFirmware, u"Platform", u"BtFirmWare", sizeof kFirmware);
  });
  Start(u"Information.exe", 3000);
  const ce::sim::Image shot = Screen();
  auto bright = [&](int x, int y) {
    const uint32_t p = shot.At(x, y);
    return ((p >> 16) & 0xFF) > 140 && ((p >> 8) & 0xFF) > 140 && (p & 0xFF) > 140;
  };
  std::vector<std::pair<int, int>> bands;  // first and last row of each band of text
  for (int y = panel.top + 1; y < panel.bottom - 1; ++y) {
    bool any = false;
    for (int x = panel.left + 1; x < panel.right - 1 && !any; ++x) any = bright(x, y);
    if (!any) continue;
    if (bands.empty() || bands.back().second < y - 1) {
      bands.push_back({y, y});
    } else {
      bands.back().second = y;
    }
  }
  std::ostringstream all;
  for (const auto& [top, bottom] : bands) all << top << '-' << bottom << ' ';
  ASSERT_EQ(bands.size(), 8u) << all.str();
  const int pitch = bands[1].first - bands[0].first;
  for (size_t i = 2; i < bands.size(); ++i) {
    EXPECT_NEAR(bands[i].first - bands[i - 1].first, pitch, 2) << "band " << i << ": " << all.str();
  }
  EXPECT_LE(bands.back().second, panel.bottom - 6) << all.str();
}

// What a person reads on the information page, in both layouts at both sizes: every line
// whole, none cut by its row, the screen's edge or its bottom (a slip of the reader in five
// characters allowed).
TEST_F(InformationPage, LinesReadWholeAtBothSizesAndLayouts) {
  if (!testsupport::OcrAvailable()) GTEST_SKIP() << "tesseract is not installed";
  ce::sim::HardwareIdentity identity;
  identity.uuid = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  identity.atpVersion = 0x04030201;
  identity.serialNumber = "SN4827193650";
  identity.stepLoaderVersion = u"2.4.7";
  identity.ebootVersion = u"3.6.8";
  struct Case {
    bool large;
    uint32_t project;
    std::vector<std::string> lines;
  };
  const std::vector<std::string> shared = {"Operating system : 5.0.1.2",
                                           "GPS version :", "Serial number : SN4827193650",
                                           "BT Version :", "UUID : 12345678-9ABC-DEF0-0123-456789ABCDEF"};
  std::vector<std::string> wide = {"Model : Navigator", "StepLDR : 2.4.7", "EBoot : 3.6.8", "VideoPlayer : 2001"};
  wide.insert(wide.end(), shared.begin(), shared.end());
  std::vector<std::string> standard480 = {"Model : PND-480", "BootLoader : 4.3.2.1"};
  standard480.insert(standard480.end(), shared.begin(), shared.end());
  std::vector<std::string> standard320 = standard480;
  standard320[0] = "Model : PND-320";
  const Case cases[] = {{true, 501, wide}, {false, 501, wide}, {true, 1, standard480}, {false, 1, standard320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.large ? "480x272" : "320x240") << " project " << c.project);
    const ce::sim::Image shot = Open(c.large, c.project, identity);
    const auto read = testsupport::OcrText(shot, {0, 38, shot.width, shot.height});
    ASSERT_TRUE(read);
    for (const std::string& line : c.lines) {
      const std::string want = Normal(line);
      EXPECT_LE(EditsToALine(want, *read), want.size() / 5) << line << " in:\n" << *read;
    }
    EndDevice();
  }
}

}  // namespace
}  // namespace applettest
