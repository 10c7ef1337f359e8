// Location of the shared real-data files used by these tests: the build's
// NAV_DATA_DIR, or the NAV_DATA_DIR environment variable when set.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string GnssDataFile(const char* name) {
  const char* env = std::getenv("NAV_DATA_DIR");
  const std::string root = (env != nullptr && *env != '\0') ? env : NAV_DATA_DIR;
  return root + "/gnss/" + name;
}
inline bool HaveGnssData(const char* name) { return std::filesystem::exists(GnssDataFile(name)); }
