// orbgen: writes the orbit-prediction model file "ORBT000A" for a date range.
//   orbgen --data DIR --out FILE [--from YYYY-MM-DD] [--to YYYY-MM-DD]
// Without a range the file covers the last 400 days of the Earth-orientation data and is
// issued on its last day.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/orbgen/orbgen_model.h"

int main(int argc, char** argv) {
  std::string data_dir;
  std::string out;
  std::string from;
  std::string to;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--data") {
      data_dir = value;
    } else if (key == "--out") {
      out = value;
    } else if (key == "--from") {
      from = value;
    } else if (key == "--to") {
      to = value;
    } else {
      std::fprintf(stderr, "orbgen: unknown option %s\n", key.c_str());
      return 2;
    }
  }
  if (data_dir.empty() || out.empty() || (argc - 1) % 2 != 0) {
    std::fprintf(stderr, "usage: orbgen --data DIR --out FILE [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n");
    return 2;
  }
  orbgen::OrbData data;
  std::string error;
  if (!orbgen::ReadOrbData(data_dir, &data, &error)) {
    std::fprintf(stderr, "orbgen: %s\n", error.c_str());
    return 1;
  }
  orbgen::ModelOptions options;
  options.to_mjd = data.eop.back().mjd;
  if (!to.empty() && !orbgen::ParseDate(to, &options.to_mjd)) {
    std::fprintf(stderr, "orbgen: bad date %s\n", to.c_str());
    return 2;
  }
  options.from_mjd = options.to_mjd - 399;
  if (!from.empty() && !orbgen::ParseDate(from, &options.from_mjd)) {
    std::fprintf(stderr, "orbgen: bad date %s\n", from.c_str());
    return 2;
  }
  std::vector<uint8_t> file;
  if (!orbgen::BuildModelFile(data, options, &file, &error) || !orbgen::WriteFile(out, file, &error)) {
    std::fprintf(stderr, "orbgen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
