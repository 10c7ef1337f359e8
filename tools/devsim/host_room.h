// Whether the host has room for a device root's files: a run whose writes found no room on the
// host is not the device's run, and says so.
#pragma once

#include <filesystem>
#include <string>

namespace ce::sim {
class Device;
}

namespace devsim {

// "no room on the host disk for PATH" when a write of the device found no room on the host (the
// file it was writing), or when a probe of a megabyte written into `root` finds none (the host's
// disk full, its quota or file-size limit reached; the probe is removed); else empty.
std::string HostNoRoom(ce::sim::Device* device, const std::filesystem::path& root);

}  // namespace devsim
