// The launcher's fixed tables and pure layout rules: the two geometry sets, the button types
// with their pictures, captions and launch codes, which buttons a model shows, where a page's
// visible buttons go, the model's default favourites and the return slide's step.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ce/rect.h"
#include "ce/types.h"

namespace startdeck {

inline constexpr int kTypeCount = 18;  // button types 0..17
inline constexpr int kMaxFavourites = 6;

enum Page : int { kPageFavourites = 0, kPageEntertainment = 1, kPageCommunication = 2, kPageSystem = 3 };

// The HKLM\Platform flags the launcher's layout depends on.
struct ModelFlags {
  uint32_t hwSku = 0;
  uint32_t projectDefine = 0;
  uint32_t enableBt = 0;
  uint32_t enableDun = 0;
  uint32_t enableEntVideo = 0;
  uint32_t enableEntDtv = 0;
  uint32_t enableZq6Zq7Dtv = 0;
  uint32_t disableSysLang = 0;
  uint32_t disableSysMeridian = 0;
};

// Read with LumRegistryGetFlag (guest thread).
ModelFlags ReadModelFlags();

struct Geometry {
  bool large = true;  // the 480x272 set
  int screenWidth = 480, screenHeight = 272;
  int buttonWidth = 121, buttonHeight = 121;
  int halfWidth = 60, halfHeight = 60;
  // Half the width a caption may take: buttons of a row stand closer than their width, and the
  // captions of neighbours keep a gap within the narrowest pitch of the rows.
  int captionHalfWidth = 51;
  ce::RECT normalSrc{}, pressedSrc{};
  ce::RECT tabNormalSrc{}, tabSelectedSrc{};
  ce::RECT tabColumn{};
  int tabColumnWidth = 0, tabColumnHeight = 0;
  int tabRightLimit = 0;
  ce::RECT battery{}, bluetooth{}, clock{};
  int pageAreaWidth = 0;
  int captionFontHeight = 0, clockFontHeight = 0;
  std::vector<int> slideSteps;
  ce::POINT flyTarget{};
  std::array<ce::RECT, 4> tabs{};  // (-1,-1,-1,-1): hidden
};

// Width 480 selects the large set, any other width the 320x240 one.
Geometry MakeGeometry(int screenWidth, int screenHeight, bool bluetooth);

// The page and slot of a button type's page button (type 0: favourites only, slot -1).
struct TypeSlot {
  Page page;
  int slot;
};
TypeSlot SlotOfType(int type);
// The type of a page's slot (-1 beyond the page).
int TypeOfSlot(Page page, int slot);
const char16_t* CaptionName(int type);
// The launch code of WM_AP_LAUNCH_APP; 0 for types outside 0..17.
ce::WPARAM LaunchCode(int type);
// The picture of a type, relative to the program folder ("\ZOVORad\..."); empty when the set
// has none (the small set's video, camera, digital-TV and communication buttons).
std::u16string TypeImage(int type, bool large, const ModelFlags& flags);
// Tab pictures (0 favourites, 1 entertainment, 2 communication, 3 system); empty: none.
std::u16string TabImage(int tab, bool large, const ModelFlags& flags);

bool TypeVisible(int type, const ModelFlags& flags);
// Home centres of N visible buttons (1..6) in slot order.
std::vector<ce::POINT> RowCentres(int count, bool large);
// Homes of a page's slots: visible buttons take the row of their number, hidden ones are
// parked at (-200,-200) (the dial-up button at (-100,-100)).
std::vector<ce::POINT> PageHomes(Page page, const ModelFlags& flags, bool large);

// The favourites a model starts with (types in slot order, navigation first); empty: none.
std::vector<int> DefaultFavourites(const ModelFlags& flags);

// The return slide's step for the times a and b (ms since the slide began) on width W.
int SlideStep(int previousMs, int nowMs, int screenWidth);

}  // namespace startdeck
