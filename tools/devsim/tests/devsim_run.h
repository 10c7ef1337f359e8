// Runs devsim inside the test's process as its command line would, and reads the files it wrote.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/devsim/devsim_cli.h"

namespace devsim::test {

using DevsimOutput = DevsimRun;

inline DevsimOutput RunDevsim(const std::vector<std::string>& args) { return RunBuiltin(args); }

// The whole file, empty when it cannot be read.
inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder of its own for one run's files, removed with the run.
class Scratch {
 public:
  explicit Scratch(const std::string& prefix)
      : dir_(std::filesystem::temp_directory_path() /
             (prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(std::rand()))) {
    std::filesystem::create_directories(dir_);
  }
  ~Scratch() { std::filesystem::remove_all(dir_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& Path() const { return dir_; }
  // A file in the folder, written with text when text is given.
  std::string File(const std::string& name, const std::string& text = "") const {
    const std::string path = (dir_ / name).string();
    if (!text.empty()) std::ofstream(path) << text;
    return path;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace devsim::test
