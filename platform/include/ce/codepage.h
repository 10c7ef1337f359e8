// Text conversion between UTF-16 and the device's 8-bit code pages. CP_ACP is the device's
// ANSI code page (Windows-1252); CP_UTF8 is UTF-8.
#pragma once

#include "ce/types.h"

namespace ce {

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;

// The ANSI code page of the device.
UINT GetACP();

// Lengths of -1 mean "up to and including the terminator". An output size of 0 returns the
// size needed. A too small output gives 0 with ERROR_INSUFFICIENT_BUFFER; another code page
// gives 0 with ERROR_INVALID_PARAMETER. Bytes the code page leaves undefined become the
// character of the same number.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int bytes, LPWSTR out, int outChars);
// Characters the code page lacks become `defaultChar` (null: '?'); *usedDefault tells whether
// that happened.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int chars, LPSTR out, int outBytes,
                        LPCSTR defaultChar, BOOL* usedDefault);

}  // namespace ce
