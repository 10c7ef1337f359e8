// Igniter, the boot console: starts Tracewatch, Warden and the busy cursor, then keeps Warden
// alive with heartbeats.
#pragma once

#include <string_view>

namespace ce::sim {
class Device;
}

bool Igniter_Install(ce::sim::Device& device, std::u16string_view programPath = u"\\ShellDisk\\Shell\\Igniter.exe");
