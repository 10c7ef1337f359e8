/*
 * Turns the tables of an OrbData into the bytes of a model file and writes them to disk.
 * BuildModelFile checks the date range, lays out the fixed part, the Earth-orientation table, its
 * prediction and the day table one after another, and fills each from a builder. The builders
 * convert source units to the module's, cut tables to their fixed sizes and fit the prediction;
 * the Orb_Encode functions then place the results at their offsets. The day table comes last
 * because its length depends on the date range. ParseDate and WriteFile serve the command line on
 * either side of this.
 */
#include "tools/orbgen/orbgen_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_invert.h"
#include "engine/orb/orb_le.h"
#include "engine/orb/orb_model_layout.h"
#include "engine/orb/orb_tides_eop.h"
#include "engine/orb/orb_time.h"
#include "tools/orbgen/orbgen_day_table.h"

namespace orbgen {

namespace m = orb::model;

namespace {

constexpr double kAsToRad = orb::kArcsecToRad;
// 360 degrees of 3600 arcseconds.
constexpr double kTurnArcsec = 1296000.0;
// IAU 2000 precession-rate corrections, arcseconds per Julian century (IERS Conventions
// 2003 sec. 5.5.5; SOFA pr00).
constexpr double kPrecessionRateLongitude = -0.29965;
constexpr double kPrecessionRateObliquity = -0.02524;
// Reference radius of the module's gravity field, metres.
constexpr double kModuleEarthRadius = 6378137.0;
// Nutation arguments, IAU 2000A (MHB2000, SOFA nut00a): l, l', F, D, Om in arcseconds
// (t^0..t^4) and the planetary longitudes and general precession in radians (t^0, t^1, t^2).
constexpr double kLunisolar[5][5] = {
    {485868.249036, 1717915923.2178, 31.8792, 0.051635, -0.00024470},
    {1287104.79305, 129596581.0481, -0.5532, 0.000136, -0.00001149},
    {335779.526232, 1739527262.8478, -12.7512, -0.001037, 0.00000417},
    {1072260.70369, 1602961601.2090, -6.3706, 0.006593, -0.00003169},
    {450160.398036, -6962890.5431, 7.4722, 0.007702, -0.00005939},
};
// These rows fill arguments 5 to 13, after the five lunisolar ones, in the order of NutationTerm's
// multipliers.
constexpr double kPlanetary[9][3] = {
    {4.402608842, 2608.7903141574, 0.0}, {3.176146697, 1021.3285546211, 0.0}, {1.753470314, 628.3075849991, 0.0},
    {6.203480913, 334.0612426700, 0.0},  {0.599546497, 52.9690962641, 0.0},   {0.874016757, 21.3299104960, 0.0},
    {5.481293872, 7.4781598567, 0.0},    {5.321159000, 3.8127774000, 0.0},    {0.0, 0.02438175, 0.00000538691},
};
// Lunisolar arguments of the ocean-tide series, IERS Conventions 2010 eq. 5.43 (arcseconds).
constexpr double kDelaunay2010[5][3] = {
    {485868.249036, 1717915923.2178, 31.8792},  {1287104.793048, 129596581.0481, -0.5532},
    {335779.526232, 1739527262.8478, -12.7512}, {1072260.703692, 1602961601.2090, -6.3706},
    {450160.398036, -6962890.5431, 7.4722},
};
// IAU 1982 GMST in seconds: 67310.54841 + (876600 h + 8640184.812866 s) T + 0.093104 T^2.
constexpr double kGmst82[3] = {67310.54841, 876600.0 * 3600.0 + 8640184.812866, 0.093104};
constexpr double kSecondsToRad = 7.27220521664304e-5;  // 2 pi / 86400

// fmod keeps the sign of its input, so a negative remainder needs one turn added: -1 becomes about
// 5.283.
double WrapTwoPi(double a) {
  double r = std::fmod(a, orb::kTwoPi);
  return r < 0.0 ? r + orb::kTwoPi : r;
}

double Centuries(double mjd) { return (mjd - orb::kMjdJ2000) / orb::kDaysPerCentury; }

// Tangent line of a polynomial sum c_k t^k at tc: phase and rate.
void Tangent(const double* c, int terms, double scale, double tc, double* phase, double* rate) {
  // Both loops are Horner's scheme, from the highest power down. The phase is the line's value at
  // t = 0, not at tc. For c = {1, 2, 3}, scale 1 and tc = 2, value is 17 and slope 14, so the
  // phase is 17 - 28 = -11, wrapped to about 1.566; the line meets the polynomial again at t = 2.
  double value = 0.0;
  double slope = 0.0;
  for (int k = terms - 1; k >= 0; --k) {
    value = value * tc + c[k];
  }
  for (int k = terms - 1; k >= 1; --k) {
    slope = slope * tc + k * c[k];
  }
  *rate = slope * scale;
  *phase = WrapTwoPi(value * scale - *rate * tc);
}

// Clears *ok when the value does not fit but never sets it, so one flag can gather the outcome of
// many calls.
int16_t Round16(double v, bool* ok) {
  const double r = std::round(v);
  if (r < -32768.0 || r > 32767.0) {
    *ok = false;
    return 0;
  }
  return static_cast<int16_t>(r);
}

// Solves the normal equations of a least-squares fit with the module's own inverse.
bool SolveLeastSquares(const std::vector<std::vector<double>>& rows, const std::vector<double>& y,
                       std::vector<double>* x) {
  // Builds A^T A in nm and A^T y in rhs, where each row of A is one observation. All rows must be
  // as long as the first.
  const int n = static_cast<int>(rows.empty() ? 0 : rows[0].size());
  std::vector<double> nm(static_cast<size_t>(n * n), 0.0);
  std::vector<double> rhs(static_cast<size_t>(n), 0.0);
  for (size_t r = 0; r < rows.size(); ++r) {
    for (int i = 0; i < n; ++i) {
      rhs[i] += rows[r][i] * y[r];
      for (int j = 0; j < n; ++j) {
        nm[i * n + j] += rows[r][i] * rows[r][j];
      }
    }
  }
  double det = 0.0;
  std::vector<int32_t> pc(static_cast<size_t>(n));
  std::vector<int32_t> pr(static_cast<size_t>(n));
  // The inverse replaces nm in place and is multiplied by rhs below. On a zero determinant *x is
  // left as it was.
  InvertMatrix(nm.data(), n, &det, pc.data(), pr.data());
  if (det == 0.0) {
    return false;
  }
  x->assign(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      (*x)[i] += nm[i * n + j] * rhs[j];
    }
  }
  return true;
}

// UT1-UTC without zonal tides, plus UT2-UT1, minus TAI-UTC: a series without leap steps.
double Ut2rMinusTai(const OrbData& data, const EopRow& row) {
  // The date in Besselian years, so that the seasonal terms below repeat once and twice per unit
  // of b.
  const double b = 2000.0 + (row.mjd + orb::kJdMinusMjd - 2451544.53) / 365.2422;
  const double two_pi = 2.0 * 3.14159265;
  const double ut2_ut1 = 0.022 * std::sin(two_pi * b) - 0.012 * std::cos(two_pi * b) -
                         0.006 * std::sin(2.0 * two_pi * b) + 0.007 * std::cos(2.0 * two_pi * b);
  // A leap second raises UT1-UTC and TAI-UTC by one second together, so the difference has no
  // step: -0.4 - 36 and 0.6 - 37 are both -36.4. The zonal tide is scaled from milliseconds to
  // seconds.
  return row.ut1_utc - ZonalTideUt1(row.mjd) * 1e-3 + ut2_ut1 - TaiMinusUtc(data.leap_seconds, row.mjd);
}

}  // namespace

// Replaces each argument's polynomial by its tangent at centre_mjd, as the table holds just a
// phase and a rate per argument. The error grows with distance from that date, so the centre
// should lie in the middle of the span served.
OrbNutationTable BuildNutation(const OrbData& data, double centre_mjd) {
  OrbNutationTable t;
  t.longitude_rate = kPrecessionRateLongitude;
  t.obliquity_rate = kPrecessionRateObliquity;
  const double tc = Centuries(centre_mjd);
  for (int k = 0; k < 5; ++k) {
    double c[5];
    for (int i = 0; i < 5; ++i) {
      // Whole turns may be taken from the constant term alone. In a higher coefficient they would
      // change the angle, so the huge divisor leaves those as they are.
      c[i] = std::fmod(kLunisolar[k][i], i == 0 ? kTurnArcsec : 1e300);
    }
    Tangent(c, 5, kAsToRad, tc, &t.phase[k], &t.rate[k]);
  }
  for (int k = 0; k < 9; ++k) {
    Tangent(kPlanetary[k], 3, 1.0, tc, &t.phase[5 + k], &t.rate[5 + k]);
  }
  // Terms beyond the table's size are dropped from the end, so the order of the data file decides
  // which ones are kept.
  const int count = static_cast<int>(std::min<size_t>(data.nutation.size(), m::kNutationMaxTerms));
  for (int j = 0; j < count; ++j) {
    const NutationTerm& term = data.nutation[j];
    for (int k = 0; k < m::kNutationArguments; ++k) {
      t.multiplier[k][j] = term.multiplier[k];
    }
    for (int a = 0; a < m::kNutationCoefficientArrays; ++a) {
      t.coefficient[a][j] = term.coefficient[a];
    }
  }
  t.term_count = count;
  return t;
}

// Each data row becomes two terms, one with the row's argument and one with its negative. A
// multiplier out of range returns before *table is written; a coefficient that does not fit gives
// false with *table filled, so the result must be checked.
bool BuildOceanTide(const OrbData& data, double gps_minus_ut1_s, OrbOceanTideTable* table) {
  OrbOceanTideTable t;
  // The module evaluates every argument at the GPS-time MJD: the sidereal argument is
  // moved back to UT1 and the lunisolar ones forward to TT.
  const double ut1_shift = -gps_minus_ut1_s / orb::kSecondsPerDay / orb::kDaysPerCentury;
  const double tt_shift = orb::kTtMinusGpsSeconds / orb::kSecondsPerDay / orb::kDaysPerCentury;
  // Expands c0 + c1 t + c2 t^2 about a shift d, so that the new polynomial at t equals the old one
  // at t + d. For c = {1, 2, 3} and d = 0.5 it gives 2.75, 5 and 3; at t = 1 both forms make
  // 10.75.
  auto shifted = [](const double* c, double scale, double add, double d, double* phase, double* rate, double* quad) {
    *phase = WrapTwoPi((c[0] + c[1] * d + c[2] * d * d) * scale + add);
    *rate = (c[1] + 2.0 * c[2] * d) * scale;
    *quad = c[2] * scale;
  };
  // The first argument is sidereal time plus half a turn, hence the added pi.
  shifted(kGmst82, kSecondsToRad, orb::kPi, ut1_shift, &t.phase[0], &t.rate[0], &t.quadratic[0]);
  for (int k = 0; k < 5; ++k) {
    shifted(kDelaunay2010[k], kAsToRad, 0.0, tt_shift, &t.phase[k + 1], &t.rate[k + 1], &t.quadratic[k + 1]);
  }
  const size_t rows = std::min<size_t>(data.ocean_tides.size(), m::kOceanTideTerms / 2);
  bool ok = true;
  constexpr double kUnitsPerMicro = 100.0;  // 1e-8 arcsecond (second) per micro-unit
  for (size_t r = 0; r < rows; ++r) {
    const OceanTideRow& row = data.ocean_tides[r];
    const size_t plus = 2 * r;
    const size_t minus = 2 * r + 1;
    for (int k = 0; k < 6; ++k) {
      if (row.multiplier[k] < -3 || row.multiplier[k] > 3) {
        return false;
      }
      // Multipliers are stored unsigned with a bias added; the second term of the pair holds the
      // negated argument.
      t.multiplier[k][plus] = static_cast<uint8_t>(row.multiplier[k] + m::kOceanMultiplierBias);
      t.multiplier[k][minus] = static_cast<uint8_t>(-row.multiplier[k] + m::kOceanMultiplierBias);
    }
    // Polar motion is split over the pair: the two c0 add up to -xp_cos and differ by yp_sin, the
    // two c1 add up to yp_cos and differ by xp_sin. With xp_cos = 1 and yp_sin = 5, c0 is 200 and
    // -300 after scaling.
    t.c0[plus] = Round16((row.yp_sin - row.xp_cos) / 2.0 * kUnitsPerMicro, &ok);
    t.c1[plus] = Round16((row.xp_sin + row.yp_cos) / 2.0 * kUnitsPerMicro, &ok);
    // UT1 goes on the first term of the pair alone. A value of 1.23 microseconds is stored as 123,
    // and the 16-bit field ends at 327.67.
    t.c2[plus] = Round16(row.ut1_cos * kUnitsPerMicro, &ok);
    t.c3[plus] = Round16(row.ut1_sin * kUnitsPerMicro, &ok);
    t.c0[minus] = Round16((-row.xp_cos - row.yp_sin) / 2.0 * kUnitsPerMicro, &ok);
    t.c1[minus] = Round16((row.yp_cos - row.xp_sin) / 2.0 * kUnitsPerMicro, &ok);
  }
  // Unused terms need the bias in each multiplier, since that stands for zero; a zero byte would
  // be read as minus the bias.
  for (size_t j = 2 * rows; j < static_cast<size_t>(m::kOceanTideTerms); ++j) {
    for (int k = 0; k < 6; ++k) {
      t.multiplier[k][j] = m::kOceanMultiplierBias;
    }
  }
  *table = t;
  return ok;
}

OrbGravityField BuildGravity(const OrbData& data) {
  OrbGravityField g;
  g.c[0] = 1.0;
  const double ratio = data.gravity_radius / kModuleEarthRadius;
  for (const GravityTerm& term : data.gravity) {
    if (term.n < 0 || term.n > m::kGravityMaxDegree || term.m < 0 || term.m > term.n) {
      continue;
    }
    // A coefficient of degree n goes with the n-th power of the reference radius, so moving to the
    // module's radius multiplies it by ratio^n. From 6378136.3 m, degree 2 changes by about
    // -2.2e-7 of its value.
    const double scale = std::pow(ratio, term.n);
    // Packs the triangle of degree and order row by row: (2, 0) goes to 3 and (3, 1) to 7.
    const int index = term.n * (term.n + 1) / 2 + term.m;
    g.c[index] = term.c * scale;
    g.s[index] = term.s * scale;
  }
  g.degree = m::kGravityMaxDegree;
  g.tide_system = 1;  // zero-tide field: the permanent tide is in C20
  return g;
}

OrbEopTable BuildEopTable(const OrbData& data, int32_t from_mjd, int32_t to_mjd) {
  OrbEopTable t;
  std::vector<const EopRow*> rows;
  for (const EopRow& row : data.eop) {
    if (row.mjd >= from_mjd && row.mjd <= to_mjd) {
      rows.push_back(&row);
    }
  }
  // Row count over table size, rounded up, so that a long range is thinned evenly instead of cut
  // off. If the table had 100 places, 250 rows would give a stride of 3 and 84 rows kept.
  const size_t stride = (rows.size() + m::kEopMaxRows - 1) / m::kEopMaxRows;
  int count = 0;
  for (size_t i = 0; i < rows.size() && count < m::kEopMaxRows; i += std::max<size_t>(stride, 1)) {
    const EopRow& row = *rows[i];
    // TAI-UTC less TAI-GPS leaves GPS-UTC, for instance 37 - 19 = 18 s.
    const double gps_utc = TaiMinusUtc(data.leap_seconds, row.mjd) - orb::kTaiMinusGpsSeconds;
    // The data's dates are UTC; the table's epochs are moved to GPS time. Time differences are
    // stored in days and angles in radians.
    t.column[kEopEpoch][count] = row.mjd + gps_utc / orb::kSecondsPerDay;
    t.column[kEopXp][count] = row.xp * kAsToRad;
    t.column[kEopYp][count] = row.yp * kAsToRad;
    t.column[kEopUt1Utc][count] = row.ut1_utc / orb::kSecondsPerDay;
    t.column[kEopGpsUtc][count] = gps_utc / orb::kSecondsPerDay;
    t.column[kEopExtra1][count] = row.dx * 1e-3 * kAsToRad;
    t.column[kEopExtra2][count] = row.dy * 1e-3 * kAsToRad;
    ++count;
  }
  t.count = count;
  return t;
}

// Fits polar motion over the last 365 days up to to_mjd and UT1 over the last 30. With no rows in
// that year the prediction keeps its initial values.
OrbEopPrediction BuildEopPrediction(const OrbData& data, int32_t to_mjd) {
  OrbEopPrediction p;
  std::vector<const EopRow*> year;
  for (const EopRow& row : data.eop) {
    if (row.mjd <= to_mjd && row.mjd > to_mjd - 365) {
      year.push_back(&row);
    }
  }
  if (year.empty()) {
    return p;
  }
  const EopRow& last = *year.back();
  p.polar_ref_mjd = last.mjd;
  p.ut1_ref_mjd = last.mjd;
  const double two_pi = 2.0 * 3.14159265;
  std::vector<std::vector<double>> design;
  std::vector<double> xs;
  std::vector<double> ys;
  for (const EopRow* row : year) {
    // Polar motion is modelled as a constant, a yearly wave and a 435-day wave, with time counted
    // from the last row.
    const double a = two_pi * (row->mjd - p.polar_ref_mjd) / 365.25;
    const double b = two_pi * (row->mjd - p.polar_ref_mjd) / 435.0;
    design.push_back({1.0, std::cos(a), std::sin(a), std::cos(b), std::sin(b)});
    xs.push_back(row->xp);
    ys.push_back(row->yp);
  }
  std::vector<double> fx;
  std::vector<double> fy;
  if (SolveLeastSquares(design, xs, &fx) && SolveLeastSquares(design, ys, &fy)) {
    for (int i = 0; i < 5; ++i) {
      p.xp[i] = fx[i];
      p.yp[i] = fy[i];
    }
    // The constant terms are set so that the prediction starts at the last row.
    const std::vector<double>& at_ref = design.back();
    // At the reference day both angles are zero, so the fit there is the constant plus the two
    // cosine terms. Adding the remainder to the constant shifts the whole curve onto the last row
    // without changing its waves.
    double fit_x = 0.0;
    double fit_y = 0.0;
    for (int i = 0; i < 5; ++i) {
      fit_x += fx[i] * at_ref[i];
      fit_y += fy[i] * at_ref[i];
    }
    p.xp[0] += last.xp - fit_x;
    p.yp[0] += last.yp - fit_y;
  } else {
    // Without a usable fit on both axes, the pole is held at its last observed place.
    p.xp[0] = last.xp;
    p.yp[0] = last.yp;
  }
  // UT2R - TAI over the last 30 days: a straight line through its end.
  std::vector<std::vector<double>> line;
  std::vector<double> u;
  for (const EopRow* row : year) {
    if (row->mjd > last.mjd - 30) {
      // Days are counted from the last row, so fu[0] is the fitted value on that day and fu[1] the
      // change per day.
      line.push_back({1.0, static_cast<double>(row->mjd - last.mjd)});
      u.push_back(Ut2rMinusTai(data, *row));
    }
  }
  std::vector<double> fu;
  const int32_t tai_utc = TaiMinusUtc(data.leap_seconds, last.mjd);
  if (line.size() >= 2 && SolveLeastSquares(line, u, &fu)) {
    // Adding TAI-UTC back turns the step-free series into a difference from UTC as of the last
    // row.
    p.ut1_utc_ref = fu[0] + tai_utc;
    p.ut1_utc_rate = fu[1];
  } else {
    // A slope needs two rows; with fewer, the last value is used and the rate keeps its initial
    // value.
    p.ut1_utc_ref = Ut2rMinusTai(data, last) + tai_utc;
  }
  p.gps_utc = tai_utc - orb::kTaiMinusGpsSeconds;
  return p;
}

std::vector<uint8_t> BuildSatelliteTable(const OrbData& data, int32_t mjd) {
  std::vector<uint8_t> bytes(m::kSatelliteTableSize, 0);
  // The latest listed month not after the date, else the earliest.
  int32_t year = 0;
  int32_t month = 0;
  double day = 0.0;
  MjdToCalendar(mjd, &year, &month, &day);
  char wanted[16];
  // Zero-padded to match the data's "YYYY-MM" form, so that comparing strings compares dates. With
  // months 2019-03 and 2021-07 listed, 2020-05 picks 2019-03, and so does 2018-01 through the
  // fallback.
  std::snprintf(wanted, sizeof wanted, "%04d-%02d", static_cast<int>(year), static_cast<int>(month));
  std::string chosen;
  std::string earliest;
  for (const SatelliteRow& row : data.satellites) {
    if (earliest.empty() || row.month < earliest) {
      earliest = row.month;
    }
    if (row.month <= wanted && row.month > chosen) {
      chosen = row.month;
    }
  }
  if (chosen.empty()) {
    chosen = earliest;
  }
  int count = 0;
  // Each PRN gets a record, listed in the chosen month or not; an unlisted one keeps the default
  // mass, block and type below. The count therefore equals kMaxSatellites.
  for (int prn = 1; prn <= m::kMaxSatellites; ++prn) {
    const SatelliteRow* found = nullptr;
    for (const SatelliteRow& row : data.satellites) {
      if (row.month == chosen && row.prn == prn) {
        found = &row;  // the later assignment of a month wins
      }
    }
    uint8_t* rec = bytes.data() + (prn - 1) * m::kSatelliteRecordSize;
    // Block code and radiation-pressure model type per family: IIA code 3 type 1;
    // IIR and IIR-M code 4 type 1; IIF and III code 4 type 9.
    int32_t block = 4;
    int32_t type = 1;
    double mass = 1080.0;
    if (found != nullptr) {
      mass = found->mass_kg;
      if (found->family == "IIA") {
        block = 3;
      } else if (found->family == "IIF" || found->family == "III") {
        type = 9;
      }
    }
    orb::PutF64(rec + 16, mass);
    orb::PutI32(rec + 72, prn);
    orb::PutI32(rec + 76, block);
    orb::PutI32(rec + 84, type);
    ++count;
  }
  orb::PutI32(bytes.data() + m::kSatelliteCount, count);
  return bytes;
}

// The range checks come before *file is touched; a failure in the ocean-tide table leaves it
// partly filled, so the bytes are valid just when this returns true.
bool BuildModelFile(const OrbData& data, const ModelOptions& options, std::vector<uint8_t>* file, std::string* error) {
  // Model year 0 week 0 is 2000-01-06 (MJD 51549).
  constexpr int32_t kModelWeek0Mjd = 51549;
  if (options.to_mjd < kModelWeek0Mjd || options.from_mjd > options.to_mjd) {
    *error = "the date range must lie after 2000-01-06 and run forwards";
    return false;
  }
  // Model years are 52 weeks long and drift from the calendar. MJD 60000 is 1207 whole weeks on,
  // stored as year 23, week 11. The year has one byte, hence the limit of 255.
  const int32_t weeks = (options.to_mjd - kModelWeek0Mjd) / 7;
  if (weeks / 52 > 255) {
    *error = "the issue date lies beyond the model file's year field";
    return false;
  }
  const OrbEopTable eop = BuildEopTable(data, options.from_mjd, options.to_mjd);
  if (eop.count < 2) {
    *error = "the Earth-orientation data does not cover the date range";
    return false;
  }
  const int32_t eop_offset = m::kFixedPartSize;
  const int32_t prediction_offset = eop_offset + m::kEopTableSize;
  const int32_t day_offset = prediction_offset + m::kEopPredictionSize;
  file->assign(static_cast<size_t>(day_offset + m::kDayTableHeaderSize), 0);
  uint8_t* b = file->data();
  std::memcpy(b, "ORBT000A", 8);
  b[m::kHeaderYear] = static_cast<uint8_t>(weeks / 52);
  b[m::kHeaderWeek] = static_cast<uint8_t>(weeks % 52);
  orb::PutI32(b + m::kHeaderEopOffset, eop_offset);
  orb::PutI32(b + m::kHeaderEopPredictionOffset, prediction_offset);
  orb::PutI32(b + m::kHeaderDayTableOffset, day_offset);
  orb::PutI32(b + m::kHeaderFormat, m::kFormatNumber);
  b[m::kHeaderAged] = 0;

  const std::vector<uint8_t> satellites = BuildSatelliteTable(data, options.to_mjd);
  std::memcpy(b + m::kSatelliteTableOffset, satellites.data(), satellites.size());

  // The file serves from its first row to two years after its issue date.
  const double centre = (options.from_mjd + options.to_mjd + 730.0) / 2.0;
  // GPS - UT1 on the issue date (the last data row at or before it).
  double ut1_utc = 0.0;
  // Rows are in date order, so the last match is the latest. The check for two table rows above
  // ensures that at least one matches.
  for (const EopRow& row : data.eop) {
    if (row.mjd <= options.to_mjd) {
      ut1_utc = row.ut1_utc;
    }
  }
  const double gps_minus_ut1 = TaiMinusUtc(data.leap_seconds, options.to_mjd) - orb::kTaiMinusGpsSeconds - ut1_utc;
  OrbOceanTideTable ocean;
  if (!BuildOceanTide(data, gps_minus_ut1, &ocean)) {
    *error = "an ocean-tide coefficient does not fit its field";
    return false;
  }
  Orb_Encode_Ocean_Tide(ocean, b + m::kOceanTideOffset);
  Orb_Encode_Nutation(BuildNutation(data, centre), b + m::kNutationOffset);
  // Tide-wave block: no ocean-tide waves (the first wave's degree 5 ends the list),
  // Doodson digits at their zero value 5.
  uint8_t* waves = b + m::kTideWaveOffset;
  // The two loops together fill bytes 304 to 399 of the block with 24 values of 5.
  for (int w = 0; w < 4; ++w) {
    for (int d = 0; d < 5; ++d) {
      orb::PutI32(waves + 304 + 16 * d + 4 * w, 5);
    }
    orb::PutI32(waves + 384 + 4 * w, 5);
  }
  Orb_Encode_Gravity(BuildGravity(data), b + m::kGravityOffset);
  Orb_Encode_Eop_Table(eop, b + eop_offset);
  Orb_Encode_Eop_Prediction(BuildEopPrediction(data, options.to_mjd), b + prediction_offset);
  // Day table: from the first Earth-orientation day to two years after the issue date,
  // and one record more, which the reader loads as the second of a pair.
  const double first_jd = options.from_mjd + orb::kJdMinusMjd;
  // For the default range of 399 days this is 1129 days: 35.3 records, rounded up to 36, plus one
  // makes 37.
  const double days = (options.to_mjd + 730.0) - options.from_mjd;
  const auto records = static_cast<int32_t>(std::ceil(days / kDayRecordDays)) + 1;
  // Drops the space reserved for the day table's header, because AppendDayTable adds its own at
  // the end and the header's offset must point there. Growing the vector may move its buffer, so b
  // must not be used from here on.
  file->resize(static_cast<size_t>(day_offset));
  AppendDayTable(first_jd, records, file);
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot create " + path;
    return false;
  }
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may fail to reach the disk only at the close, so its result counts too. The
  // file is closed even after a short write.
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool ParseDate(const std::string& text, int32_t* mjd) {
  int y = 0;
  int mo = 0;
  int d = 0;
  char tail = 0;
  // The extra %c catches trailing text: "2020-01-01x" converts four items instead of three and is
  // refused. *mjd is written on success alone, so a caller's default survives a bad date.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail) != 3 || mo < 1 || mo > 12 || d < 1 || d > 31 ||
      y < 1900 || y > 2200) {
    return false;
  }
  *mjd = static_cast<int32_t>(CalendarToMjd(y, mo, d));
  return true;
}

}  // namespace orbgen
