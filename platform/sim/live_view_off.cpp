// Builds without the live view.
#include "ce/sim/live_view.h"

namespace ce::sim {

bool RunLiveView(Device&, int, const StylusSink&, const std::function<bool()>&, std::string* error) {
  if (error != nullptr) *error = "this build has no live view (configure with -DNAV_LIVE_VIEW=ON)";
  return false;
}

}  // namespace ce::sim
