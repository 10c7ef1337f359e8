// Small text helpers of the library.
#pragma once

#include "ce/types.h"

// The integer at the start of text as the C runtime reads it: blanks, a sign, digits; 0
// when there are none. Saturates instead of overflowing.
int Lum_Text_To_Int(const ce::WCHAR* text);
