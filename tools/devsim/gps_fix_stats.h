// Fixes read back from the GGA sentences an application receives, their errors against a known
// true position, and the run's statistics (time to first fix, RMS and 95th percentiles).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/bbsim/scenario_path.h"

namespace devsim {

// One GGA sentence as an application reads it.
struct GgaFix {
  double device_s = 0;  // device seconds at which the sentence was read
  bool has_time = false;
  double utc_s = 0;  // UTC time of the fix, seconds of the day
  bool has_position = false;
  double lat_deg = 0;   // south negative
  double lon_deg = 0;   // west negative
  double height_m = 0;  // above the ellipsoid: altitude plus geoid separation
  int quality = 0;
  int satellites = 0;
  bool has_hdop = false;
  double hdop = 0;
  // Error of the fix against the truth, local north/east/up (m); set by GpsFix_Set_Errors.
  bool has_error = false;
  double north_m = 0, east_m = 0, up_m = 0;
};

// Parses a checksummed "$--GGA" sentence (without CR LF). False for any other or malformed line.
bool GpsFix_Parse_Gga(const std::string& line, double device_s, GgaFix* out);

// Every GGA sentence of `text` (sentences end in CR LF). `read_ticks` gives, for each byte
// offset at which a read ended, the device seconds of that read (ascending offsets); a
// sentence takes the time of the first read that holds its end.
struct ReadMark {
  size_t end_offset;
  double device_s;
};
std::vector<GgaFix> GpsFix_Read_Gga(const std::string& text, const std::vector<ReadMark>& reads);

// North/east/up error of a fix with a position (quality > 0) against the true ECEF position (WGS-84).
void GpsFix_Set_Errors(GgaFix* fix, const double truth_ecef[3]);

// The true position along the simulated receiver's path: where it is at the first epoch, its
// ECEF velocity there, the UTC of the first epoch (seconds of the day) and the path's turns.
struct GpsTruthTrack {
  double start_ecef[3] = {0, 0, 0};
  double velocity[3] = {0, 0, 0};  // m/s
  double start_utc_s = 0;
  double start_unix_s = 0;     // UTC of the start in seconds since 1970 (0: not known): leap seconds on the way count
  double turn_rate_deg_s = 0;  // 0: a straight line
  double turn_straight_s = 0;
  double turn_s = 0;
  std::vector<bbsim::SpeedPoint> speed_profile;  // empty: the velocity's speed throughout
};

// The true position at the fix's UTC time (the nearest day's: a run spans less than half a
// day); the start position for a fix without a time.
void GpsFix_Truth_At(const GpsTruthTrack& track, const GgaFix& fix, double out[3]);

// Linear-interpolation percentile (p in 0..100) over the sorted values; 0 for an empty series.
double GpsFix_Percentile(std::vector<double> values, double p);
double GpsFix_Rms(const std::vector<double>& values);

struct GpsFixStats {
  size_t epochs = 0;  // GGA sentences
  size_t fixes = 0;   // with quality 1 or 2
  bool has_first_fix = false;
  double ttff_s = 0;                     // device seconds from the start to the first fix
  bool first_has_error = false;          // the first fix's error is known:
  double first_h_m = 0, first_up_m = 0;  // its horizontal and vertical (up) error
  double h_rms = 0, h_p95 = 0;           // horizontal sqrt(n^2 + e^2)
  double v_rms = 0, v_p95 = 0;           // vertical: RMS of up, 95th percentile of |up|
};

// The statistics worked out fix by fix, in memory that does not grow with the run: the errors
// are counted in bins (1 mm up to 10 m, 1e-4 of the value beyond), the percentiles read from
// the bins' centres.
class GpsFixTally {
 public:
  explicit GpsFixTally(double from_s = 0.0) : from_s_(from_s) {}
  void Add(const GgaFix& fix);
  GpsFixStats Stats() const;

 private:
  struct Series {
    std::map<int32_t, uint64_t> bins;
    uint64_t count = 0;
    double sum_squares = 0;
    void Add(double v, double squared);
    double Percentile(double p) const;
  };
  double from_s_;
  GpsFixStats stats_;
  Series horizontal_, up_;  // up_: |up| binned, up squared summed
};

// Statistics over the fixes with an error whose device time is at least from_s; the time to
// first fix looks at every fix.
GpsFixStats GpsFix_Stats(const std::vector<GgaFix>& fixes, double from_s = 0.0);

// The summary's words, e.g. "TTFF 31.2 s (first fix 0.8 m off: horizontal 0.4 m, up 0.7 m), 269
// fixes, horizontal RMS 0.61 m 95% 1.02 m, vertical RMS 1.30 m 95% 2.41 m", or "no fix in 300 GGA".
std::string GpsFix_Summary(const GpsFixStats& s);

// CSV: a header line, then one line per GGA sentence; position and error fields are empty
// where the sentence has none.
extern const char kGpsFixCsvHeader[];
std::string GpsFix_Csv(const std::vector<GgaFix>& fixes);
// One line of that CSV, with its newline.
std::string GpsFix_Csv_Row(const GgaFix& fix);
// The rows of such a CSV (the header line and malformed lines are skipped): device time,
// position, quality, satellites, HDOP and errors as written.
std::vector<GgaFix> GpsFix_Read_Csv(const std::string& text);

}  // namespace devsim
