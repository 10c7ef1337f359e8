// Namebook in a device's module catalogue: "Namebook.dll" with its entry and exports.
#pragma once

#include <string_view>

#include "ce/sim/catalogue.h"

ce::sim::ModuleSpec Namebook_Module_Spec();

// Registers the module and writes its file at devicePath.
bool Namebook_Install(ce::sim::Device& device, std::u16string_view devicePath = u"\\Windows\\Namebook.dll");
