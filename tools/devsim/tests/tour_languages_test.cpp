// devsim tour in every language the Language applet offers, at both screen sizes: the language
// is chosen on the applet's wheel by drags, every screen is reached, and on none of them a text
// runs out of its frame or over another text (what the drawing layer knows of each drawn text)
// or stands in English marked with the language's tag.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/devsim/tests/devsim_run.h"

namespace {

namespace fs = std::filesystem;
using devsim::test::RunDevsim;

// The default image's languages in the applet's order, by their shell codes.
constexpr long kLanguageCodes[] = {0, 1, 2, 3, 4, 5, 6, 24};

struct Tour {
  int row;  // 1: the first row of the wheel
  const char* screen;
};

std::vector<Tour> AllTours() {
  std::vector<Tour> tours;
  for (int row = 1; row <= static_cast<int>(std::size(kLanguageCodes)); ++row) {
    for (const char* screen : {"480x272", "320x240"}) tours.push_back({row, screen});
  }
  return tours;
}

class TourLanguageTest : public ::testing::TestWithParam<Tour> {};

TEST_P(TourLanguageTest, EveryTextFitsAndKeepsOffTheOthers) {
  const Tour tour = GetParam();
  const fs::path out = fs::temp_directory_path() / ("devsim-tour-language-" + std::to_string(::getpid()) + "-" +
                                                    std::to_string(tour.row) + "-" + tour.screen);
  fs::remove_all(out);
  const auto run =
      RunDevsim({"tour", "--language", std::to_string(tour.row), "--out", out.string(), "--screen", tour.screen});
  // The failures name the screen and the text; the summary counts them.
  std::string faults;
  for (size_t at = run.out.find(": text "); at != std::string::npos; at = run.out.find(": text ", at + 1)) {
    faults += run.out.substr(run.out.rfind('\n', at) + 1, run.out.find('\n', at) - run.out.rfind('\n', at));
  }
  EXPECT_EQ(run.code, 0) << faults << run.err;
  EXPECT_NE(run.out.find("tour: language " + std::to_string(kLanguageCodes[tour.row - 1]) + "\n"), std::string::npos)
      << run.out.substr(0, 2000);
  EXPECT_NE(run.out.find(std::string(" screens, 0 not reached, 0 texts out of their frames or over others")),
            std::string::npos)
      << run.out.substr(run.out.size() > 3000 ? run.out.size() - 3000 : 0);
  // No text in English marked with the language's tag: each has its words in the language.
  EXPECT_NE(run.out.find(" over others, 0 untranslated;"), std::string::npos) << faults;
  fs::remove_all(out);
}

INSTANTIATE_TEST_SUITE_P(Languages, TourLanguageTest, ::testing::ValuesIn(AllTours()),
                         [](const ::testing::TestParamInfo<Tour>& info) {
                           std::string size = info.param.screen;
                           return "row" + std::to_string(info.param.row) + "_" + size.substr(0, 3);
                         });

}  // namespace
