// Removes a folder with everything in it (read-only files too).
#pragma once

#include <string>

namespace install {

void DeleteTree(const std::u16string& folder);

}  // namespace install
