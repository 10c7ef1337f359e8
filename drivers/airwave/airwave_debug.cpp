/*
 * Formats one line into 256 bytes, cutting longer text, then widens it byte by byte to UTF-16 for
 * the debug output.
 */
#include "drivers/airwave/airwave_debug.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "ce/kernel.h"

void Airwave_Debug(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::u16string wide;
  // Going through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  for (const char* p = line; *p; ++p) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  ce::OutputDebugString(wide.c_str());
}
