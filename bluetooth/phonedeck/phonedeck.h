// Phonedeck, the hands-free phone program: a hidden main window "Bluetooth Menu" that owns the
// program's Bluetooth link and turns its events into pages.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "bluetooth/phonedeck/phone_link.h"

namespace ce::sim {
class Device;
}

namespace phonedeck {
// Makes the program's link at start (default: the real module driver, without a modem).
using LinkFactory = std::function<std::unique_ptr<PhoneLink>()>;
}  // namespace phonedeck

bool Phonedeck_Install(ce::sim::Device& device, std::u16string_view programPath = u"\\ShellDisk\\Shell\\Phonedeck.exe",
                       phonedeck::LinkFactory factory = {});
