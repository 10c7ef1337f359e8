// Tunedeck in a device's catalogue: "\ShellDisk\Shell\Tunedeck.exe" with its resources and
// pictures.
#pragma once

#include <string_view>

#include "ce/sim/catalogue.h"

inline constexpr char16_t kTunedeckPath[] = u"\\ShellDisk\\Shell\\Tunedeck.exe";

// Registers the program and its resources, writes its file and its pictures.
bool Tunedeck_Install(ce::sim::Device& device, std::u16string_view devicePath = kTunedeckPath);
