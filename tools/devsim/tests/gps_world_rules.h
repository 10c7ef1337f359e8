// Runs a scenario of the search the way a test of one world does: held to every rule, with what it
// broke and the commands that replay it printed when it fails.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tools/devsim/gps_search.h"

namespace devsim::test {

// Runs s; a broken rule fails the test with `what`, the scenario's line, its breaches and the
// replay (its files named from `stem`).
inline GpsSearchOutcome ExpectEveryRule(const GpsScenario& s, const std::string& what, const std::string& stem) {
  const GpsSearchOutcome o = GpsSearch_Run(s, GpsSearch_Data_Dir());
  EXPECT_FALSE(o.Failed()) << what << ":\n"
                           << GpsSearch_Line(o) << "\n"
                           << GpsSearch_Breaches(o) << "replay:\n"
                           << GpsSearch_Replay(s, GpsSearch_Data_Dir(), stem);
  return o;
}

}  // namespace devsim::test
