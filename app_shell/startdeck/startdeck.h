// Startdeck, the launcher: the main menu of pages of large buttons; a tap becomes a launch
// request to Warden.
#pragma once

#include <string_view>

namespace ce::sim {
class Device;
}

bool Startdeck_Install(ce::sim::Device& device, std::u16string_view programPath = u"\\ShellDisk\\Shell\\Startdeck.exe");
