// Removes a folder with everything in it (read-only files too).
#pragma once

#include <string>

namespace deployer {

void DeleteTree(const std::u16string& folder);

}  // namespace deployer
