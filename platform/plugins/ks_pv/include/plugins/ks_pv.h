// The photo plug-in "ksPV.dll": what its callers pass and get. The plug-in decodes JPEG, BMP,
// GIF, PNG and TIFF photos, shows one in a view window it makes inside the caller's window
// (fitted, zoomed in steps, rotated), runs slide shows with transition effects on the device
// clock, and makes thumbnails. Every entry but ksPVInit takes the engine handle first.
#pragma once

#include <cstdint>

#include "ce/gdi.h"
#include "ce/sim/catalogue.h"
#include "ce/types.h"

namespace kspv {

using PvHandle = void*;

// Messages posted to the window given to ksPVCreateView.
inline constexpr ce::UINT WM_PV_DECODE_START = 1224;
inline constexpr ce::UINT WM_PV_NOTICE = 1225;
inline constexpr ce::UINT WM_PV_DECODE_DONE = 1226;
// wParam: the path (UTF-16, terminated) of the photo the slide show now shows; it stays valid
// while the engine lives and the next sixteen slides.
inline constexpr ce::UINT WM_PV_SLIDE_CHANGED = 1227;

inline constexpr int32_t kEffectCount = 13;  // 0 cut, 1 fade, 2-12 wipes, pushes, box and blinds

// Results: 0 success; negative failures.
inline constexpr int32_t kPvOk = 0;
inline constexpr int32_t kPvBadArgument = -1;
inline constexpr int32_t kPvNoFile = -2;
inline constexpr int32_t kPvBadPicture = -3;

using KsPVInit = PvHandle (*)();
// Returns the view window's handle as a number (0: failure).
using KsPVCreateView = intptr_t (*)(PvHandle, ce::HWND owner, int32_t x, int32_t y, int32_t width, int32_t height,
                                    ce::COLORREF key);
using KsPVOpenFile = int32_t (*)(PvHandle, const char16_t* path);
using KsPVSliderShow = int32_t (*)(PvHandle, const char16_t* const* paths, int32_t count, int32_t first);
using KsPVZoom = int32_t (*)(PvHandle, int32_t zoomIn);
using KsPVZoom10 = int32_t (*)(PvHandle, int32_t tenths);  // zoom as tenths of the fitted size
using KsPVRotate = int32_t (*)(PvHandle, int32_t degrees);
using KsPVGetEffectNum = int32_t (*)(PvHandle);
using KsPVSetEffect = int32_t (*)(PvHandle, int32_t effect);
using KsPVEffectDemo = int32_t (*)(PvHandle, ce::HWND preview, const char16_t* pathA, const char16_t* pathB,
                                   int32_t effect);
using KsPVEffectStop = int32_t (*)(PvHandle);
using KsPVSetSliderTime = int32_t (*)(PvHandle, int32_t milliseconds);
using KsPVGetPhotoSize = int32_t (*)(PvHandle, int32_t* width, int32_t* height);
using KsPVGetPosInfo = int32_t (*)(PvHandle, int32_t* left, int32_t* top);  // shown part's corner in the picture
using KsCanZoomIn = int32_t (*)(PvHandle);
using KsCanZoomOut = int32_t (*)(PvHandle);
// A 32-bit bitmap of the given size with the photo fitted in it; the caller owns it. Null on failure.
using KsPVGetThumbNail = ce::HBITMAP (*)(PvHandle, const char16_t* path, int32_t width, int32_t height);
using KsPVGetFileInfo = int32_t (*)(PvHandle, const char16_t* path, int32_t* width, int32_t* height);
using KsPVUnInit = int32_t (*)(PvHandle);

// Catalogue entry of the plug-in with its nineteen exports.
ce::sim::ModuleSpec KsPvModule();

}  // namespace kspv
