// Warden's registry access: the flags under HKLM\Platform and a few other values.
#pragma once

#include <string>

#include "app_shell/shellcommon/fm_frequency.h"
#include "ce/registry.h"
#include "ce/types.h"

namespace warden {

// HKLM\Platform name as a DWORD; 0 when the key or the value is missing.
ce::DWORD WardenGetFlag(const char16_t* name);
// Creates HKLM\Platform when missing; 0 when the key cannot be opened, else 1.
ce::BOOL WardenSetFlag(const char16_t* name, ce::DWORD value);

// A DWORD under root\path; `fallback` when the key or value is missing or not 4 bytes.
ce::DWORD ReadDword(ce::HKEY root, const char16_t* path, const char16_t* name, ce::DWORD fallback = 0);
// Writes into an existing key only (the key is opened, never created).
void WriteDwordExisting(ce::HKEY root, const char16_t* path, const char16_t* name, ce::DWORD value);
// A string value of an HKLM key, at most maxChars characters; empty when missing.
std::u16string ReadHklmString(const char16_t* path, const char16_t* name, size_t maxChars);
// A REG_SZ of exactly `bytes` bytes (the text zero-padded) under HKLM\path, key created.
void WriteHklmString(const char16_t* path, const char16_t* name, const std::u16string& text, ce::DWORD bytes);

using shell::FmFrequencyInRange;
using shell::kDefaultFmFrequency;

}  // namespace warden
