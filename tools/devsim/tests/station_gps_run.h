// `devsim gps` at the IGS station of the day's navigation file: the orbit tests' common run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace station_gps_run {

inline std::string NavFile() { return std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n"; }
// The station's position (ECEF, m).
inline constexpr const char* kTruth = "-3976219.5082,3382372.5671,3652512.9849";

// A GPS run at the station from `start` for `seconds`, on `root` when one is given.
inline std::vector<std::string> GpsArgs(const std::filesystem::path& root, const char* start, int seconds) {
  std::vector<std::string> args = {
      "gps",    "--nav",    NavFile(), "--truth", kTruth, "--start", start, "--seconds", std::to_string(seconds),
      "--nmea", "/dev/null"};
  if (!root.empty()) args.insert(args.end(), {"--root", root.string()});
  return args;
}

}  // namespace station_gps_run
