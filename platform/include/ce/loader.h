// Module loading: LoadLibrary / GetProcAddress / FreeLibrary over the device's catalogue.
//
// A module loads only when its file name is in the device's catalogue (ce/sim/catalogue.h)
// AND its file exists in the device's file system. Names are resolved as on the device: an
// absolute device path as given; ".\X.dll" (or "X.dll" with a folder part) against the
// calling program's own folder, never a current directory; a bare "X.dll" in the program's
// folder, then in \Windows. Each guest process has its own load of a module, with its own
// reference count; the module's entry (DllMain-like) gets DLL_PROCESS_ATTACH on the first
// load in a process and DLL_PROCESS_DETACH when the last reference goes (or the process ends).
#pragma once

#include "ce/types.h"

namespace ce {

// An export as GetProcAddress returns it; cast it to the export's own type to call it.
using FARPROC = void (*)();

inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

HMODULE LoadLibrary(LPCWSTR fileName);
HMODULE LoadLibraryW(LPCWSTR fileName);
BOOL FreeLibrary(HMODULE module);
// Export by name; nullptr with ERROR_PROC_NOT_FOUND when the module has no such export.
FARPROC GetProcAddress(HMODULE module, LPCWSTR procName);
FARPROC GetProcAddress(HMODULE module, const char* procName);
// Module already loaded in this process by file name (no path); nullptr for the program itself.
HMODULE GetModuleHandle(LPCWSTR fileName);
// Device path of a loaded module, or of the program when module is nullptr. Characters
// copied without the terminator; 0 on failure.
DWORD GetModuleFileName(HMODULE module, LPWSTR buffer, DWORD size);

}  // namespace ce
