// A small device image for "devsim boot" when the device holds none: the model file
// "ZUVovud.ini" and the registry values the shell opens without creating them. "configured"
// also saves the user's settings ("RegBack.fdf"), as a device that has been set up.
#pragma once

#include <string>

namespace ce::sim {
class Device;
}

namespace devsim {

inline constexpr char16_t kShellFolder[] = u"\\ShellDisk\\Shell\\";

// The default model file text (8-bit).
std::string DefaultModelText();

// Call on a guest thread. Writes what the device lacks; empty, or what went wrong.
std::string WriteBootImage(const std::string& profile);

}  // namespace devsim
