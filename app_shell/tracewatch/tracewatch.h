// Tracewatch, the debug message watcher: a small window, hidden unless asked for, that lists, newest first,
// the debug codes that Warden and LumApi post to it.
#pragma once

#include <string_view>

namespace ce::sim {
class Device;
}

// Puts "Tracewatch.exe" into the device's catalogue and file system.
bool Tracewatch_Install(ce::sim::Device& device,
                        std::u16string_view programPath = u"\\ShellDisk\\Shell\\Tracewatch.exe");
