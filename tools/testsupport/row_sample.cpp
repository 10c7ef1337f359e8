/*
 * Chooses which rows of a table run: all of them, or a sample built by numbering the classes of
 * each way, listing their rows and marking evenly spaced ones. A row runs when at least one of its
 * classes picks it.
 */
#include "tools/testsupport/row_sample.h"

#include <cstdlib>
#include <map>
#include <utility>

namespace rowsample {

bool Sampling() {
#if defined(NAV_TEST_ROW_SAMPLE)
  return std::getenv("NAV_FULL_SWEEP") == nullptr;
#else
  return false;
#endif
}

std::vector<bool> Pick(const std::vector<Classes>& classes, size_t per_class) {
  return Sampling() ? PickSample(classes, per_class) : std::vector<bool>(classes.size(), true);
}

std::vector<bool> PickSample(const std::vector<Classes>& classes, size_t per_class) {
  // Zero means no sampling; the loops below would otherwise keep no row.
  if (per_class == 0) return std::vector<bool>(classes.size(), true);
  std::vector<bool> keep(classes.size(), false);
  // Each way's classes in the order of their first row, and each class's rows.
  std::vector<std::vector<std::vector<size_t>>> members;  // [way][class] -> rows
  std::map<std::pair<size_t, std::string>, size_t> number;
  for (size_t i = 0; i < classes.size(); ++i)
    for (size_t way = 0; way < classes[i].size(); ++way) {
      if (members.size() <= way) members.resize(way + 1);
      // A new class takes the next free number of its way; a known one keeps its own.
      const auto [at, added] = number.emplace(std::make_pair(way, classes[i][way]), members[way].size());
      if (added) members[way].emplace_back();
      members[way][at->second].push_back(i);
    }
  for (const auto& way : members)
    for (size_t c = 0; c < way.size(); ++c) {
      const std::vector<size_t>& rows = way[c];
      const size_t n = rows.size();
      if (n <= per_class) {
        for (size_t i : rows) keep[i] = true;
        continue;
      }
      // Class 1 with 10 rows and per_class 2 takes its rows 1 and 6; the modulo wraps late starts.
      for (size_t j = 0; j < per_class; ++j) keep[rows[(c + j * n / per_class) % n]] = true;
    }
  return keep;
}

}  // namespace rowsample
