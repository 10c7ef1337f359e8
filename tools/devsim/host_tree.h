// Host folders copied onto a device storage for the devsim commands.
#pragma once

#include <filesystem>
#include <string>

namespace devsim {

// Copies the folder tree `from` into `to` (created), leaving symbolic links out; files already
// there are overwritten (a --root of an earlier run may hold them). False with `error` set.
bool CopyHostTree(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

}  // namespace devsim
