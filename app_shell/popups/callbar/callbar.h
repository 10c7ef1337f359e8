// Callbar, the in-call mini pad: a strip at the top edge with hang-up and mute that stands in
// for the phone program's dial page during a call.
#pragma once

#include <string_view>

namespace ce::sim {
class Device;
}

bool Callbar_Install(ce::sim::Device& device, std::u16string_view programPath = u"\\ShellDisk\\Shell\\Callbar.exe");
