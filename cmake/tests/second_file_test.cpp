// The second file of the shared test program: its test must not run for the first file's entry.
#include <gtest/gtest.h>

namespace {

TEST(SecondFile, RunsOnlyForItsOwnEntry) { SUCCEED(); }

}  // namespace
