// The media layer on a device: the module "quartz.dll" that serves the filter graph, the
// host sound card for its renderers, and sample media made with FFmpeg's libraries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ce/sim/catalogue.h"

namespace ce::sim {

class Device;

inline constexpr char16_t kQuartzModule[] = u"quartz.dll";
inline constexpr char16_t kQuartzPath[] = u"\\Windows\\quartz.dll";

ModuleSpec QuartzModuleSpec();
// Registers "quartz.dll" and writes its file at devicePath.
bool InstallQuartz(Device& device, std::u16string_view devicePath = kQuartzPath);

// The media renderers also play on the host's sound card in real time. False when this build
// has no ALSA (the audio log is written either way).
bool SetHostAudio(Device& device, bool on);

}  // namespace ce::sim
