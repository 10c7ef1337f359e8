// Cautionbox: the warning before the video player or digital TV starts; on acceptance it sets
// the acceptance flag and asks Warden for the launch again.
#pragma once

#include <string_view>

namespace ce::sim {
class Device;
}

bool Cautionbox_Install(ce::sim::Device& device,
                        std::u16string_view programPath = u"\\ShellDisk\\Shell\\Cautionbox.exe");
