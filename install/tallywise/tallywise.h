// Tallywise, the package checker (started from the storage card by the packages' hook).
#pragma once

#include <string_view>

namespace ce::sim {
class Device;
}

bool Tallywise_Install(ce::sim::Device& device, std::u16string_view programPath = u"\\SDMMC\\Tallywise.exe");
