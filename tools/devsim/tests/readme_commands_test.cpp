// Every command a README shows runs as written from the project root, and the pictures of the
// gallery are the screens those commands take today.
//
// The indented shell blocks of every README and of the README's pages under docs/ are run in
// order, README by README, in one bash session per README (a block's variables and files serve
// the blocks after it), in a scratch copy of the project root: the build folder and the sources
// are linked in, "../shared" is linked to the shared data, every file a command writes lands in
// the scratch folder. A command that ends with a status other than 0 fails the test with its
// output. Commands that build the tree, that run in real time or on outside hardware, or that run
// for hours are not run; the test lists them.
//
// The gallery (docs/gallery/*.png) is compared with the screenshot of the same name that a
// command wrote. NAV_UPDATE_GOLDEN=1 writes the new screens into the gallery instead.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ce/sim/screen.h"

namespace readme_commands_test {

namespace fs = std::filesystem;

struct Command {
  std::string readme;  // relative to the project root
  int line = 0;        // its first line in the README
  std::string text;    // continuation lines joined
};

// A block of shell commands starts with one of these words; other indented blocks are code or
// tables of folders.
bool IsShellBlock(const std::string& first) {
  static const char* const kStarts[] = {"bash ",  "cmake ", "ctest ", "build/", "tools/", "printf ",
                                        "mkdir ", "cp ",    "D=",     "$D ",    "rm ",    "NAV_"};
  for (const char* start : kStarts) {
    if (first.rfind(start, 0) == 0) return true;
  }
  return false;
}

// The commands of the indented blocks of one README.
std::vector<Command> ReadCommands(const fs::path& root, const fs::path& readme) {
  std::ifstream in(readme);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<Command> commands;
  const std::string name = fs::relative(readme, root).string();
  size_t i = 0;
  while (i < lines.size()) {
    const bool block_start =
        lines[i].rfind("    ", 0) == 0 && (i == 0 || lines[i - 1].empty()) && lines[i].size() > 4 && lines[i][4] != ' ';
    if (!block_start) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < lines.size() && (lines[end].rfind("    ", 0) == 0 || lines[end].empty())) ++end;
    if (!IsShellBlock(lines[i].substr(4))) {
      i = end;
      continue;
    }
    for (size_t k = i; k < end; ++k) {
      if (lines[k].empty()) continue;
      Command command{name, static_cast<int>(k + 1), lines[k].substr(4)};
      while (!command.text.empty() && command.text.back() == '\\' && k + 1 < end) {
        command.text.pop_back();
        command.text += lines[++k].substr(4);
      }
      commands.push_back(command);
    }
    i = end;
  }
  return commands;
}

// Why a command is not run here, or empty when it is.
std::string WhyNotRun(const std::string& text) {
  struct Reason {
    const char* pattern;
    const char* why;
  };
  static const Reason kReasons[] = {
      {"tools/setup.sh", "installs packages and builds the tree this test runs in"},
      {"cmake ", "builds a tree"},
      {"ctest ", "runs the test suite"},
      {"--realtime", "runs in real time"},
      {"--live", "opens a window"},
      {"--alsa", "plays on the host's sound card"},
      {"gpsd ", "starts an outside daemon"},
      {"tools/fuzz_run.sh", "needs the fuzz tree"},
      {"build/default/bench/", "a benchmark (minutes of CPU)"},
      {"NAV_UPDATE_GOLDEN=1", "rewrites golden images"},
      {"--seconds 86400", "a day's run (a benchmark's work)"},
  };
  for (const Reason& reason : kReasons) {
    if (text.find(reason.pattern) != std::string::npos) return reason.why;
  }
  return {};
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The READMEs of the tree and the README's pages under docs/, the top README first.
std::vector<fs::path> Readmes(const fs::path& root) {
  std::vector<fs::path> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name == "build" || name.front() == '.')) {
      it.disable_recursion_pending();
      continue;
    }
    const bool page = it->path().parent_path() == root / "docs" && it->path().extension() == ".md";
    if ((name == "README.md" && it->path().parent_path() != root) || page) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  found.insert(found.begin(), root / "README.md");
  return found;
}

class ReadmeCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = fs::temp_directory_path() / ("readme-commands-" + std::to_string(::getpid()));
    fs::remove_all(scratch_);
    project_ = scratch_ / "project";
    fs::create_directories(project_ / "build");
    const fs::path source = NAV_SOURCE_DIR;
    for (const auto& entry : fs::directory_iterator(source)) {
      const std::string name = entry.path().filename().string();
      if (name == "build" || name == ".git") continue;
      fs::create_directory_symlink(entry.path(), project_ / name);
    }
    fs::create_directory_symlink(fs::path(NAV_BINARY_DIR), project_ / "build" / "default");
    fs::create_directory_symlink(fs::path(NAV_DATA_DIR).parent_path(), scratch_ / "shared");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(scratch_);
  }

  // Runs the commands in one bash session in the scratch root; the failures, described.
  std::vector<std::string> Run(const std::vector<Command>& commands, int first_index) {
    std::ostringstream script;
    script << "cd '" << project_.string() << "'\n";
    for (size_t i = 0; i < commands.size(); ++i) {
      const int index = first_index + static_cast<int>(i);
      script << "{\n"
             << commands[i].text << "\n} >out." << index << " 2>&1 </dev/null; echo $? >status." << index << "\n";
    }
    const fs::path file = scratch_ / ("script." + std::to_string(first_index) + ".sh");
    std::ofstream(file) << script.str();
    const std::string run = "bash '" + file.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(run.c_str()), 0) << "the session itself failed: " << file;
    std::vector<std::string> failures;
    for (size_t i = 0; i < commands.size(); ++i) {
      const int index = first_index + static_cast<int>(i);
      const std::string status = ReadText(project_ / ("status." + std::to_string(index)));
      if (status == "0\n") continue;
      std::string out = ReadText(project_ / ("out." + std::to_string(index)));
      if (out.size() > 1500) out = "..." + out.substr(out.size() - 1500);
      failures.push_back(commands[i].readme + ":" + std::to_string(commands[i].line) + ": status " +
                         (status.empty() ? "none\n" : status) + "  " + commands[i].text + "\n" + out);
    }
    return failures;
  }

  fs::path scratch_, project_;
};

TEST_F(ReadmeCommandsTest, EveryCommandRunsAsWrittenAndTheGalleryIsToday) {
  const fs::path root = NAV_SOURCE_DIR;
  std::vector<std::string> failures;
  std::ostringstream not_run;
  int index = 0, ran = 0;
  for (const fs::path& readme : Readmes(root)) {
    std::vector<Command> runnable;
    for (const Command& command : ReadCommands(root, readme)) {
      const std::string why = WhyNotRun(command.text);
      if (!why.empty()) {
        not_run << "  " << command.readme << ":" << command.line << " (" << why << ")\n";
        continue;
      }
      runnable.push_back(command);
    }
    if (runnable.empty()) continue;
    for (const std::string& failure : Run(runnable, index)) failures.push_back(failure);
    index += static_cast<int>(runnable.size());
    ran += static_cast<int>(runnable.size());
  }
  std::cout << ran << " commands run; not run:\n" << not_run.str();
  EXPECT_GT(ran, 30);
  for (const std::string& failure : failures) ADD_FAILURE() << failure;

  // The gallery against today's screens: a picture is renewed from the tree, not by hand.
  const bool update = std::getenv("NAV_UPDATE_GOLDEN") != nullptr;
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(root / "docs" / "gallery")) {
    const std::string name = entry.path().filename().string();
    fs::path made = project_ / name;
    if (name == "tour_contact_sheet.png") made = project_ / "tour" / "contact_sheet.png";
    if (!fs::exists(made)) {
      ADD_FAILURE() << "docs/gallery/" << name << ": no README command writes it";
      continue;
    }
    ++compared;
    if (update) {
      fs::copy_file(made, entry.path(), fs::copy_options::overwrite_existing);
      continue;
    }
    std::string error;
    const auto kept = ce::sim::ReadPng(entry.path(), &error);
    const auto today = ce::sim::ReadPng(made, &error);
    ASSERT_TRUE(kept && today) << name << ": " << error;
    const int64_t differ = ce::sim::CountDifferentPixels(*kept, *today);
    EXPECT_EQ(differ, 0) << "docs/gallery/" << name << " is not today's screen (" << differ
                         << " pixels differ, -1: another size); renew the gallery with NAV_UPDATE_GOLDEN=1";
  }
  EXPECT_GT(compared, 0);
}

}  // namespace readme_commands_test
