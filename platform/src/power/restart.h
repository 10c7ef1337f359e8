// Restarting the device: every guest process ends, the RAM object store and the registry are
// kept (warm) or wiped (clean), then the boot function runs.
#pragma once

namespace ce::sim {

struct DeviceState;

// From a guest thread: ends every process (the caller's too) and restarts on a host thread.
// Throws ThreadUnwind on the calling thread.
void RequestRestartFromGuest(DeviceState& device);

}  // namespace ce::sim

#include <string>
#include <vector>

namespace ce::sim {
// The top-level folders that survive a clean restart.
std::vector<std::u16string> PersistentFolders(DeviceState& device);
bool SameFolderName(std::u16string_view a, std::u16string_view b);
}  // namespace ce::sim
