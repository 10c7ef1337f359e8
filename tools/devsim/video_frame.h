// devsim video FILE --frame T --png OUT: the player engine plays a host file on the device and
// the picture its video renderer shows at device time T is written as a PNG.
#pragma once

#include <filesystem>
#include <string>

#include "tools/devsim/devsim_cli.h"

namespace kinolet {

struct VideoFrameRequest {
  std::filesystem::path file;
  double seconds = 0;
  std::filesystem::path png;
};

// Installs the graph runtime and the filter plug-ins on the session's device, plays the file
// and writes the picture. Empty, or the reason it failed.
std::string WriteVideoFrame(devsim::Session& session, const VideoFrameRequest& request);

}  // namespace kinolet
