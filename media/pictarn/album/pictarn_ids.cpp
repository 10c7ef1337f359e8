/*
 * Chooses the album's bitmap ids, grid geometry and slide steps by screen width: 320 has its own
 * values, and any other width gets those of the 480x272 screen. The two bitmap lookups test for
 * 320 before the variant flag, so the flag changes nothing there.
 */
#include "media/pictarn/album/pictarn_ids.h"

#include "app_shell/lumapilib/lumapi.h"

namespace pictarn {

AlbumBitmaps AlbumBitmapsFor(int32_t screenWidth, bool modelVariant) {
  if (screenWidth == 320) return {190, 220, 219, 220, 320, 330, 221};
  if (modelVariant) return {2130, 2160, 2159, 2160, 3321, 3331, 2161};
  return {130, 160, 159, 160, 321, 331, 161};
}

ViewerBitmaps ViewerBitmapsFor(int32_t screenWidth, bool modelVariant) {
  if (screenWidth == 320) {
    return {251, 233, 234, 233, 209, 210, 209, 211, 216, 215, 229, 228, 248, 249, 214, 213, 212};
  }
  ViewerBitmaps b{250, 173, 174, 173, 149, 150, 149, 151, 156, 155, 169, 168, 188, 189, 154, 153, 152};
  if (modelVariant) {
    b = {3250, 2173, 2174, 2173, 2149, 2150, 2149, 2151, 2156, 2155, 2169, 2168, 2188, 2189, 2154, 2153, 2152};
  }
  return b;
}

AlbumLayout AlbumLayoutFor(int32_t screenWidth) {
  // The canvas height is a whole number of rows: 8316 is 126 rows of 66, and 7854 below is 102
  // rows of 77.
  if (screenWidth == 320) return {32, ce::RECT{0, 37, 320, 240}, 203, 10, 74, 66, 4, 12, 8316, 103, 93};
  return {34, ce::RECT{0, 39, 480, 272}, 233, 29, 85, 77, 5, 15, 7854, 107, 95};
}

std::array<int32_t, 13> SlideTable(int32_t screenWidth, int32_t* length) {
  if (screenWidth == 320) {
    *length = 12;
    // The first ten steps make 143, then 88 and 89 reach 320; the final 0 lies beyond the length.
    return {1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 88, 89, 0};
  }
  *length = 13;
  return {1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 104, 144};
}

bool IsModelVariant(int32_t screenWidth) {
  return screenWidth == 480 && LumRegistryGetFlag(u"HW_Sku") == 1 && LumRegistryGetFlag(u"Project_Define") == 5;
}

}  // namespace pictarn
