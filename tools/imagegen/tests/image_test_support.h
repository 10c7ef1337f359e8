// Shared helpers of the image tests: a generated image per profile in a temporary folder,
// whole-file reads and a walk over the tree.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tools/imagegen/src/file_formats.h"
#include "tools/imagegen/src/image_builder.h"

namespace imagegen::test {

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline Bytes ReadBytes(const std::filesystem::path& p) {
  const std::string s = ReadAll(p);
  return Bytes(s.begin(), s.end());
}

// A fresh folder under the temporary directory, removed by the destructor.
class TempDir {
 public:
  explicit TempDir(const std::string& tag)
      : path_(std::filesystem::temp_directory_path() / ("imagegen-" + tag + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline ImageSources Sources() { return {std::filesystem::path(NAV_SOURCE_DIR) / "tools/imagegen"}; }

// Every regular file of the tree: relative path -> contents.
inline std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out[std::filesystem::relative(e.path(), root).generic_string()] = ReadAll(e.path());
  }
  return out;
}

}  // namespace imagegen::test
