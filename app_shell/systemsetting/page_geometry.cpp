/*
 * Chooses one of three fixed sets of rectangles from the screen width, project and SKU; only a
 * width of exactly 480 selects the large layout, and the skin variant differs there in its exit
 * button alone.
 */
#include "app_shell/systemsetting/page_geometry.h"

namespace applets {

PageGeometry MakePageGeometry(int screenWidth, int screenHeight, ce::DWORD projectDefine, ce::DWORD hwSku) {
  PageGeometry g;
  g.width = screenWidth;
  g.height = screenHeight;
  g.large = screenWidth == 480;
  g.zq8 = g.large && projectDefine == 5 && hwSku == 1;
  if (!g.large) {
    g.caption = {45, 0, 275, 34};
    g.exitHit = {0, 0, 45, 40};
    g.exitImage = {0, 0, 40, 32};
  } else if (g.zq8) {
    g.caption = {60, 0, 420, 35};
    g.exitHit = {0, 0, 67, 50};
    g.exitImage = {0, 0, 62, 35};
  } else {
    g.caption = {60, 0, 420, 35};
    g.exitHit = {0, 0, 60, 50};
    g.exitImage = {0, 0, 40, 35};
  }
  return g;
}

}  // namespace applets
