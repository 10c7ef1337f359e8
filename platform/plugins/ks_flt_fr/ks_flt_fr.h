// The module "ksFltFR.dll": the file reader filter behind "DllGetClassObject".
#pragma once

#include <string_view>

#include "ce/sim/catalogue.h"

namespace ks {

ce::sim::ModuleSpec KsFltFrModule();
bool InstallKsFltFr(ce::sim::Device& device, std::u16string_view devicePath);

}  // namespace ks
