// Window icons: icon resources of a module drawn with their alpha, and the messages that give a
// window its big and small icon.
#pragma once

#include "ce/rect.h"
#include "ce/types.h"

namespace ce {

inline constexpr UINT WM_GETICON = 0x007F;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;

inline constexpr UINT DI_MASK = 0x0001;
inline constexpr UINT DI_IMAGE = 0x0002;
inline constexpr UINT DI_NORMAL = 0x0003;

// A module's icon resource (its picture file of the device image) as a new icon; null with
// ERROR_RESOURCE_NAME_NOT_FOUND when the module has none, ERROR_INVALID_DATA when the file is
// missing or unreadable. Icons belong to the device, as bitmaps do: any process draws them.
HICON LoadIcon(HINSTANCE module, UINT id);
BOOL DestroyIcon(HICON icon);
// Draws the icon at its own size with its alpha over what is there.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
// Stretched to width x height (0: the icon's own); step, brush and flags other than DI_NORMAL
// are not supported here.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flickerFree, UINT flags);
// The icon's size in pixels; false for no icon.
BOOL GetIconSize(HICON icon, SIZE* size);

}  // namespace ce
