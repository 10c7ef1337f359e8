// Integers of the shell's INI files ("ZUVovud.ini").
#pragma once

#include "ce/types.h"

namespace shell {

// Leading decimal digits of text as an int, after blanks and an optional sign; 0 when there
// are none. Values beyond the int range saturate.
int WideToInt(const char16_t* text);

}  // namespace shell

// The value of section/key read as text (up to 79 characters) and converted with WideToInt;
// `defaultValue` when the key is missing, its value is empty or the file cannot be read.
int ProfileGetInt(ce::LPCWSTR section, ce::LPCWSTR key, int defaultValue, ce::LPCWSTR file);
