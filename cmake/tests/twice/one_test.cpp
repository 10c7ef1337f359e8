// Defines a test whose full name another file of the same program defines too.
#include <gtest/gtest.h>

namespace {

TEST(Twice, Named) { SUCCEED(); }

}  // namespace
