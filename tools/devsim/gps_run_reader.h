// What an application reads from the engine's port, summed up as it arrives: sentence counts,
// checksums, GGA fixes and their statistics, and the fixes' CSV rows written as they come. Its
// memory does not grow with the run: a day's sentences are never kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "tools/devsim/gps_fix_stats.h"

namespace devsim {

struct RunSummary {
  uint64_t bytes = 0;
  uint64_t sentences = 0;
  uint64_t bad_checksums = 0;
  uint64_t gga = 0;
  uint64_t gga_fix = 0;        // quality 1 or 2: a fix
  uint64_t gga_estimated = 0;  // quality 6: dead reckoning, no fix
};

class GpsRunReader {
 public:
  // truth: where the receiver is (null: no errors worked out); csv: the fixes' rows (null: none).
  GpsRunReader(const GpsTruthTrack* truth, std::ostream* csv);
  // The bytes of one read at device second device_s: a sentence takes the time of the read
  // that completes it ("$" to CR LF; bytes before a "$" are skipped).
  void Add(const char* data, size_t size, double device_s);
  const RunSummary& Summary() const { return summary_; }
  GpsFixStats Stats() const { return tally_.Stats(); }

 private:
  void Line(const std::string& line, double device_s);
  static constexpr size_t kLongestLine = 4096;  // a longer run without CR LF is dropped
  const GpsTruthTrack* truth_;
  std::ostream* csv_;
  std::string partial_;  // from the last "$" not yet ended
  RunSummary summary_;
  GpsFixTally tally_;
};

}  // namespace devsim
