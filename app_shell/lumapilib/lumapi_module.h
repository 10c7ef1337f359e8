// LumApi in a device's module catalogue: "LumApi.dll" with its entry and exports.
#pragma once

#include <string_view>
#include <vector>

#include "ce/sim/catalogue.h"

std::vector<ce::sim::ModuleExport> LumApi_Exports();
ce::sim::ModuleSpec LumApi_Module_Spec();

// Load and unload in a process: the process's CFMTx is built and destroyed with it.
ce::BOOL LumApi_DllEntry(ce::HINSTANCE module, ce::DWORD reason, ce::LPVOID reserved);

// Registers the module and writes its file at devicePath.
bool LumApi_Install(ce::sim::Device& device, std::u16string_view devicePath = u"\\Windows\\LumApi.dll");
