// The launcher's layout as a pure function of the screen and the model flags, the default
// favourites, the slide steps and the stored phone name.
#include <gtest/gtest.h>

#include <numeric>

#include "app_shell/startdeck/launcher_layout.h"
#include "app_shell/startdeck/phone_name.h"
#include "ce/codepage.h"

namespace startdeck {
namespace {

// Hidden buttons keep their slot in PageHomes and get an off-screen home. The two parking places
// differ, so the test looks at the signs rather than at one position.
bool Parked(ce::POINT p) { return p.x < 0 && p.y < 0; }

// Types shown on a page, in slot order.
std::vector<int> Shown(Page page, const ModelFlags& f, bool large) {
  const std::vector<ce::POINT> homes = PageHomes(page, f, large);
  std::vector<int> out;
  for (size_t slot = 0; slot < homes.size(); ++slot) {
    // The index into the unfiltered homes is the slot, so gaps must stay until TypeOfSlot has been
    // asked. With language and zone off, slot 1 is parked and type 2 drops out, yet slot 2 still
    // yields type 3.
    if (!Parked(homes[slot])) out.push_back(TypeOfSlot(page, static_cast<int>(slot)));
  }
  return out;
}

// One row of the page table. `homes` runs parallel to `shown`, both in slot order without the
// parked buttons.
struct PageCase {
  const char* name;
  ModelFlags flags;
  bool large;
  Page page;
  std::vector<int> shown;
  std::vector<ce::POINT> homes;  // of the shown buttons; empty: not checked
};

TEST(LauncherLayout, PagesShowWhatTheModelAllowsInTheRowOfTheirCount) {
  ModelFlags all;
  all.hwSku = 1;
  all.projectDefine = 141;
  all.enableEntVideo = all.enableEntDtv = all.enableDun = 1;
  ModelFlags bare;
  bare.disableSysLang = bare.disableSysMeridian = 1;
  // This model and `zq` share SKU 2 and differ in the TV flag alone, so the pair shows which flag
  // brings type 11 there.
  ModelFlags sku2dtv;
  sku2dtv.hwSku = 2;
  sku2dtv.enableEntDtv = 1;
  ModelFlags zq;
  zq.hwSku = 2;
  zq.enableZq6Zq7Dtv = 1;
  // On the large screen the count picks the grid: two or three buttons share one row at y 120,
  // four form a 2x2 at x 139 and 261, and five use columns 91, 197 and 303 with the last two
  // filling the second row from the left.
  const PageCase cases[] = {
      {"language and zone off: 2x2",
       bare,
       true,
       kPageSystem,
       {1, 3, 5, 6},
       {{139, 80}, {261, 80}, {139, 183}, {261, 183}}},
      {"full system page, small set",
       ModelFlags{},
       false,
       kPageSystem,
       {1, 2, 3, 4, 5, 6},
       {{46, 73}, {130, 73}, {211, 73}, {46, 166}, {130, 166}, {211, 166}}},
      {"141: five entertainment buttons, camera never",
       all,
       true,
       kPageEntertainment,
       {8, 7, 9, 11, 12},
       {{91, 80}, {197, 80}, {303, 80}, {91, 183}, {197, 183}}},
      {"music and photo at least", ModelFlags{}, true, kPageEntertainment, {8, 7}, {{139, 120}, {261, 120}}},
      {"no digital TV on SKU 2", sku2dtv, true, kPageEntertainment, {8, 7}, {}},
      {"the ZQ6/ZQ7 flag brings it back",
       zq,
       true,
       kPageEntertainment,
       {8, 7, 11},
       {{91, 120}, {197, 120}, {303, 120}}},
      {"dial-up on", all, true, kPageCommunication, {13, 14, 15, 16, 17}, {}},
      {"dial-up off",
       ModelFlags{},
       true,
       kPageCommunication,
       {13, 14, 15, 16},
       {{139, 80}, {261, 80}, {139, 183}, {261, 183}}},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shown(c.page, c.flags, c.large), c.shown);
    if (c.homes.empty()) continue;
    const std::vector<ce::POINT> homes = PageHomes(c.page, c.flags, c.large);
    std::vector<ce::POINT> got;
    for (const ce::POINT& p : homes) {
      if (!Parked(p)) got.push_back(p);
    }
    // Must stop the test on a mismatch, because the loop below indexes c.homes by the size of
    // `got`.
    ASSERT_EQ(got.size(), c.homes.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].x, c.homes[i].x);
      EXPECT_EQ(got[i].y, c.homes[i].y);
    }
  }
  // Hidden entertainment and system buttons are parked at (-200,-200), dial-up at (-100,-100).
  EXPECT_EQ(PageHomes(kPageSystem, bare, true)[1].x, -200);
  // Slot 4 is type 17, the last of the five, which needs enableDun.
  EXPECT_EQ(PageHomes(kPageCommunication, ModelFlags{}, true)[4].x, -100);
}

TEST(LauncherLayout, CommunicationTabOnlyOnTheLargeScreenWithBluetooth) {
  struct Case {
    int width, height;
    bool bluetooth;
    bool communication;
    bool large;
  } cases[] = {{480, 272, true, true, true},
               {480, 272, false, false, true},
               {320, 240, true, false, false},
               {640, 480, true, false, false}};
  for (const Case& c : cases) {
    const Geometry g = MakeGeometry(c.width, c.height, c.bluetooth);
    EXPECT_EQ(g.large, c.large) << c.width;
    // A left edge of -1 marks a tab that is not laid out. 640x480 gets neither the large layout
    // nor this tab, so `large` does not simply mean more pixels.
    EXPECT_EQ(g.tabs[2].left != -1, c.communication) << c.width << " bt " << c.bluetooth;
  }
  // Without Bluetooth the remaining tabs are placed differently: the first tab and the fly target
  // start at 30, while with it the target is at 34.
  const Geometry noBt = MakeGeometry(480, 272, false);
  EXPECT_EQ(noBt.tabs[0].top, 30);
  EXPECT_EQ(noBt.flyTarget.y, 30);
  EXPECT_EQ(MakeGeometry(480, 272, true).flyTarget.y, 34);
  EXPECT_EQ(MakeGeometry(320, 240, true).clock.right, 80);
}

// For SKU 1 the base list is 0, 8, 7, 3. The TV flag inserts 11 right after 0, and the video flag
// inserts 9 between 8 and 7. SKU 2 gets 0, 8, 7 even with both flags on, and SKUs 0 and 3 get an
// empty list.
TEST(LauncherLayout, DefaultFavouritesByModel) {
  struct Case {
    uint32_t sku, video, dtv;
    std::vector<int> types;
  } cases[] = {{1, 1, 1, {0, 11, 8, 9, 7, 3}},
               {1, 0, 1, {0, 11, 8, 7, 3}},
               {1, 1, 0, {0, 8, 9, 7, 3}},
               {1, 0, 0, {0, 8, 7, 3}},
               {2, 1, 1, {0, 8, 7}},
               {3, 1, 1, {}},
               {0, 0, 0, {}}};
  for (const Case& c : cases) {
    ModelFlags f;
    f.hwSku = c.sku;
    f.enableEntVideo = c.video;
    f.enableEntDtv = c.dtv;
    EXPECT_EQ(DefaultFavourites(f), c.types) << "sku " << c.sku << " video " << c.video << " dtv " << c.dtv;
  }
}

TEST(LauncherLayout, PicturesFollowTheModelVariants) {
  ModelFlags zq8;
  zq8.projectDefine = 5;
  zq8.hwSku = 1;
  EXPECT_EQ(TypeImage(0, true, zq8), u"\\ZOVORad\\480X272\\480X272BTN_veroZQ8.png");
  EXPECT_EQ(TypeImage(7, true, zq8), u"\\ZOVORad\\480X272\\480X272BTN_camera.png");
  EXPECT_EQ(TypeImage(9, true, zq8), u"\\ZOVORad\\480X272\\480X272BTN_video.png");
  EXPECT_EQ(TabImage(2, true, zq8), u"\\ZOVORad\\480X272\\480X272ListBtnCom.png");
  EXPECT_EQ(TabImage(3, true, zq8), u"\\ZOVORad\\480X272\\480X272ListBtnSYS_ZQ8.png");
  EXPECT_EQ(TypeImage(9, false, zq8), u"\\ZOVORad\\320X240\\320X240BTN_Ent_Video.png");
  // The small layout has no communication tab, so its picture path is empty.
  EXPECT_EQ(TabImage(2, false, zq8), u"");
  // The path does not depend on the button being shown: default flags leave type 12 off the large
  // entertainment page, yet it has a picture.
  EXPECT_EQ(TypeImage(12, false, ModelFlags{}), u"\\ZOVORad\\320X240\\320X240BTN_Explorer.png");
  // Every type has a caption and the launch code of its button.
  const ce::WPARAM codes[kTypeCount] = {4, 11, 13, 14, 17, 15, 16, 6, 5, 7, 8, 9, 10, 18, 19, 20, 21, 22};
  // Codes do not follow type order (type 4 gives 17, type 5 gives 15), so each is pinned here.
  for (int t = 0; t < kTypeCount; ++t) EXPECT_EQ(LaunchCode(t), codes[t]) << t;
  // Types run from 0 to 17; an index on either side of that range gives 0, which is no button's
  // code.
  EXPECT_EQ(LaunchCode(18), 0u);
  EXPECT_EQ(LaunchCode(-1), 0u);
}

TEST(LauncherLayout, SlideStepsAndStepTables) {
  // v(t) = W/300 - W t/180000 px/ms; step = (v(a) + v(b)) (b - a) / 2, at least 1.
  struct Case {
    // The step is cut to an integer, not rounded: 19.91 gives 19 and 46.8 gives 46. That makes
    // exact integers fragile: 91..109 is exactly 16 but must give 15, so changing the float type
    // or the order of operations can move a step by one pixel.
    int a, b, width, step;
  } cases[] = {
      {0, 10, 320, 10},     // (1.0667 + 1.0489) * 10 / 2 = 10.58
      {0, 40, 320, 41},     // (1.0667 + 0.9956) * 40 / 2 = 41.24
      {300, 340, 320, 19},  // (0.5333 + 0.4622) * 40 / 2 = 19.91
      {580, 600, 320, 1},   // 0.38: at least one pixel
      {700, 730, 320, 1},   // past 600 ms the speed is negative
      {0, 30, 480, 46},     // (1.6 + 1.52) * 30 / 2 = 46.8
      // Single precision decides where the exact value is an integer: 16 and 34 in double.
      {91, 109, 320, 15},
      {140, 185, 320, 35},
  };
  for (const Case& c : cases) EXPECT_EQ(SlideStep(c.a, c.b, c.width), c.step) << c.a << ".." << c.b;
  const Geometry large = MakeGeometry(480, 272, true), small = MakeGeometry(320, 240, true);
  // The steps must add up to the full travel, or a sliding page would stop short of its place or
  // overshoot it.
  EXPECT_EQ(std::accumulate(large.slideSteps.begin(), large.slideSteps.end(), 0), large.pageAreaWidth);
  EXPECT_EQ(large.pageAreaWidth, 393);
  EXPECT_EQ(std::accumulate(small.slideSteps.begin(), small.slideSteps.end(), 0), 254);
  // Push-out steps: the entries from the last down to index 5.
  EXPECT_EQ(large.slideSteps.size() - 5, 8u);
  // Twelve small-screen steps leave indices 11 down to 5, which is seven; the large screen has
  // thirteen.
  EXPECT_EQ(small.slideSteps.size() - 5, 7u);
}

TEST(PhoneName, UnitsCarryUtf8Bytes) {
  auto stored = [](std::string bytes) {
    std::u16string units;
    // The loop variable is unsigned so that 0xC3 becomes unit 0x00C3; a signed char would be
    // sign-extended to 0xFFC3.
    for (unsigned char c : bytes) units.push_back(c);
    return units;
  };
  EXPECT_EQ(DecodeStoredPhoneName(stored("Nokia")), u"Nokia");
  EXPECT_EQ(DecodeStoredPhoneName(stored("J\xC3\xBCrgen's \xE2\x82\xAC")), u"J\u00FCrgen's \u20AC");
  // Four bytes become one code point above U+FFFF, which takes a surrogate pair in the result.
  EXPECT_EQ(DecodeStoredPhoneName(stored("\xF0\x9F\x93\xB1")), u"\U0001F4F1");
  EXPECT_EQ(DecodeStoredPhoneName(stored("a\xC3")), u"a\uFFFD");  // cut sequence
  // Both overlong bytes collapse into one U+FFFD and decoding resumes at "b". The literal is split
  // because "b" would otherwise be read as another hex digit of the escape.
  EXPECT_EQ(DecodeStoredPhoneName(stored("\xC0\xAF"
                                         "b")),
            u"\uFFFDb");  // overlong
  EXPECT_EQ(DecodeStoredPhoneName(stored("\xFF"
                                         "c")),
            u"\uFFFDc");
  // The explicit length 5 carries the zero and "cd" into the string; decoding ends at the first
  // zero unit.
  EXPECT_EQ(DecodeStoredPhoneName(std::u16string(u"ab\0cd", 5)), u"ab");
  // As the Bluetooth library stores it: the bytes widened through the ANSI code page, where
  // 0x80-0x9F become other units (0x9F U+0178, 0x80 U+20AC, 0x9C U+0153).
  auto widened = [](std::string bytes) {
    std::u16string units(bytes.size(), u'\0');
    // The buffer starts at one unit per byte and is then cut to the count written, which is 0 if
    // the conversion fails.
    units.resize(static_cast<size_t>(ce::MultiByteToWideChar(
        ce::CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), units.data(), static_cast<int>(units.size()))));
    return units;
  };
  // Units above 0xFF must first go back to their code page byte: C3 9F arrives as U+00C3 U+0178,
  // and only with 0x9F restored does the pair decode to U+00DF.
  EXPECT_EQ(DecodeStoredPhoneName(widened("Gr\xC3\xB6\xC3\x9F"
                                          "enwahn \xE2\x80\x9C")),
            u"Gr\u00F6\u00DFenwahn \u201C");
}

}  // namespace
}  // namespace startdeck
