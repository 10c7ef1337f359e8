/*
 * Holds the launcher's fixed layout data and the rules that adapt it to a device. A button type is
 * an index into one table that gives its page, slot, caption, launch code and pictures.
 * ReadModelFlags collects the registry flags once, and the other functions get them as an
 * argument, so their results depend on their input alone. PageHomes joins the parts: it asks which
 * slots of a page are visible and spreads those over a row pattern. SlideStep is separate and
 * turns elapsed time into a scroll distance.
 */
#include "app_shell/startdeck/launcher_layout.h"

#include <cmath>

#include "app_shell/lumapilib/lumapi.h"

namespace startdeck {
namespace {

struct TypeRow {
  Page page;
  int slot;
  const char16_t* caption;
  ce::WPARAM launchCode;
  const char16_t* large;  // base name under \ZOVORad\480X272\ (null: none)
  const char16_t* small;  // base name under \ZOVORad\320X240\ (null: none)
};

// The row number is the type, and TypeVisible, TypeImage and DefaultFavourites use these numbers
// directly, so rows must not be moved. Neither slots nor launch codes follow the row order: type 7
// has slot 1 and code 6, type 8 has slot 0 and code 5.
constexpr TypeRow kTypes[kTypeCount] = {
    {kPageFavourites, -1, u"SHELL_MAIN_CAPTION_NAV", 4, u"480X272BTN_Fav_Nav.png", u"320X240BTN_Fav_Nav.png"},
    {kPageSystem, 0, u"SHELL_SYS_CAPTION_BACKLITE", 11, u"480X272BTN_Sys_Bak.png", u"320X240BTN_Sys_Bak.png"},
    {kPageSystem, 1, u"LANG_CAPTION_LANGUAGE", 13, u"480X272BTN_Sys_Lan.png", u"320X240BTN_Sys_Lan.png"},
    {kPageSystem, 2, u"SHELL_SYS_CAPTION_VOLUME", 14, u"480X272BTN_Sys_Vol.png", u"320X240BTN_Sys_Vol.png"},
    {kPageSystem, 3, u"TIME_STRING_TZ", 17, u"480X272BTN_Sys_DateTime.png", u"320X240BTN_Sys_DateTime.png"},
    {kPageSystem, 4, u"SHELL_SYS_CAPTION_INFO", 15, u"480X272BTN_Sys_Info.png", u"320X240BTN_Sys_Info.png"},
    {kPageSystem, 5, u"SHELL_SYS_CAPTION_RESET", 16, u"480X272BTN_Sys_Reset.png", u"320X240BTN_Sys_Reset.png"},
    {kPageEntertainment, 1, u"SHELL_MAIN_CAPTION_PHOTO", 6, u"480X272BTN_Ent_Photo.png", u"320X240BTN_Ent_Photo.png"},
    {kPageEntertainment, 0, u"SHELL_MAIN_CAPTION_MUSIC", 5, u"480X272BTN_Ent_Music.png", u"320X240BTN_Ent_Music.png"},
    {kPageEntertainment, 2, u"SHELL_MAIN_CAPTION_VIDEO", 7, u"480X272BTN_Ent_Video.png", u"320X240BTN_Ent_Video.png"},
    {kPageEntertainment, 3, u"SHELL_MAIN_CAPTION_CAMERA", 8, u"480X272BTN_camera.png", u"320X240BTN_camera.png"},
    {kPageEntertainment, 4, u"SHELL_MAIN_CAPTION_DTV", 9, u"480X272BTN_1segDTV.png", u"320X240BTN_1segDTV.png"},
    {kPageEntertainment, 5, u"SHELL_MAIN_CAPTION_EXPLORER", 10, u"480x272BTN_Explorer.png", u"320X240BTN_Explorer.png"},
    {kPageCommunication, 0, u"SHELL_MAIN_CAPTION_CALLOUT", 18, u"480X272BTN_Com_CallOut.png",
     u"320X240BTN_Com_CallOut.png"},
    {kPageCommunication, 1, u"SHELL_MAIN_CAPTION_CONNECTION", 19, u"480X272BTN_Com_Connect.png",
     u"320X240BTN_Com_Connect.png"},
    {kPageCommunication, 2, u"SHELL_MAIN_CAPTION_CONTACTS", 20, u"480X272BTN_Com_Contact.png",
     u"320X240BTN_Com_Contact.png"},
    {kPageCommunication, 3, u"SHELL_MAIN_CAPTION_SETTINGS", 21, u"480X272BTN_Com_Settings.png",
     u"320X240BTN_Com_Settings.png"},
    {kPageCommunication, 4, u"SHELL_MAIN_CAPTION_DUNDIALUP", 22, u"480X272BTN_Com_DunDialup.png",
     u"320X240BTN_Com_DunDialup.png"},
};

constexpr const char16_t* kLargeFolder = u"\\ZOVORad\\480X272\\";
constexpr const char16_t* kSmallFolder = u"\\ZOVORad\\320X240\\";

bool Zq8(const ModelFlags& f) { return f.projectDefine == 5 && f.hwSku == 1; }

// Guards the table lookups by type, so an unknown type gives an empty or neutral answer instead of
// a read outside the table.
bool Valid(int type) { return type >= 0 && type < kTypeCount; }

// Centres far enough out to hide a whole button: with a half width of 60, one at -100 ends at -40.
constexpr ce::POINT kParked{-200, -200};
constexpr ce::POINT kDialUpParked{-100, -100};

}  // namespace

ModelFlags ReadModelFlags() {
  ModelFlags f;
  f.hwSku = LumRegistryGetFlag(u"HW_Sku");
  f.projectDefine = LumRegistryGetFlag(u"Project_Define");
  f.enableBt = LumRegistryGetFlag(u"ENABLE_BT");
  f.enableDun = LumRegistryGetFlag(u"ENABLE_DUN");
  f.enableEntVideo = LumRegistryGetFlag(u"ENABLE_ENT_VIDEO");
  f.enableEntDtv = LumRegistryGetFlag(u"ENABLE_ENT_DTV");
  f.enableZq6Zq7Dtv = LumRegistryGetFlag(u"ENABLE_ZQ6_ZQ7_DTV");
  f.disableSysLang = LumRegistryGetFlag(u"DISABLE_SYS_LANG");
  f.disableSysMeridian = LumRegistryGetFlag(u"DISABLE_SYS_MERIDIAN");
  return f;
}

Geometry MakeGeometry(int screenWidth, int screenHeight, bool bluetooth) {
  Geometry g;
  g.screenWidth = screenWidth;
  g.screenHeight = screenHeight;
  // Only a width of exactly 480 selects the large layout; every other width gets the small one.
  // The height is stored but does not affect the choice.
  g.large = screenWidth == 480;
  if (g.large) {
    g.buttonWidth = g.buttonHeight = 121;
    g.halfWidth = g.halfHeight = 60;
    // Two neighbouring captions take 2 * 51 = 102 pixels, which leaves 4 between them.
    g.captionHalfWidth = 51;  // the rows' narrowest pitch is 106
    // The two frames lie side by side in the picture, pressed on the left and normal on the right.
    // Right and bottom are exclusive here: 242 - 121 gives the button width of 121.
    g.normalSrc = {121, 0, 242, 121};
    g.pressedSrc = {0, 0, 121, 121};
    g.tabNormalSrc = {57, 0, 114, 56};
    g.tabSelectedSrc = {0, 0, 57, 56};
    // Unlike the frames, this rectangle includes its right and bottom edges: 479 - 403 + 1 = 77
    // and 271 + 1 = 272, the two sizes below.
    g.tabColumn = {403, 0, 479, 271};
    g.tabColumnWidth = 77;
    g.tabColumnHeight = 272;
    g.tabRightLimit = 470;
    g.battery = {376, 5, 392, 33};
    g.bluetooth = {333, 5, 354, 33};
    g.pageAreaWidth = 393;
    g.captionFontHeight = 16;
    g.clockFontHeight = 22;
    // The steps add up to 393, the page area width, so a slide that uses all of them ends exactly
    // one page further. A changed step has to be balanced by another.
    g.slideSteps = {1, 1, 2, 3, 5, 8, 13, 17, 21, 34, 55, 89, 144};
    g.flyTarget = bluetooth ? ce::POINT{440, 34} : ce::POINT{440, 30};
    if (bluetooth) {
      g.tabs = {ce::RECT{413, 12, 470, 68}, ce::RECT{413, 75, 470, 131}, ce::RECT{413, 138, 470, 194},
                ce::RECT{413, 201, 470, 257}};
    } else {
      // Without Bluetooth the third tab gets a rectangle off the screen, and the other three are
      // spread wider. The array keeps four entries, so tab numbers mean the same in both cases.
      g.tabs = {ce::RECT{413, 30, 470, 86}, ce::RECT{413, 104, 470, 160}, ce::RECT{-1, -1, -1, -1},
                ce::RECT{413, 177, 470, 233}};
    }
  } else {
    g.buttonWidth = g.buttonHeight = 108;
    g.halfWidth = g.halfHeight = 54;
    g.captionHalfWidth = 39;  // the rows' narrowest pitch is 81
    g.normalSrc = {108, 0, 216, 108};
    g.pressedSrc = {0, 0, 108, 108};
    g.tabNormalSrc = {49, 0, 98, 48};
    g.tabSelectedSrc = {0, 0, 49, 48};
    g.tabColumn = {263, 0, 319, 239};
    g.tabColumnWidth = 57;
    g.tabColumnHeight = 240;
    g.tabRightLimit = 319;
    g.battery = {240, 1, 256, 29};
    g.bluetooth = {0, 0, 0, 0};
    g.pageAreaWidth = 254;
    g.captionFontHeight = 14;
    g.clockFontHeight = 20;
    // These add up to 254, again the page area width.
    g.slideSteps = {1, 1, 2, 3, 5, 8, 13, 21, 22, 34, 55, 89};
    g.flyTarget = {291, 38};
    // The small layout has no third tab whatever the Bluetooth argument says; TabImage has no
    // small picture for it either.
    g.tabs = {ce::RECT{268, 32, 317, 80}, ce::RECT{268, 95, 317, 143}, ce::RECT{-1, -1, -1, -1},
              ce::RECT{268, 157, 317, 205}};
  }
  // Has to follow both branches, since the clock takes its top and bottom from the battery. A
  // width of 480 gives {5, 5, 120, 33}.
  g.clock = {5, g.battery.top, screenWidth / 4, g.battery.bottom};
  return g;
}

TypeSlot SlotOfType(int type) {
  if (!Valid(type)) return {kPageFavourites, -1};
  return {kTypes[type].page, kTypes[type].slot};
}

// Starts at 1 because type 0 has no fixed slot. The -1 for an unused slot can be passed on to
// TypeVisible, which answers false.
int TypeOfSlot(Page page, int slot) {
  for (int t = 1; t < kTypeCount; ++t) {
    if (kTypes[t].page == page && kTypes[t].slot == slot) return t;
  }
  return -1;
}

const char16_t* CaptionName(int type) { return Valid(type) ? kTypes[type].caption : u""; }

ce::WPARAM LaunchCode(int type) { return Valid(type) ? kTypes[type].launchCode : 0; }

// The flags change only large pictures; small ones come straight from the table. An unknown type
// or a missing small picture gives an empty string.
std::u16string TypeImage(int type, bool large, const ModelFlags& flags) {
  if (!Valid(type)) return {};
  if (!large) return kTypes[type].small ? std::u16string(kSmallFolder) + kTypes[type].small : std::u16string();
  const char16_t* name = kTypes[type].large;
  if (type == 0 && Zq8(flags)) name = u"480X272BTN_veroZQ8.png";
  if (type == 7 && Zq8(flags)) name = u"480X272BTN_camera.png";
  if (type == 9 && flags.hwSku == 1) name = u"480X272BTN_video.png";
  if (type == 11 && flags.enableZq6Zq7Dtv != 0) name = u"480X272BTN_Ent_ZQ6_ZQ7_DTV.png";
  return std::u16string(kLargeFolder) + name;
}

std::u16string TabImage(int tab, bool large, const ModelFlags& flags) {
  static constexpr const char16_t* kLarge[4] = {u"480X272ListBtnFAV.png", u"480X272ListBtnENT.png",
                                                u"480X272ListBtnCom.png", u"480X272ListBtnSYS.png"};
  static constexpr const char16_t* kLargeZq8[4] = {u"480X272ListBtnFAV_ZQ8.png", u"480X272ListBtnENT_ZQ8.png",
                                                   u"480X272ListBtnCom.png", u"480X272ListBtnSYS_ZQ8.png"};
  static constexpr const char16_t* kSmall[4] = {u"320X240ListBtnFAV.png", u"320X240ListBtnENT.png", nullptr,
                                                u"320X240ListBtnSYS.png"};
  if (tab < 0 || tab > 3) return {};
  if (!large) return kSmall[tab] ? std::u16string(kSmallFolder) + kSmall[tab] : std::u16string();
  return std::u16string(kLargeFolder) + (Zq8(flags) ? kLargeZq8[tab] : kLarge[tab]);
}

// Types without a case depend on no flag and are shown; unknown numbers are not.
bool TypeVisible(int type, const ModelFlags& f) {
  switch (type) {
    case 2:
      return f.disableSysLang == 0;
    case 4:
      return f.disableSysMeridian == 0;
    case 9:
      return f.enableEntVideo != 0;
    case 10:
      // Type 10 is hidden on every model, so slot 3 of the entertainment page stays parked.
      return false;
    case 11:
      // hwSku 2 rules out the ordinary DTV flag, but enableZq6Zq7Dtv shows the button on its own.
      return (f.hwSku != 2 && f.enableEntDtv != 0) || f.enableZq6Zq7Dtv == 1;
    case 12:
      return f.projectDefine == 141 || f.projectDefine == 502 || f.projectDefine == 503;
    case 17:
      return f.enableDun != 0;
    default:
      return Valid(type);
  }
}

// The index is the number of buttons: up to three share one row, and from four on there are two
// rows. A count outside 0 to 6 gives an empty list.
std::vector<ce::POINT> RowCentres(int count, bool large) {
  static const std::vector<ce::POINT> kLarge[7] = {{},
                                                   {{202, 120}},
                                                   {{139, 120}, {261, 120}},
                                                   {{91, 120}, {197, 120}, {303, 120}},
                                                   {{139, 80}, {261, 80}, {139, 183}, {261, 183}},
                                                   {{91, 80}, {197, 80}, {303, 80}, {91, 183}, {197, 183}},
                                                   {{91, 80}, {197, 80}, {303, 80}, {91, 183}, {197, 183}, {303, 183}}};
  static const std::vector<ce::POINT> kSmall[7] = {{},
                                                   {{133, 118}},
                                                   {{86, 118}, {171, 118}},
                                                   {{46, 118}, {130, 118}, {211, 118}},
                                                   {{86, 73}, {171, 73}, {86, 166}, {171, 166}},
                                                   {{46, 73}, {130, 73}, {211, 73}, {46, 166}, {130, 166}},
                                                   {{46, 73}, {130, 73}, {211, 73}, {46, 166}, {130, 166}, {211, 166}}};
  if (count < 0 || count > 6) return {};
  return large ? kLarge[count] : kSmall[count];
}

// Returns one centre per slot, in slot order: five for the communication page, six for the
// entertainment and system pages, none for others. Hidden slots keep their place in the list with
// a centre off the screen, so callers can index by slot.
std::vector<ce::POINT> PageHomes(Page page, const ModelFlags& flags, bool large) {
  if (page == kPageCommunication) {
    if (flags.enableDun != 0) return RowCentres(5, large);
    // Slots 0 to 3 move into the four-button pattern and slot 4 is parked. This must agree with
    // TypeVisible, which hides type 17 under the same flag.
    std::vector<ce::POINT> homes = RowCentres(4, large);
    homes.push_back(kDialUpParked);
    return homes;
  }
  if (page != kPageEntertainment && page != kPageSystem) return {};
  std::vector<int> visible;
  for (int slot = 0; slot < 6; ++slot) {
    if (TypeVisible(TypeOfSlot(page, slot), flags)) visible.push_back(slot);
  }
  const std::vector<ce::POINT> row = RowCentres(static_cast<int>(visible.size()), large);
  std::vector<ce::POINT> homes(6, kParked);
  // Visible slots close up without gaps. If only slots 0 and 1 of the entertainment page show on
  // the large screen, they get (139, 120) and (261, 120), and slots 2 to 5 stay parked. There are
  // at most six, so row has a centre for each.
  for (size_t i = 0; i < visible.size(); ++i) homes[static_cast<size_t>(visible[i])] = row[i];
  return homes;
}

// The numbers are types, in display order. For hwSku 1 the DTV and video buttons are added only
// when their flags are set; models other than 1 and 2 start with no favourites.
std::vector<int> DefaultFavourites(const ModelFlags& f) {
  if (f.hwSku == 2) return {0, 8, 7};
  if (f.hwSku != 1) return {};
  const bool video = f.enableEntVideo != 0, dtv = f.enableEntDtv != 0;
  if (video && dtv) return {0, 11, 8, 9, 7, 3};
  if (dtv) return {0, 11, 8, 7, 3};
  if (video) return {0, 8, 9, 7, 3};
  return {0, 8, 7, 3};
}

// The speed falls evenly from width / 300 pixels per millisecond at time 0 to zero at 600 ms,
// which covers one screen width in all. The step is the mean of both speeds times the interval:
// for width 480 from 0 to 100 ms, (1.6 + 1.333) * 100 / 2 = 146.7, cut to 146.
int SlideStep(int previousMs, int nowMs, int screenWidth) {
  const double w = screenWidth;
  auto speed = [w](int t) { return static_cast<float>(w / 300.0 - w * t / 180000.0); };
  const float sum = speed(previousMs) + speed(nowMs);
  const float times = sum * static_cast<float>(nowMs - previousMs);
  const int step = static_cast<int>(std::trunc(static_cast<double>(times) * 0.5));
  // Late or very short intervals would give zero or less; at least one pixel keeps the slide
  // moving. The steps need not add up to the exact width, so the caller has to stop at its target.
  return step < 1 ? 1 : step;
}

}  // namespace startdeck
