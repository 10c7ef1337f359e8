// Tests of one file in a shared test program (see CMakeLists.txt here).
#include <gtest/gtest.h>

namespace {

TEST(FirstFile, RunsWhenItsFileIsNamed) { SUCCEED(); }
TEST(FirstFile, RunsAlongsideItsNeighbourInTheFile) { SUCCEED(); }

}  // namespace
