// What the day benchmarks measure: the process's processor time (user + system, all threads:
// the machine may be shared, so no wall time) and its resident memory (/proc/self/status).
#pragma once

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench_day {

inline double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// "VmRSS" (now) or "VmHWM" (the peak since the start or the last ResetPeak), MB.
inline double MemoryMb(const char* field) {
  std::ifstream in("/proc/self/status");
  const std::string head = std::string(field) + ":";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(head, 0) == 0) return std::strtod(line.c_str() + head.size(), nullptr) / 1024.0;
  }
  return 0.0;
}

// The peak resident size starts again from the present one.
inline void ResetPeak() {
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

}  // namespace bench_day
