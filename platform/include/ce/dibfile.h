// Loading a BMP file of the device as a DIB section.
#pragma once

#include "ce/gdi.h"

namespace ce {

// A 24-bit bottom-up DIB section (32-bit when the file carries alpha) with the file's
// pixels; null when the file is missing or not a readable bitmap.
HBITMAP SHLoadDIBitmap(LPCWSTR devicePath);

}  // namespace ce

namespace ce {

// A bitmap resource of a module (its file from the device image); null when it has none.
HBITMAP LoadBitmap(HINSTANCE module, UINT id);

}  // namespace ce
