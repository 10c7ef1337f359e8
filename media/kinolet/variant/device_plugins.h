// The player's run-time libraries as the device carries them: the thumbnail library with its
// readers and decoders, the preview, tag and photo plug-ins.
#pragma once

namespace ce::sim {
class Device;
}

namespace kinolet {

// Installs them into "\ShellDisk\VideoPlayer" and its "Filters" folder.
bool Kinolet_InstallPlugins(ce::sim::Device& device);

}  // namespace kinolet
