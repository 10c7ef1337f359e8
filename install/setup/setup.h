// Setup.dll, the installer hook each package carries: after an installation it runs the
// package checker from the storage card and waits for it.
#pragma once

#include <string_view>

#include "ce/types.h"

namespace ce::sim {
class Device;
}

// The hooks, with the platform installer's signatures; every one returns 0 (continue/done).
ce::DWORD Install_Init(ce::HWND parent, ce::BOOL firstCall, ce::BOOL previouslyInstalled, ce::LPCWSTR folder);
ce::DWORD Install_Exit(ce::HWND parent, ce::LPCWSTR folder, ce::WORD failedDirs, ce::WORD failedFiles,
                       ce::WORD failedRegKeys, ce::WORD failedRegValues, ce::WORD failedShortcuts);
ce::DWORD Uninstall_Init(ce::HWND parent, ce::LPCWSTR folder);
ce::DWORD Uninstall_Exit(ce::HWND parent);

using InstallInitHook = decltype(&Install_Init);
using InstallExitHook = decltype(&Install_Exit);

// Registers the library "Setup.dll" (its file is written at the path).
bool Setup_Install(ce::sim::Device& device, std::u16string_view libraryPath = u"\\SDMMC\\Setup.dll");
