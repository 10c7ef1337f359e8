// Warden, the shell's supervisor daemon: applies the model configuration at boot, starts the
// launcher, the GPS engine and the Bluetooth programs, watches Igniter and Startdeck with
// heartbeats, starts applications on request and handles power, suspend, wake, USB and
// storage-card notices.
#pragma once

#include <string_view>

namespace ce::sim {
class Device;
}

bool Warden_Install(ce::sim::Device& device, std::u16string_view programPath = u"\\ShellDisk\\Shell\\Warden.exe");
