// Where a test finds the sources, its build folder and the shared data. The values live in one
// object of the build, so the test sources compile the same in every clone.
#pragma once

extern const char* const nav_test_source_dir;
extern const char* const nav_test_binary_dir;
extern const char* const nav_test_data_dir;

#define NAV_SOURCE_DIR nav_test_source_dir
#define NAV_BINARY_DIR nav_test_binary_dir
#define NAV_DATA_DIR nav_test_data_dir
