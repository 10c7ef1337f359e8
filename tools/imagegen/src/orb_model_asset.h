// The orbit-prediction model file "ORBT000A" of the image, made from the build's orbit data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagegen {

// From the orbit tables in `folder` (the build's: NAV_IMAGEGEN_ORB_DATA); false with a message
// when they are missing or cannot be read or served.
bool OrbModelAsset(const std::string& folder, std::vector<uint8_t>* bytes, std::string* error);

}  // namespace imagegen
