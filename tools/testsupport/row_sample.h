// Which rows of a table test run. The default build runs every row: its suite is what shows the
// behaviour. The sanitizer builds (AddressSanitizer + UndefinedBehaviorSanitizer, ThreadSanitizer)
// are there to find memory and thread faults in code paths, which the hundredth row of the same
// path finds no more than the first: they run a spread sample that still holds every class of row
// (each direction, phase, kind of fault, file saved: whatever the test names as a row's classes).
// NAV_FULL_SWEEP=1 runs every row in every build.
//
//   // every transfer and every fault at least once:
//   for (const Row& row : rowsample::Sample(rows, [](const Row& r) {
//          return rowsample::Classes{r.transfer, r.fault}; })) { ... }
#pragma once

#include <cstddef>
#include <string>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

namespace rowsample {

// A row's classes, one for each way the table varies (its transfer, its kind of fault, ...): the
// sample holds every class of every way at least once.
using Classes = std::vector<std::string>;

// True in the sanitizer builds, unless the environment sets NAV_FULL_SWEEP.
bool Sampling();

// For rows whose classes are `classes` (one entry a row, in order), whether each runs: every row
// when not sampling; otherwise, for each class of each way, `per_class` of its rows spread over
// them, each class starting at another position (the first class at its first row, the second at
// its second, ...) so that together the picks reach every phase the table has.
std::vector<bool> Pick(const std::vector<Classes>& classes, size_t per_class = 1);
// The sample itself, in every build.
std::vector<bool> PickSample(const std::vector<Classes>& classes, size_t per_class = 1);

// The rows to run, in their order. `class_of` returns a row's Classes or its one class.
template <class Row, class ClassOf>
std::vector<Row> Sample(const std::vector<Row>& rows, ClassOf class_of, size_t per_class = 1) {
  std::vector<Classes> classes;
  classes.reserve(rows.size());
  for (const Row& row : rows) {
    if constexpr (std::is_convertible_v<decltype(class_of(row)), Classes>)
      classes.push_back(class_of(row));
    else
      classes.push_back(Classes{std::string(class_of(row))});
  }
  const std::vector<bool> keep = Pick(classes, per_class);
  std::vector<Row> out;
  for (size_t i = 0; i < rows.size(); ++i)
    if (keep[i]) out.push_back(rows[i]);
  return out;
}

// Every pair of a value of `firsts` and one of `seconds` (a table of two ways, each value a class of
// its way), in that order; in the sanitizer builds a sample holding each value of each way.
template <class A, class B>
std::vector<std::pair<A, B>> Grid(std::initializer_list<A> firsts, std::initializer_list<B> seconds) {
  std::vector<std::pair<A, B>> rows;
  for (const A& a : firsts)
    for (const B& b : seconds) rows.emplace_back(a, b);
  return Sample(rows, [](const std::pair<A, B>& r) {
    return Classes{std::to_string(r.first), std::to_string(r.second)};
  });
}

}  // namespace rowsample
