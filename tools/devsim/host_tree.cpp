/*
 * Walks the source tree and recreates each entry at the same relative path, stopping at the first
 * error with what was already copied left in place.
 */
#include "tools/devsim/host_tree.h"

namespace devsim {

bool CopyHostTree(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(to, ec);
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::end(it); it.increment(ec)) {
    const fs::path target = to / fs::relative(it->path(), from);
    if (it->is_symlink()) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory())
      fs::create_directories(target, ec);
    else if (it->is_regular_file())
      fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
    // Leaves before the loop's increment, which would overwrite ec and lose the copy's error.
    if (ec) break;
  }
  if (ec) error = "cannot copy " + from.string() + ": " + ec.message();
  return !ec;
}

}  // namespace devsim
