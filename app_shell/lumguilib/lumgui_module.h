// LumGuiLib as a module of the device: its entry (the tables are read when a process loads
// it and released when it unloads) and its exported functions.
#pragma once

#include <string_view>

#include "ce/sim/catalogue.h"

inline constexpr char kLumGuiLibFileName[] = "LumGuiLib.dll";

ce::BOOL LumGuiLib_DllEntry(ce::HINSTANCE module, ce::DWORD reason, ce::LPVOID reserved);
ce::sim::ModuleSpec LumGuiLib_Module_Spec();
// Registers the module and writes its file at devicePath ("\ShellDisk\Shell\LumGuiLib.dll").
bool LumGuiLib_Install(ce::sim::Device& device, std::u16string_view devicePath);
