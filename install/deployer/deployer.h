// Deployer, the installer of the device software from the storage card.
#pragma once

#include <string_view>

namespace ce::sim {
class Device;
}

bool Deployer_Install(ce::sim::Device& device, std::u16string_view programPath = u"\\SDMMC\\Deployer.exe");
