// Songstore in a device's module catalogue: "Songstore.dll" with its entry and exports.
#pragma once

#include <string_view>
#include <vector>

#include "ce/sim/catalogue.h"

inline constexpr char16_t kSongstorePath[] = u"\\ShellDisk\\Shell\\Songstore.dll";

std::vector<ce::sim::ModuleExport> Songstore_Exports();
ce::sim::ModuleSpec Songstore_Module_Spec();
// Builds g_MusicDatabase at load and destroys it at unload.
ce::BOOL Songstore_DllEntry(ce::HINSTANCE module, ce::DWORD reason, ce::LPVOID reserved);
// Registers the module and writes its file at devicePath.
bool Songstore_Install(ce::sim::Device& device, std::u16string_view devicePath = kSongstorePath);
