// Readers of the reference tables in the orbit data folder (plain text, '#' comments).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orbgen {

struct NutationTerm {
  std::array<int8_t, 14> multiplier{};   // l l' F D Om LMe LVe LE LMa LJu LSa LUr LNe pA
  std::array<int32_t, 8> coefficient{};  // a0..a7, 0.1 microarcsecond
};

struct EopRow {
  int32_t mjd = 0;  // UTC, 0h
  double xp = 0.0;  // arcseconds
  double yp = 0.0;
  double ut1_utc = 0.0;  // seconds
  double dx = 0.0;       // milliarcseconds
  double dy = 0.0;
};

struct LeapSecond {
  int32_t mjd = 0;
  int32_t tai_utc = 0;
};

struct GravityTerm {
  int n = 0;
  int m = 0;
  double c = 0.0;
  double s = 0.0;
};

struct OceanTideRow {
  std::array<int, 6> multiplier{};  // chi (GMST + pi), l, l', F, D, Om
  double xp_sin = 0.0;              // microarcseconds
  double xp_cos = 0.0;
  double yp_sin = 0.0;
  double yp_cos = 0.0;
  double ut1_sin = 0.0;  // microseconds
  double ut1_cos = 0.0;
};

struct SatelliteRow {
  std::string month;  // "YYYY-MM"
  int prn = 0;
  std::string family;  // IIA, IIR, IIR-M, IIF, III
  double mass_kg = 0.0;
};

struct OrbData {
  std::vector<NutationTerm> nutation;
  std::vector<EopRow> eop;
  std::vector<LeapSecond> leap_seconds;
  std::vector<GravityTerm> gravity;
  double gravity_radius = 0.0;  // reference radius of the coefficients, metres
  std::vector<OceanTideRow> ocean_tides;
  std::vector<SatelliteRow> satellites;
};

// Reads every table of the folder; false with a message when one is missing or malformed.
bool ReadOrbData(const std::string& folder, OrbData* data, std::string* error);

// TAI - UTC in seconds at a UTC MJD (0 before the first entry).
int32_t TaiMinusUtc(const std::vector<LeapSecond>& table, double mjd);

}  // namespace orbgen
