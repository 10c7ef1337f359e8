// Airwave in a device's module catalogue: "Airwave.dll" with its entry and exports.
#pragma once

#include <string_view>

#include "ce/sim/catalogue.h"

ce::sim::ModuleSpec Airwave_Module_Spec();

// Registers the module and writes its file at devicePath.
bool Airwave_Install(ce::sim::Device& device, std::u16string_view devicePath = u"\\Windows\\Airwave.dll");
