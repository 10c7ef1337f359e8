// The second file of the shared test program: it must never run when only the first is named.
#include <gtest/gtest.h>

namespace {

TEST(SecondFile, FailsIfRunForTheFirstFile) { FAIL() << "ran for another file's entry"; }

}  // namespace
