// Unplug: the countdown after external power went away; at its end, or on "yes", the device
// powers off (WM_AP_POWER_OFF broadcast).
#pragma once

#include <string_view>

namespace ce::sim {
class Device;
}

bool Unplug_Install(ce::sim::Device& device, std::u16string_view programPath = u"\\ShellDisk\\Shell\\Unplug.exe");
