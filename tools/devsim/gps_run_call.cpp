#include "tools/devsim/gps_run_call.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "tools/devsim/devsim_cli.h"

namespace devsim {
namespace {

constexpr char kStatusLabel[] = "engine status ";

// The engine's status from the summary line ("... engine status 1; ...").
int SummaryStatus(const std::string& summary) {
  const std::string label = kStatusLabel;
  const size_t at = summary.rfind(label);
  if (at == std::string::npos) return -1;
  const size_t digits = at + label.size();
  size_t end = digits;
  while (end < summary.size() && summary[end] >= '0' && summary[end] <= '9') ++end;
  return end > digits ? std::stoi(summary.substr(digits, end - digits)) : -1;
}

}  // namespace

std::string GpsCall_Temp_Stem(const std::string& prefix) {
  static std::atomic<int> n{0};
  return (std::filesystem::temp_directory_path() /
          (prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(n++)))
      .string();
}

std::string GpsCall_Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

GpsCallExit GpsCall_Run(const std::vector<std::string>& args) {
  // A run that cannot start writes nothing: the files it would write are cleared first, so that
  // what the caller reads back is this run's or nothing (never what an earlier process left
  // under the same names).
  std::error_code ec;
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if ((args[i] == "--nmea" || args[i] == "--report") && std::filesystem::is_regular_file(args[i + 1], ec))
      std::filesystem::remove(args[i + 1], ec);
  }
  std::vector<std::string> all = {"gps"};
  all.insert(all.end(), args.begin(), args.end());
  DevsimRun run = RunBuiltin(all);
  GpsCallExit e;
  e.code = run.code;
  e.err = std::move(run.err);
  e.status = SummaryStatus(e.err);
  return e;
}

}  // namespace devsim
