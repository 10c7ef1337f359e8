/*
 * Parses SP3 text into epochs of satellite entries and interpolates positions and clocks from
 * them. Parsing walks the lines in order: an epoch line opens an epoch, and the position lines
 * after it join the last one opened. Times stay in the file's own time system, so callers must ask
 * in that system. Both interpolators measure epoch times relative to the requested time, which
 * becomes zero, and rely on the epochs being in ascending order.
 */
#include "tools/testsupport/sp3_orbit.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/timegeo/gps_time.h"

namespace {

// Reads a fixed-column field, dropping blanks and the carriage return of a CRLF file. A field that
// is missing, blank, not wholly numeric or not finite gives false; *v may have been written even
// then.
bool ParseDouble(const std::string& line, size_t pos, size_t len, double* v) {
  if (pos >= line.size()) return false;
  std::string t;
  for (char c : line.substr(pos, len)) {
    if (c != ' ' && c != '\r') t.push_back(c);
  }
  if (t.empty()) return false;
  char* end = nullptr;
  *v = std::strtod(t.c_str(), &end);
  return *end == '\0' && std::isfinite(*v);
}

const Sp3Entry* Find(const Sp3Epoch& ep, char sys, int prn) {
  for (const Sp3Entry& s : ep.sats) {
    if (s.sys == sys && s.prn == prn) return &s;
  }
  return nullptr;
}

// Seconds from the requested time to the epoch: negative before it, positive after.
double Seconds(const Sp3Epoch& ep, int week, double tow) {
  return static_cast<double>(ep.week - week) * kSecondsPerWeek + ep.tow - tow;
}

}  // namespace

bool Sp3_Parse(const std::string& text, Sp3File* out, std::string* error) {
  *out = Sp3File();
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line.size() < 3 || line[0] != '#' ||
      (line[1] != 'a' && line[1] != 'c' && line[1] != 'd')) {
    if (error) *error = "not an SP3 a/c/d file";
    return false;
  }
  out->version = line[1];
  out->time_system = "GPS";
  bool in_skipped_epoch = false;  // the satellites of a malformed epoch go with it
  while (std::getline(in, line)) {
    // The first %c line that names a system other than GPS settles it; "ccc" and blanks are
    // unfilled placeholders and leave the default.
    if (line.rfind("%c", 0) == 0 && out->time_system == "GPS" && line.size() >= 12) {
      const std::string ts = line.substr(9, 3);
      if (ts != "ccc" && ts != "   ") out->time_system = ts;
      continue;
    }
    if (line.rfind("EOF", 0) == 0) break;
    if (line.rfind("* ", 0) == 0) {
      double f[6];
      bool ok = true;
      const size_t cols[6][2] = {{3, 4}, {8, 2}, {11, 2}, {14, 2}, {17, 2}, {20, 11}};
      for (int i = 0; i < 6; ++i) ok = ok && ParseDouble(line, cols[i][0], cols[i][1], &f[i]);
      // Seconds up to just below 61 pass, which admits a leap second.
      if (!ok || f[0] < 0 || f[0] > 9999 || f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] < 0 || f[3] > 23 ||
          f[4] < 0 || f[4] > 59 || f[5] < 0 || f[5] >= 61) {
        out->skipped_lines++;
        // Without this the position lines that follow would join the previous good epoch.
        in_skipped_epoch = true;
        continue;
      }
      in_skipped_epoch = false;
      CivilTime c{static_cast<int>(f[0]),
                  static_cast<int>(f[1]),
                  static_cast<int>(f[2]),
                  static_cast<int>(f[3]),
                  static_cast<int>(f[4]),
                  0,
                  0};
      // The seconds are added after the conversion to keep their fraction.
      const double g = static_cast<double>(Time_Civil_To_Unix(&c) - kGpsEpochUnix) + f[5];
      Sp3Epoch ep;
      // floor keeps tow from going negative for dates before the GPS epoch. A g of 1209610.5 s is
      // week 2, tow 10.5.
      ep.week = static_cast<int>(std::floor(g / kSecondsPerWeek));
      ep.tow = g - static_cast<double>(ep.week) * kSecondsPerWeek;
      out->epochs.push_back(ep);
      continue;
    }
    // Position lines before the first good epoch have nowhere to go and are passed over uncounted.
    if (line.size() >= 46 && line[0] == 'P' && !out->epochs.empty()) {
      if (in_skipped_epoch) {
        out->skipped_lines++;
        continue;
      }
      Sp3Entry s;
      // A blank system letter, as SP3-a writes it, means GPS.
      s.sys = line[1] == ' ' ? 'G' : line[1];
      double prn = 0, x = 0, y = 0, z = 0, clk = 0;
      if (!ParseDouble(line, 2, 2, &prn) || !ParseDouble(line, 4, 14, &x) || !ParseDouble(line, 18, 14, &y) ||
          !ParseDouble(line, 32, 14, &z)) {
        out->skipped_lines++;
        continue;
      }
      s.prn = static_cast<int>(prn);
      // An entry without a position is still kept, as its clock may be valid.
      s.pos_valid = !(x == 0.0 && y == 0.0 && z == 0.0);
      // SP3 gives positions in kilometres and clocks in microseconds.
      s.pos[0] = x * 1000.0;
      s.pos[1] = y * 1000.0;
      s.pos[2] = z * 1000.0;
      // A line that ends before the clock column only leaves the clock invalid; the position
      // stands.
      if (ParseDouble(line, 46, 14, &clk) && clk < 999999.0) {
        s.clock = clk * 1e-6;
        s.clock_valid = true;
      }
      out->epochs.back().sats.push_back(s);
    }
  }
  if (out->epochs.empty()) {
    if (error) *error = "SP3 file has no epochs";
    return false;
  }
  return true;
}

bool Sp3_Read(const std::string& path, Sp3File* out, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  return Sp3_Parse(ss.str(), out, error);
}

bool Sp3_Interpolate_Pos(const Sp3File& f, char sys, int prn, int week, double tow, double pos[3], int points) {
  std::vector<double> t;
  std::vector<const Sp3Entry*> e;
  // Collects only epochs with a valid position for this satellite, so the window below counts
  // samples, not file epochs.
  for (const Sp3Epoch& ep : f.epochs) {
    const Sp3Entry* s = Find(ep, sys, prn);
    if (s != nullptr && s->pos_valid) {
      t.push_back(Seconds(ep, week, tow));
      e.push_back(s);
    }
  }
  const int n = static_cast<int>(t.size());
  if (n < points || points < 2) return false;
  // First index after the time.
  int k = 0;
  while (k < n && t[k] <= 0.0) ++k;
  // The time must lie between two samples, or exactly on the last one; there is no extrapolation.
  if (k == 0 || k == n) {
    if (!(k == n && t[n - 1] == 0.0)) return false;
  }
  // With 10 points and k = 7 the window is samples 2 to 11, five up to the time and five after it.
  // Near either end it slides inward and is no longer centred.
  int start = k - points / 2;
  if (start < 0) start = 0;
  if (start + points > n) start = n - points;
  // Refuse when the window spans a gap of more than one nominal step.
  const double step = (t[n - 1] - t[0]) / (n - 1);
  // With a mean spacing of 900 s and 10 points, the window may span up to 900 * 9 * 1.01 = 8181 s.
  if (t[start + points - 1] - t[start] > step * (points - 1) * 1.01) return false;
  for (int a = 0; a < 3; ++a) pos[a] = 0.0;
  for (int i = start; i < start + points; ++i) {
    double w = 1.0;
    for (int j = start; j < start + points; ++j) {
      // Lagrange weight evaluated at time zero. When the time falls on a sample, that sample gets
      // weight 1 and the others 0.
      if (j != i) w *= (0.0 - t[j]) / (t[i] - t[j]);
    }
    for (int a = 0; a < 3; ++a) pos[a] += w * e[i]->pos[a];
  }
  return true;
}

bool Sp3_Interpolate_Clock(const Sp3File& f, char sys, int prn, int week, double tow, double* clock) {
  for (size_t i = 0; i + 1 < f.epochs.size(); ++i) {
    const double t0 = Seconds(f.epochs[i], week, tow);
    const double t1 = Seconds(f.epochs[i + 1], week, tow);
    // The first pair of epochs around the time decides: a missing satellite or invalid clock at
    // either end fails the call, with no search for a wider pair.
    if (t0 <= 0.0 && t1 >= 0.0) {
      const Sp3Entry* a = Find(f.epochs[i], sys, prn);
      const Sp3Entry* b = Find(f.epochs[i + 1], sys, prn);
      if (a == nullptr || b == nullptr || !a->clock_valid || !b->clock_valid || t1 == t0) return false;
      // Fraction of the way from the first epoch to the second: t0 = -300 and t1 = 600 give 300 /
      // 900, a third.
      const double u = -t0 / (t1 - t0);
      *clock = a->clock + u * (b->clock - a->clock);
      return true;
    }
  }
  return false;
}
