// Tvbridge, the TV-out bridge program.
#pragma once

#include <string_view>

namespace ce::sim {
class Device;
}

// Registers the program and its dialog, and writes its file at the path.
bool Tvbridge_Install(ce::sim::Device& device, std::u16string_view programPath = u"\\ShellDisk\\Shell\\Tvbridge.exe");
