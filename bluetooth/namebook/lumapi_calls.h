// The system API library's calls that Namebook uses. Implemented on the platform here; the
// same names and contracts as the library's own.
#pragma once

#include "ce/types.h"

namespace namebook {

// Folder of the module's file (null: the calling program) with its trailing backslash, at most
// MAX_PATH characters, into `out` (MAX_PATH + 1 characters); empty when the path holds no
// backslash. Returns `out`.
ce::LPWSTR LumCurrentDir(ce::LPWSTR out, ce::HMODULE module);
// The DWORD value `name` under HKLM\Platform; 0 when the key or the value is missing.
ce::DWORD LumRegistryGetFlag(ce::LPCWSTR name);
// Writes the DWORD value `name` under HKLM\Platform (created when missing); 1, or 0 when the
// key cannot be opened or created.
ce::BOOL LumRegistrySetFlag(ce::LPCWSTR name, ce::DWORD value);

}  // namespace namebook
