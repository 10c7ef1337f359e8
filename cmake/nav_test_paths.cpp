/*
 * Turns three path macros set at build time into constants that the tests link against.
 */
#include "cmake/nav_test_paths.h"

const char* const nav_test_source_dir = NAV_TEST_SOURCE_DIR;
const char* const nav_test_binary_dir = NAV_TEST_BINARY_DIR;
const char* const nav_test_data_dir = NAV_TEST_DATA_DIR;
