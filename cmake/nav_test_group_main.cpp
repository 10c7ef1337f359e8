// main() of a test program that holds the tests of several test files of one folder.
// `--nav_test_files=a.cpp,b.cpp` (paths from the repository root) runs the tests defined in those
// files only, so each file keeps its own CTest entry and its own process. Without it every test of
// the program runs, and --gtest_filter works as usual.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kFilesFlag = "--nav_test_files=";

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    if (comma != 0) out.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

// The compiler saw each file by its full path, in whichever clone built the object.
bool DefinedIn(std::string_view file, const std::vector<std::string>& wanted) {
  for (const std::string& w : wanted) {
    if (file == w) return true;
    if (file.size() > w.size() && file.ends_with(w) && file[file.size() - w.size() - 1] == '/') return true;
  }
  return false;
}

// The full names of the tests defined in `files`; empty with an error printed when a name is also
// defined elsewhere in the program (the filter could not tell the two apart) or nothing matches.
std::string FilterFor(const std::vector<std::string>& files) {
  std::map<std::string, int> mine;   // full name → definitions in the wanted files
  std::map<std::string, int> other;  // full name → definitions elsewhere
  testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& info = *suite.GetTestInfo(t);
      const std::string name = std::string(suite.name()) + "." + info.name();
      ++(DefinedIn(info.file(), files) ? mine : other)[name];
    }
  }
  std::string filter;
  for (const auto& [name, count] : mine) {
    if (count > 1 || other.count(name) != 0) {
      std::fprintf(stderr, "test %s is defined more than once in this program\n", name.c_str());
      return {};
    }
    if (!filter.empty()) filter += ':';
    filter += name;
  }
  if (filter.empty()) {
    std::string names;
    for (const std::string& f : files) names += (names.empty() ? "" : ", ") + f;
    std::fprintf(stderr, "no tests are defined in %s\n", names.empty() ? "(no file named)" : names.c_str());
  }
  return filter;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  bool filesGiven = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kFilesFlag)) {
      filesGiven = true;
      for (std::string& f : SplitList(arg.substr(kFilesFlag.size()))) files.push_back(std::move(f));
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  testing::InitGoogleTest(&count, args.data());
  if (filesGiven) {
    const std::string filter = FilterFor(files);
    if (filter.empty()) return 1;
    GTEST_FLAG_SET(filter, filter);
  }
  return RUN_ALL_TESTS();
}
