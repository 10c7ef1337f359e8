// Resource ids, messages, timers and layouts of the photo album's screens.
#pragma once

#include <array>
#include <cstdint>

#include "ce/rect.h"
#include "ce/types.h"

namespace pictarn {

inline constexpr ce::UINT kIddAlbumBrowser = 102;
inline constexpr ce::UINT kIddPhotoViewer = 103;
inline constexpr ce::UINT kIdiAlbum = 128;

inline constexpr ce::UINT WM_AP_PICTURE_READY = 0xA000;

// Browser timers.
inline constexpr ce::UINT_PTR kTimerRefresh = 3;
inline constexpr ce::UINT_PTR kTimerResume = 4;
inline constexpr ce::UINT_PTR kTimerFlingStep = 5;
inline constexpr ce::UINT_PTR kTimerFlingSlow = 6;
// Viewer timers.
inline constexpr ce::UINT_PTR kTimerSlideshow = 11;
inline constexpr ce::UINT_PTR kTimerBars = 12;
inline constexpr ce::UINT kSlideshowMs = 3000;
inline constexpr ce::UINT kBarsMs = 5000;

inline constexpr char16_t kPhotoTitle[] = u"Photo";
inline constexpr char16_t kClickSound[] = u"click_08.wav";

// Bitmap ids of one screen size (the model variant of a 480 screen adds 2000 to the viewer's
// and uses its own album ids).
struct AlbumBitmaps {
  ce::UINT background, exitNormal, exitPressed, exitDisabled, frame, highlight, unreadable;
};
struct ViewerBitmaps {
  ce::UINT bars;
  ce::UINT exitNormal, exitPressed, exitDisabled;
  ce::UINT rotateNormal, rotatePressed, rotateDisabled;
  ce::UINT previousNormal, previousPressed, previousDisabled;
  ce::UINT playStopped, playStoppedPressed, playRunning, playRunningPressed;
  ce::UINT nextNormal, nextPressed, nextDisabled;
};
AlbumBitmaps AlbumBitmapsFor(int32_t screenWidth, bool modelVariant);
ViewerBitmaps ViewerBitmapsFor(int32_t screenWidth, bool modelVariant);

// Grid geometry of the album (480x272 or 320x240 screens).
struct AlbumLayout {
  int32_t titleBarHeight;
  ce::RECT grid;  // on the screen
  int32_t gridHeight;
  int32_t column0;
  int32_t cellWidth;
  int32_t cellHeight;
  int32_t columns;
  int32_t perScreen;
  int32_t canvasHeight;
  int32_t highlightWidth;
  int32_t highlightHeight;
};
AlbumLayout AlbumLayoutFor(int32_t screenWidth);

// Slide steps in pixels, summing to the screen width; used from the last to the first.
std::array<int32_t, 13> SlideTable(int32_t screenWidth, int32_t* length);

// The model variant: a 480-wide screen, HW_Sku 1 and Project_Define 5.
bool IsModelVariant(int32_t screenWidth);

}  // namespace pictarn
