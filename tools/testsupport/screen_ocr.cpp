#include "tools/testsupport/screen_ocr.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace testsupport {
namespace {

namespace fs = std::filesystem;

// Runs the program with the arguments (no shell); its exit code, -1 when it could not start.
int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // One thread: tesseract's thread pool crawls on a loaded machine.
  std::vector<std::string> env = {"OMP_THREAD_LIMIT=1"};
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::string(*e).rfind("OMP_THREAD_LIMIT=", 0) != 0) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

fs::path TempBase() {
  static std::atomic<int> counter{0};
  return fs::temp_directory_path() / ("ocr_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
}

}  // namespace

bool OcrAvailable() { return Run({"tesseract", "--version"}) == 0; }

std::optional<std::string> OcrText(const ce::sim::Image& image, OcrArea area, int scale, bool singleLine) {
  if (area.right == 0 && area.bottom == 0) area = {0, 0, image.width, image.height};
  area.left = std::clamp(area.left, 0, image.width);
  area.right = std::clamp(area.right, area.left, image.width);
  area.top = std::clamp(area.top, 0, image.height);
  area.bottom = std::clamp(area.bottom, area.top, image.height);
  scale = std::max(1, scale);
  ce::sim::Image crop;
  crop.width = (area.right - area.left) * scale;
  crop.height = (area.bottom - area.top) * scale;
  if (crop.width == 0 || crop.height == 0) return std::string();
  crop.argb.resize(static_cast<size_t>(crop.width) * static_cast<size_t>(crop.height));
  for (int y = 0; y < crop.height; ++y) {
    for (int x = 0; x < crop.width; ++x) {
      crop.argb[static_cast<size_t>(y) * static_cast<size_t>(crop.width) + static_cast<size_t>(x)] =
          image.At(area.left + x / scale, area.top + y / scale) | 0xFF000000u;
    }
  }
  const fs::path base = TempBase();
  const fs::path png = base.string() + ".png";
  std::string error;
  if (!ce::sim::WritePng(png, crop, &error)) return std::nullopt;
  const int rc = Run({"tesseract", png.string(), base.string(), "--psm", singleLine ? "7" : "6"});
  std::error_code ec;
  fs::remove(png, ec);
  const fs::path txt = base.string() + ".txt";
  if (rc != 0) {
    fs::remove(txt, ec);
    return std::nullopt;
  }
  std::ifstream in(txt);
  std::ostringstream text;
  text << in.rdbuf();
  in.close();
  fs::remove(txt, ec);
  return text.str();
}

}  // namespace testsupport
