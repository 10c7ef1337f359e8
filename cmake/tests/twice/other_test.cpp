// The second definition of a test name of one_test.cpp, in the same program.
#include <gtest/gtest.h>

namespace {

TEST(Twice, Named) { SUCCEED(); }

}  // namespace
