// Display driver contexts and escapes (the TV-out function of the display driver).
#pragma once

#include "ce/gdi.h"

namespace ce {

// A context for a display driver: only "DISPLAY" (any case) exists; free it with DeleteDC.
HDC CreateDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* initData);
// A driver escape on a display context: the driver's result (escape 101 takes a 4-byte
// value and gives 1; unknown escapes 0; a short input -1); -1 for a null context.
int ExtEscape(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output);

}  // namespace ce
