// The module "ksFltEQ.dll": the equalizer filter behind "DllGetClassObject".
#pragma once

#include <string_view>

#include "ce/sim/catalogue.h"

namespace ks {

ce::sim::ModuleSpec KsFltEqModule();
bool InstallKsFltEq(ce::sim::Device& device, std::u16string_view devicePath);

}  // namespace ks
