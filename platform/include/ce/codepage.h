// Conversion between 8-bit text and UTF-16. The device's default code page (CP_ACP) is
// Windows-1252; CP_UTF8 is also known.
#pragma once

#include "ce/types.h"

namespace ce {

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr UINT kCodePageWestern = 1252;

// The default code page: 1252.
UINT GetACP();

// Lengths -1 mean "zero-terminated, terminator included". An output size of 0 asks for the
// size needed. Results count output units; 0 on failure with the last error set
// (ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER). Flags are accepted and ignored.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR wide, int wideSize);
// Characters without a byte in the code page become defaultChar ('?' when null); usedDefault,
// when given, reports whether that happened.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int length, LPSTR text, int textSize,
                        LPCSTR defaultChar, BOOL* usedDefault);

}  // namespace ce
