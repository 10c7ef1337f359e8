// Serialshim in a device's module catalogue: "Serialshim.dll" with its entry and exports.
#pragma once

#include <string_view>

#include "ce/sim/catalogue.h"

ce::sim::ModuleSpec Serialshim_Module_Spec();

// Registers the module and writes its file at devicePath ("\Windows\Serialshim.dll").
bool Serialshim_Install(ce::sim::Device& device, std::u16string_view devicePath = u"\\Windows\\Serialshim.dll");
