#include "tools/testsupport/screen_ocr.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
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

// The device's light text on dark faces becomes dark print on light paper, which tesseract reads
// best: grey, light and dark swapped; stretched, everything darker than the text turns to paper.
uint32_t InkOnPaper(uint32_t argb, bool stretched = true) {
  const uint32_t r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  const uint32_t dark = 255 - (r * 77 + g * 151 + b * 28) / 256;
  const uint32_t v = !stretched ? dark : dark < 110 ? dark * 255 / 110 : 255;
  return 0xFF000000u | (v << 16) | (v << 8) | v;
}

// The image scaled `scale` times (nearest neighbour) and turned to ink on paper.
ce::sim::Image Page(const ce::sim::Image& image, int left, int top, int right, int bottom, int scale, bool stretched) {
  ce::sim::Image page;
  page.width = (right - left) * scale;
  page.height = (bottom - top) * scale;
  page.argb.resize(static_cast<size_t>(page.width) * static_cast<size_t>(page.height));
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      page.argb[static_cast<size_t>(y) * static_cast<size_t>(page.width) + static_cast<size_t>(x)] =
          InkOnPaper(image.At(left + x / scale, top + y / scale), stretched);
    }
  }
  return page;
}

// Runs tesseract on the page with the extra arguments; the text read, nullopt on failure. The
// page's files are removed unless `keep`.
std::optional<std::string> Tesseract(const ce::sim::Image& page, const fs::path& base,
                                     const std::vector<std::string>& extra, bool keep = false) {
  const fs::path png = base.string() + ".png";
  std::string error;
  if (!ce::sim::WritePng(png, page, &error)) return std::nullopt;
  std::vector<std::string> args = {"tesseract", png.string(), base.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  const int rc = Run(args);
  std::error_code ec;
  if (!keep) fs::remove(png, ec);
  const fs::path txt = base.string() + ".txt";
  if (rc != 0) {
    fs::remove(txt, ec);
    return std::nullopt;
  }
  std::ifstream in(txt);
  std::ostringstream text;
  text << in.rdbuf();
  in.close();
  if (!keep) fs::remove(txt, ec);
  return text.str();
}

}  // namespace

bool OcrAvailable() { return Run({"tesseract", "--version"}) == 0; }

namespace {

std::optional<std::string> ReadArea(const ce::sim::Image& image, OcrArea area, int scale, bool singleLine,
                                    const std::string& languages, bool stretched) {
  if (area.right == 0 && area.bottom == 0) area = {0, 0, image.width, image.height};
  area.left = std::clamp(area.left, 0, image.width);
  area.right = std::clamp(area.right, area.left, image.width);
  area.top = std::clamp(area.top, 0, image.height);
  area.bottom = std::clamp(area.bottom, area.top, image.height);
  scale = std::max(1, scale);
  if (area.right == area.left || area.bottom == area.top) return std::string();
  return Tesseract(Page(image, area.left, area.top, area.right, area.bottom, scale, stretched), TempBase(),
                   {"--psm", singleLine ? "7" : "6", "-l", languages});
}

}  // namespace

std::optional<std::string> OcrText(const ce::sim::Image& image, OcrArea area, int scale, bool singleLine,
                                   const std::string& languages) {
  return ReadArea(image, area, scale, singleLine, languages, true);
}

std::optional<std::string> OcrDarkText(const ce::sim::Image& image, OcrArea area, int scale) {
  return ReadArea(image, area, scale, false, "eng", false);
}

std::optional<std::string> OcrSparseText(const ce::sim::Image& image, const std::string& name) {
  if (image.width <= 0 || image.height <= 0) return std::string();
  const bool keep = std::getenv("NAV_OCR_KEEP") != nullptr;
  std::string all;
  for (bool stretched : {false, true}) {
    const fs::path base = keep ? fs::temp_directory_path() / (name + (stretched ? "_stretched" : "")) : TempBase();
    const auto text = Tesseract(Page(image, 0, 0, image.width, image.height, 3, stretched), base,
                                {"--psm", "11", "--dpi", "150", "-l", "eng"}, keep);
    if (!text) return std::nullopt;
    all += *text + "\n";
  }
  return all;
}

std::string OcrLowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace testsupport
