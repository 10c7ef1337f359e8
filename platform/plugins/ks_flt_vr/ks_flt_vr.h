// The module "ksFltVR.dll": the video renderer filter behind "DllGetClassObject".
#pragma once

#include <string_view>

#include "ce/sim/catalogue.h"

namespace ks {

ce::sim::ModuleSpec KsFltVrModule();
bool InstallKsFltVr(ce::sim::Device& device, std::u16string_view devicePath);

}  // namespace ks
