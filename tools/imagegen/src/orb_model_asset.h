// The orbit-prediction model file "ORBT000A" of the image, made from the build's orbit data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagegen {

// False with a message when the data cannot be read or served; *absent is set (and the
// result true) when the build has no orbit data, so the image goes without the file.
bool OrbModelAsset(std::vector<uint8_t>* bytes, bool* absent, std::string* error);

}  // namespace imagegen
