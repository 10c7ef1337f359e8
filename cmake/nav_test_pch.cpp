// Owner of the tests' precompiled header; every test reuses it.
#include <gtest/gtest.h>
