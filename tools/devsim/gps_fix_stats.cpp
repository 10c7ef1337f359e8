/*
 * Turns GGA sentences into fixes, measures how far each lies from a truth that may be moving, and
 * boils the errors down to figures and CSV. A parsed fix has no error yet: GpsFix_Truth_At gives
 * the place for its time stamp and GpsFix_Set_Errors the offsets from it. That must happen before
 * the fix reaches the tally, which leaves fixes without an error out of the RMS and percentiles.
 * CSV rows carry the errors along, so a run read back can be tallied without its truth.
 */
#include "tools/devsim/gps_fix_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "engine/timegeo/geo_datum.h"
#include "engine/timegeo/geo_local.h"
#include "tools/bbsim/scenario_path.h"
#include "tools/devsim/gps_sentences.h"
#include "tools/devsim/nmea_fields.h"

namespace devsim {
namespace {

std::string Format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

}  // namespace

const char kGpsFixCsvHeader[] = "time_s,lat_deg,lon_deg,height_m,quality,satellites,hdop,north_m,east_m,up_m";

// `out` is written only once the whole sentence has parsed, so a refused line leaves the caller's
// fix as it was. An empty time or HDOP is not a failure: its flag stays false.
bool GpsFix_Parse_Gga(const std::string& line, double device_s, GgaFix* out) {
  size_t star = 0;
  if (!Nmea_Checksum_Ok(line, &star) || line.compare(3, 4, "GGA,") != 0) return false;
  const std::vector<std::string> f = Nmea_Split_Fields(line.substr(1, star - 1));
  if (f.size() < 13) return false;
  GgaFix fix;
  fix.device_s = device_s;
  if (!f[1].empty()) {
    if (!Nmea_Parse_Utc(f[1], &fix.utc_s)) return false;
    fix.has_time = true;
  }
  if (!Nmea_Parse_Int(f[6], 0, 9, &fix.quality)) return false;
  if (!f[7].empty() && !Nmea_Parse_Int(f[7], 0, 99, &fix.satellites)) return false;
  if (!f[8].empty()) {
    if (!Nmea_Parse_Number(f[8], &fix.hdop) || fix.hdop < 0) return false;
    fix.has_hdop = true;
  }
  // One filled field of latitude, longitude or altitude commits the sentence to all three: a half
  // position refuses the line instead of passing as a fix without one. An empty separation counts
  // as 0.
  const bool any_position = !f[2].empty() || !f[4].empty() || !f[9].empty();
  if (any_position) {
    double altitude = 0, separation = 0;
    if (!Nmea_Parse_Angle(f[2], f[3], 90.0, 'N', 'S', &fix.lat_deg) ||
        !Nmea_Parse_Angle(f[4], f[5], 180.0, 'E', 'W', &fix.lon_deg) || !Nmea_Parse_Number(f[9], &altitude) ||
        (!f[11].empty() && !Nmea_Parse_Number(f[11], &separation))) {
      return false;
    }
    fix.height_m = altitude + separation;
    fix.has_position = true;
  }
  *out = fix;
  return true;
}

std::vector<GgaFix> GpsFix_Read_Gga(const std::string& text, const std::vector<ReadMark>& reads) {
  std::vector<GgaFix> out;
  for (const GpsEpoch& e : GpsFix_Read_Epochs(text, reads)) out.push_back(e.gga);
  return out;
}

void GpsFix_Set_Errors(GgaFix* fix, const double truth_ecef[3]) {
  // Cleared first, so that a fix measured before does not keep an old error when it now returns
  // early.
  fix->has_error = false;
  if (!fix->has_position || fix->quality == 0) return;
  const GeoLLH llh{fix->lat_deg * std::numbers::pi / 180.0, fix->lon_deg * std::numbers::pi / 180.0, fix->height_m};
  double ecef[3];
  Geo_Conv_LLH_To_ECEF(&llh, &kWgs84Datum, ecef);
  GeoLLH truth_llh{};
  Geo_Conv_ECEF_To_LLH(truth_ecef, &kWgs84Datum, &truth_llh);
  float m[3][3];
  Geo_Calc_NED_Matrix(&truth_llh, m);
  // The difference is taken in ECEF and then turned into the local axes at the true position, not
  // at the fix. The third axis points down, hence the sign change for up.
  const double d[3] = {ecef[0] - truth_ecef[0], ecef[1] - truth_ecef[1], ecef[2] - truth_ecef[2]};
  double ned[3];
  Geo_Rot_Vec_To_NED(m, d, ned);
  fix->north_m = ned[0];
  fix->east_m = ned[1];
  fix->up_m = -ned[2];
  fix->has_error = true;
}

void GpsFix_Truth_At(const GpsTruthTrack& track, const GgaFix& fix, double out[3]) {
  double dt = 0;
  if (fix.has_time) {
    // Stamps hold only the time of day, so the difference is brought into -43200 up to, not
    // including, 43200 s. A start at 86390 and a fix at 5 give -86385, which becomes 15 s.
    dt = std::fmod(fix.utc_s - track.start_utc_s, 86400.0);
    if (dt < -43200.0) dt += 86400.0;
    if (dt >= 43200.0) dt -= 86400.0;
    // UTC is GPS time less the leap seconds then in force: one inserted on the way is a second
    // of travel more than the stamps show.
    if (track.start_unix_s > 0) {
      const double start_gps = Nmea_Stamp_On_Gps_Time(track.start_unix_s, std::fmod(track.start_unix_s, 86400.0));
      const double fix_unix = track.start_unix_s + dt;
      dt = Nmea_Stamp_On_Gps_Time(fix_unix, fix.utc_s) - start_gps;
    }
  }
  bbsim::ScenarioPath path;
  for (int i = 0; i < 3; ++i) {
    path.start[i] = track.start_ecef[i];
    path.velocity[i] = track.velocity[i];
  }
  path.turn_rate_deg_s = track.turn_rate_deg_s;
  path.straight_s = track.turn_straight_s;
  path.turn_s = track.turn_s;
  path.speed_profile = track.speed_profile;
  bbsim::ScenarioPath_At(path, dt, out);
}

double GpsFix_Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // The rank is fractional: for 1, 2, 3, 4 and p = 95 it is 2.85, so the result lies 0.85 of the
  // way from the third value to the fourth, 3.85. At p = 100 `hi` would pass the end and is held
  // at the last index.
  const double rank = std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(values.size() - 1);
  const size_t lo = static_cast<size_t>(std::floor(rank));
  const size_t hi = std::min(lo + 1, values.size() - 1);
  return values[lo] + (rank - static_cast<double>(lo)) * (values[hi] - values[lo]);
}

double GpsFix_Rms(const std::vector<double>& values) {
  if (values.empty()) return 0.0;
  double sum = 0;
  for (double v : values) sum += v * v;
  return std::sqrt(sum / static_cast<double>(values.size()));
}

namespace {

constexpr double kFineLimit = 10.0;   // m: 1 mm bins below
constexpr double kFineBin = 1e-3;     // m
constexpr double kCoarseStep = 1e-4;  // relative width of the bins above
constexpr int32_t kFineBins = 10000;  // kFineLimit / kFineBin

// Both scales meet at 10 m, where the logarithm is 0 and the bin is 10000, so bin numbers rise
// with the value. 20 m gives floor(6931.8), bin 16931, whose centre is about 19.9994 m. BinCentre
// must change together with this.
int32_t BinOf(double v) {
  if (v < kFineLimit) return static_cast<int32_t>(std::floor(std::max(v, 0.0) / kFineBin));
  const double n = std::floor(std::log(v / kFineLimit) / std::log1p(kCoarseStep));
  // The cap keeps the sum within int32_t, even for an infinite error.
  return kFineBins + static_cast<int32_t>(std::min(n, 1.0e9));
}

double BinCentre(int32_t bin) {
  if (bin < kFineBins) return (bin + 0.5) * kFineBin;
  return kFineLimit * std::pow(1.0 + kCoarseStep, (bin - kFineBins) + 0.5);
}

}  // namespace

// The square comes in unrounded beside the binned value, so the bins' width touches the
// percentiles but not the RMS.
void GpsFixTally::Series::Add(double v, double squared) {
  ++bins[BinOf(v)];
  ++count;
  sum_squares += squared;
}

// Linear interpolation between the values of ranks floor(r) and floor(r) + 1, r = p (n - 1),
// as over the sorted values.
double GpsFixTally::Series::Percentile(double p) const {
  if (count == 0) return 0.0;
  const double rank = std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(count - 1);
  const uint64_t lo = static_cast<uint64_t>(std::floor(rank));
  const uint64_t hi = std::min<uint64_t>(lo + 1, count - 1);
  double lo_value = 0, hi_value = 0;
  uint64_t seen = 0;
  // The map runs in rising bin order, and `seen` counts the values in the bins before this one.
  // With 3 values in one bin and 1 in the next, p = 95 has rank 2.85: rank 2 falls in the first
  // bin, rank 3 in the second. Since lo <= hi, `lo_value` is set by the time the loop breaks.
  for (const auto& [bin, n] : bins) {
    if (lo >= seen && lo < seen + n) lo_value = BinCentre(bin);
    if (hi >= seen && hi < seen + n) {
      hi_value = BinCentre(bin);
      break;
    }
    seen += n;
  }
  return lo_value + (rank - static_cast<double>(lo)) * (hi_value - lo_value);
}

// Fixes must be added in time order, as the first one of quality 1 or 2 sets the time to first
// fix.
void GpsFixTally::Add(const GgaFix& f) {
  ++stats_.epochs;
  // A fix is quality 1 or 2; an estimate (6) is none.
  if (f.quality != 1 && f.quality != 2) return;
  if (!stats_.has_first_fix) {
    stats_.has_first_fix = true;
    stats_.ttff_s = f.device_s;
    stats_.first_has_error = f.has_error;
    stats_.first_h_m = std::hypot(f.north_m, f.east_m);
    stats_.first_up_m = f.up_m;
  }
  ++stats_.fixes;
  // from_s_ holds back only the error series. With from_s = 60, a fix at 31.2 s still counts as a
  // fix and sets the time to first fix.
  if (!f.has_error || f.device_s < from_s_) return;
  const double h = std::hypot(f.north_m, f.east_m);
  horizontal_.Add(h, h * h);
  // Binned without its sign because BinOf puts all negative values in bin 0.
  up_.Add(std::fabs(f.up_m), f.up_m * f.up_m);
}

// Works on a copy of the counts, so it can be asked in mid-run and more fixes added afterwards.
GpsFixStats GpsFixTally::Stats() const {
  GpsFixStats s = stats_;
  auto rms = [](const Series& x) {
    return x.count == 0 ? 0.0 : std::sqrt(x.sum_squares / static_cast<double>(x.count));
  };
  s.h_rms = rms(horizontal_);
  s.h_p95 = horizontal_.Percentile(95.0);
  s.v_rms = rms(up_);
  s.v_p95 = up_.Percentile(95.0);
  return s;
}

GpsFixStats GpsFix_Stats(const std::vector<GgaFix>& fixes, double from_s) {
  GpsFixTally tally(from_s);
  for (const GgaFix& f : fixes) tally.Add(f);
  return tally.Stats();
}

std::string GpsFix_Summary(const GpsFixStats& s) {
  if (!s.has_first_fix) return "no fix in " + std::to_string(s.epochs) + " GGA";
  // The first figure is the distance in space: 0.4 m horizontal and 0.7 m up make 0.8 m.
  const std::string first = s.first_has_error ? " (first fix " + Format("%.1f", std::hypot(s.first_h_m, s.first_up_m)) +
                                                    " m off: horizontal " + Format("%.1f", s.first_h_m) + " m, up " +
                                                    Format("%.1f", s.first_up_m) + " m)"
                                              : "";
  return "TTFF " + Format("%.1f", s.ttff_s) + " s" + first + ", " + std::to_string(s.fixes) +
         " fixes, horizontal RMS " + Format("%.2f", s.h_rms) + " m 95% " + Format("%.2f", s.h_p95) +
         " m, vertical RMS " + Format("%.2f", s.v_rms) + " m 95% " + Format("%.2f", s.v_p95) + " m";
}

namespace {

std::vector<std::string> CsvFields(const std::string& line) {
  // Starts with one empty field, so n commas give n + 1 fields, empty ones at the end included.
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ',') {
      out.emplace_back();
    } else if (c != '\r') {
      out.back() += c;
    }
  }
  return out;
}

// Whole field as a number; false for an empty or partly numeric field.
bool Number(const std::string& field, double* v) {
  if (field.empty()) return false;
  char* end = nullptr;
  *v = std::strtod(field.c_str(), &end);
  return end == field.c_str() + field.size() && std::isfinite(*v);
}

}  // namespace

std::vector<GgaFix> GpsFix_Read_Csv(const std::string& text) {
  std::vector<GgaFix> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::vector<std::string> f = CsvFields(text.substr(start, end - start));
    start = end + 1;
    if (f.size() != 10) continue;
    GgaFix g;
    double q = 0, n = 0;
    // This also drops the header line, which has ten fields too but no number in the first.
    if (!Number(f[0], &g.device_s) || !Number(f[4], &q) || !Number(f[5], &n)) continue;
    g.quality = static_cast<int>(q);
    g.satellites = static_cast<int>(n);
    // Empty fields turn the flags off, which mirrors how GpsFix_Csv_Row writes a missing position
    // or error.
    g.has_position = Number(f[1], &g.lat_deg) && Number(f[2], &g.lon_deg) && Number(f[3], &g.height_m);
    g.has_hdop = Number(f[6], &g.hdop);
    g.has_error = Number(f[7], &g.north_m) && Number(f[8], &g.east_m) && Number(f[9], &g.up_m);
    // The CSV has no UTC column, so has_time stays false: GpsFix_Truth_At would take such a fix to
    // be at the start of the path.
    out.push_back(g);
  }
  return out;
}

std::string GpsFix_Csv_Row(const GgaFix& f) {
  std::string out = Format("%.3f", f.device_s) + ",";
  if (f.has_position) {
    out += Format("%.9f", f.lat_deg) + "," + Format("%.9f", f.lon_deg) + "," + Format("%.2f", f.height_m);
  } else {
    // Two commas for three empty fields; the next append brings the third. Each row must come to
    // nine commas, as GpsFix_Read_Csv skips lines without exactly ten fields.
    out += ",,";
  }
  out.append(1, ',').append(std::to_string(f.quality)).append(1, ',').append(std::to_string(f.satellites));
  out += ',';
  if (f.has_hdop) out += Format("%.2f", f.hdop);
  if (f.has_error) {
    out.append(1, ',').append(Format("%.3f", f.north_m)).append(1, ',').append(Format("%.3f", f.east_m));
    out.append(1, ',').append(Format("%.3f", f.up_m));
  } else {
    out += ",,,";
  }
  return out + "\n";
}

std::string GpsFix_Csv(const std::vector<GgaFix>& fixes) {
  std::string out = std::string(kGpsFixCsvHeader) + "\n";
  for (const GgaFix& f : fixes) out += GpsFix_Csv_Row(f);
  return out;
}

}  // namespace devsim
