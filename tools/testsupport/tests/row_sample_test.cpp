// The sample the sanitizer builds run of a table test: every class at least once, the classes'
// picks at different positions, all rows of a class smaller than the sample, and every row in a
// build that does not sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/testsupport/row_sample.h"

namespace row_sample_test {

std::vector<size_t> Kept(const std::vector<bool>& keep) {
  std::vector<size_t> rows;
  for (size_t i = 0; i < keep.size(); ++i)
    if (keep[i]) rows.push_back(i);
  return rows;
}

std::vector<rowsample::Classes> OneWay(const std::vector<std::string>& classes) {
  std::vector<rowsample::Classes> rows;
  for (const std::string& c : classes) rows.push_back({c});
  return rows;
}

TEST(RowSample, PicksEachClassAtAnotherPosition) {
  struct Case {
    const char* name;
    std::vector<rowsample::Classes> classes;
    size_t per_class;
    std::vector<size_t> kept;
  } cases[] = {
      // Three kinds at three points each: one row a kind, the first kind's first point, the second's
      // second, the third's third.
      {"three by three", OneWay({"a", "a", "a", "b", "b", "b", "c", "c", "c"}), 1, {0, 4, 8}},
      // A class of one row keeps it; a class with fewer rows than its number wraps round.
      {"odd sizes", OneWay({"a", "a", "b", "c", "c", "d", "d", "d"}), 1, {0, 2, 3, 5}},
      // Rows of a class need not stand together.
      {"interleaved", OneWay({"a", "b", "a", "b", "a", "b"}), 1, {0, 3}},
      // Two of each, spread over the class.
      {"two a class", OneWay({"a", "a", "a", "a", "b", "b", "b", "b"}), 2, {0, 2, 5, 7}},
      {"class smaller than the sample", OneWay({"a", "b", "b"}), 2, {0, 1, 2}},
      {"no rows", {}, 1, {}},
      {"zero a class keeps all", OneWay({"a", "a"}), 0, {0, 1}},
      // Two ways, three transfers x four faults: every transfer and every fault, the same name in
      // two ways being two classes.
      {"two ways",
       {{"x", "a"},
        {"x", "b"},
        {"x", "c"},
        {"x", "x"},
        {"y", "a"},
        {"y", "b"},
        {"y", "c"},
        {"y", "x"},
        {"z", "a"},
        {"z", "b"},
        {"z", "c"},
        {"z", "x"}},
       1,
       {0, 3, 5, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Kept(rowsample::PickSample(c.classes, c.per_class)), c.kept);
  }
}

TEST(RowSample, SampleKeepsTheRowsInTheirOrder) {
  struct Row {
    std::string kind;
    int at;
  };
  const std::vector<Row> rows = {{"drop", 1}, {"drop", 2}, {"mute", 1}, {"mute", 2}, {"lose", 1}};
  const std::vector<Row> run = rowsample::Sample(rows, [](const Row& r) { return r.kind; });
  if (rowsample::Sampling()) {
    EXPECT_EQ(run.size(), 3u);
    EXPECT_EQ(run[0].kind, "drop");
    EXPECT_EQ(run[1].kind, "mute");
    EXPECT_EQ(run[1].at, 2);
    EXPECT_EQ(run[2].kind, "lose");
  } else {
    EXPECT_EQ(run.size(), rows.size());
  }
}

// A table of two ways: every pair in the default build; in the sanitizer builds each value of
// each way at least once, in the table's order.
TEST(RowSample, AGridHoldsEveryValueOfBothWays) {
  const std::vector<std::pair<double, int>> run = rowsample::Grid({0.5, 1.5, 2.5}, {10, 20});
  std::set<double> firsts;
  std::set<int> seconds;
  for (const auto& [a, b] : run) {
    firsts.insert(a);
    seconds.insert(b);
  }
  EXPECT_EQ(firsts, (std::set<double>{0.5, 1.5, 2.5}));
  EXPECT_EQ(seconds, (std::set<int>{10, 20}));
  EXPECT_TRUE(std::is_sorted(run.begin(), run.end()));
  if (!rowsample::Sampling()) {
    EXPECT_EQ(run.size(), 6u);
  }
}

}  // namespace row_sample_test
