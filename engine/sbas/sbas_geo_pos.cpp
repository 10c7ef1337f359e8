/*
 * Works out where a GEO satellite is and what the receiver should search for to find it.
 * Sbas_Get_Geo_Source takes the best position on hand and codes its quality.
 * Sbas_Update_Geo_Geometry feeds that position to the elevation and Doppler calculations and
 * writes the results into the selection. The candidate class carries the position uncertainty
 * between steps, since it picks the variance that widens the code search. Without a position,
 * fixed wide search values are used.
 */
#include "engine/sbas/sbas_geo_pos.h"

#include <cmath>
#include <cstring>

#include "engine/base/engine_constants.h"
#include "engine/timegeo/geo_local.h"
#include "engine/timegeo/vec_math.h"

namespace {
constexpr double kCyclesPerM = 5.255035;  // L1 cycles per metre

struct NominalRow {
  uint8_t prn;
  float xyz[3];
};
constexpr NominalRow kNominal[] = {
    {120, {40637704.0f, -11221747.0f, -72600.4f}}, {122, {-33246200.0f, -25903800.0f, -78000.0f}},
    {124, {39230288.0f, 15453221.0f, 0.0f}},       {126, {38538392.0f, 18030312.0f, -321499.6f}},
    {129, {-32416946.0f, 26955102.0f, -11481.6f}}, {131, {17485198.0f, 38367764.0f, 0.0f}},
    {134, {-42153848.0f, 1411565.0f, 29494.0f}},   {135, {-28755898.0f, -30836924.0f, 0.0f}},
    {137, {-34547232.0f, 24159512.0f, 19777.2f}},  {138, {-12538566.0f, -40256700.0f, 0.0f}},
};

template <typename T>
T Clamp_To(double v, double lo, double hi) {
  if (!(v >= lo)) v = lo;  // NaN goes low
  if (v > hi) v = hi;
  return static_cast<T>(v);
}

int Round_Half_Away(double x) { return static_cast<int>(x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)); }
}  // namespace

int Sbas_Get_Geo_Nominal(uint8_t prn, float out[3]) {
  out[0] = out[1] = out[2] = 0.0f;
  for (const auto& r : kNominal) {
    if (r.prn == prn) {
      std::memcpy(out, r.xyz, sizeof r.xyz);
      return 1;
    }
  }
  return 0;
}

// Squares of the assumed position error in metres: 500 m for class 4, 20 km for class 3 and 40,000
// km for the rest.
float Sbas_Class_Variance(uint8_t cls) {
  if (cls == 4) return 250000.0f;
  if (cls == 3) return 400000000.0f;
  return 1.6e15f;
}

int Sbas_Get_Geo_Pos(const SbasStore& s, uint8_t prn, uint32_t now_tick, double tow, SbasGeoPos* out) {
  *out = SbasGeoPos{};
  const SbasGeoNav& g = s.geo;
  if (prn < 120 || prn > 138 || !g.valid || g.prn != prn) return 0;
  const int64_t age = static_cast<int64_t>(now_tick) - static_cast<int64_t>(g.rx_time);
  if (age >= 43200000) return 0;
  double dt = std::fmod(tow, 86400.0) - g.t0;
  // Handles a midnight between t0 and now: at 100 s into the day with t0 86300, -86200 becomes
  // 200.
  if (dt < -43200.0) dt += 86400.0;
  const double p[3] = {g.x, g.y, g.z}, v[3] = {g.vx, g.vy, g.vz}, a[3] = {g.ax, g.ay, g.az};
  out->prn = prn;
  for (int i = 0; i < 3; ++i) {
    out->pos[i] = p[i] + (v[i] + a[i] * dt / 2) * dt;
    out->vel[i] = v[i];
    out->acc[i] = a[i];
  }
  out->af0 = g.af0;
  out->af1 = g.af1;
  return 1;
}

// Tries sources from best to worst: 4 is the live message, 3 a stored record less than 30 minutes
// old, 2 an older one, 1 the nominal table. Clock terms stay 0 below code 4, and velocity is also
// 0 for code 1.
int Sbas_Get_Geo_Source(const SbasGeoEnv& env, uint8_t prn, double pos[3], double vel[3], double* af0, double* af1) {
  for (int i = 0; i < 3; ++i) pos[i] = vel[i] = 0.0;
  *af0 = *af1 = 0.0;
  if (prn < 120 || prn > 138) return 0;
  SbasGeoPos live;
  if (env.store != nullptr && Sbas_Get_Geo_Pos(*env.store, prn, env.now_tick, env.tow, &live)) {
    for (int i = 0; i < 3; ++i) {
      pos[i] = live.pos[i];
      vel[i] = live.vel[i];
    }
    *af0 = live.af0;
    *af1 = live.af1;
    return 4;
  }
  SbasNvGeo nv{};
  if (env.get_nv_geo != nullptr && env.get_nv_geo(env.nv_ctx, prn, &nv)) {
    for (int i = 0; i < 3; ++i) {
      pos[i] = nv.pos[i];
      vel[i] = nv.vel[i];
    }
    const int64_t age = static_cast<int64_t>(env.gps_seconds) - static_cast<int64_t>(nv.stamp);
    return age < 1800 ? 3 : 2;
  }
  float nom[3];
  if (Sbas_Get_Geo_Nominal(prn, nom)) {
    for (int i = 0; i < 3; ++i) pos[i] = nom[i];
    return 1;
  }
  return 0;
}

void Sbas_Ecef_To_Enu(const double d[3], double lat, double lon, double* e, double* n, double* u) {
  const float sl = std::sin(static_cast<float>(lat)), cl = std::cos(static_cast<float>(lat));
  const float so = std::sin(static_cast<float>(lon)), co = std::cos(static_cast<float>(lon));
  *e = -so * d[0] + co * d[1];
  *n = -sl * co * d[0] - sl * so * d[1] + cl * d[2];
  *u = cl * co * d[0] + cl * so * d[1] + sl * d[2];
}

void Sbas_Calc_Az_El(double e, double n, double u, double* elev, double* azim) {
  const double len = std::sqrt(e * e + n * n + u * u);
  // The 2.0 forces the rejection below when the vector has no length. The negated test there also
  // catches NaN, which would slip past a plain out-of-range check.
  const double r = len > 0.0 ? u / len : 2.0;
  if (!(r >= -1.0 && r <= 1.0)) {
    *elev = 0.0;
    *azim = 0.0;
    return;
  }
  *elev = std::asin(r);
  *azim = (std::fabs(e) < 0.001 && std::fabs(n) < 0.001) ? 0.0 : std::atan2(e, n);
}

void Sbas_Geo_El_Az_Deg(const double geo[3], const SbasFixView& fix, float* elev, float* azim) {
  const double d[3] = {geo[0] - fix.ecef[0], geo[1] - fix.ecef[1], geo[2] - fix.ecef[2]};
  double e, n, u, el, az;
  Sbas_Ecef_To_Enu(d, fix.lat, fix.lon, &e, &n, &u);
  Sbas_Calc_Az_El(e, n, u, &el, &az);
  if (az < 0) az += 6.2831853071796;
  *elev = static_cast<float>(el) * 57.29578f;
  *azim = static_cast<float>(az) * 57.29578f;
}

void Sbas_Predict_Geo_Doppler(const double pos[3], const double vel[3], double af0, double af1, float class_var,
                              int elev_deg, const SbasFixView& fix, SbasGeoPrediction* out) {
  const int e = elev_deg;
  double los[3];
  const double r = std::trunc(Geo_Calc_Range_LOS(los, fix.ecef, pos));
  // Integer delay in metres that shrinks with elevation: 21 at 0 degrees, 14 at 45 and 6 at 90.
  const int h_trop = 21 - (91 * e) / 512;
  const double p = h_trop + r - std::trunc(-kSpeedOfLight * (fix.clock_bias - af0));
  const double dv[3] = {vel[0] - fix.vel[0], vel[1] - fix.vel[1], vel[2] - fix.vel[2]};
  // The minus sign makes a growing range or a positive receiver clock drift lower the Doppler: a
  // drift of 1e-7 alone gives about -158 Hz.
  const double dop = -(Math_Dot_Double(los, dv, 3) + 299792448.0 * (fix.clock_drift - af1)) * kCyclesPerM;

  double pos1[3], rx1[3], los1[3];
  // Moves both ends ahead by one second. The change in projected satellite velocity, in Hz, then
  // shows how fast the Doppler shifts as the geometry turns.
  for (int i = 0; i < 3; ++i) {
    pos1[i] = pos[i] + vel[i];
    rx1[i] = fix.ecef[i] + fix.vel[i];
  }
  const double r1 = Geo_Calc_Range_LOS(los1, rx1, pos1);
  const double y = (Math_Dot_Double(los, vel, 3) - Math_Dot_Double(los1, vel, 3)) * kCyclesPerM;
  double y2 = y * y;
  if (y2 < 0.0025) y2 = 0.0025;

  const double h = fix.h_acc;
  double v = fix.v_sd;
  double g;
  if (h < 100 && v < 100) {
    g = 10000.0;
  } else {
    if (h > 10000) v += h > 100000 ? 60000 : h > 50000 ? 2000 : h > 25000 ? 1000 : 150;
    // s weighs vertical against horizontal variance: at 0 degrees it is 0 and only h counts, at 90
    // it is 1 and only v counts.
    const double s = e <= 44 ? e * e * 0.000284 : 1.0 - (90 - e) * (90 - e) * 0.000284;
    g = (1 - s) * h * h + s * v * v;
  }
  double dr2 = (r - r1) * (r - r1);
  if (dr2 < 10000) dr2 = 10000;
  const double clk = fix.clock_drift * 149896.234375 + fix.cb_acc;
  double u = 3.0 * std::sqrt(2.0 * (h_trop * h_trop + 60) + g + class_var + dr2 * 0.00000025 + clk * clk);
  if (!(u <= 4200000000.0)) u = 4200000000.0;

  const double dsa = kCyclesPerM * std::sqrt(static_cast<double>(fix.drift_acc) * fix.drift_acc +
                                             static_cast<double>(fix.speed_acc) * fix.speed_acc);
  const double root = std::sqrt(((h * h + class_var / 16.0) * 0.000001 + 0.00000025) * y2 + 4.0 * dsa * dsa);
  const double w = root >= 1.4e9 || !std::isfinite(root) ? 1e18 : 3.0 * std::floor(root);
  // Both limits are tested before the casts because the members hold 16 bits. A value out of
  // range, or a NaN Doppler, falls to Doppler 0 with the widest window.
  if (w < 65000.0 && std::fabs(dop) < 32767.0) {
    out->doppler = static_cast<int16_t>(Round_Half_Away(dop));
    out->window = static_cast<uint16_t>(w);
  } else {
    out->doppler = 0;
    out->window = 65000;
  }
  const double tau = fix.rx_tow - p * kInvSpeedOfLight;
  const double n = std::trunc(tau * 2.0 / 3.0);
  // Position within a 1.5 s period at 1.023 million chips per second: tau 10.0 gives n = 6,
  // leaving 1.0 s or 1,023,000 chips.
  out->code_phase = Clamp_To<int32_t>(std::trunc((tau - 1.5 * n) * 1023000.0), -2147483647.0, 2147483647.0);
  out->code_unc = u;
  out->dwell = Sbas_Geo_Dwell(u);
}

int16_t Sbas_Geo_Dwell(double u) {
  if (u < 880) return 4;
  // One unit per 293 m, roughly the length of a chip: 880 gives 5 and 149429 gives 511, so the
  // steps join the fixed 4 and 512 at both ends.
  if (u < 149430) return static_cast<int16_t>((static_cast<int>(u) + 293) / 293 + 1);
  return 512;
}

void Sbas_Update_Geo_Geometry(SbasGeoSel* sel, const SbasFixView& fix, const SbasGeoEnv& env) {
  if (sel->prn < 120 || sel->prn > 138) return;
  double pos[3], vel[3], af0, af1;
  const int code = Sbas_Get_Geo_Source(env, sel->prn, pos, vel, &af0, &af1);
  const int li = sel->list_pos[sel->prn - kSbasFirstGeo];
  SbasGeoCand* cand = li < kSbasGeoCount ? &sel->cand[li] : nullptr;
  sel->live = code == 4 ? 1 : 0;
  // Class 4 narrows the variance picked on the next line, and keeps Give_Up in the selection from
  // lowering the class.
  if ((code == 4 || code == 3) && cand != nullptr) cand->cls = 4;
  const float var = Sbas_Class_Variance(cand != nullptr ? cand->cls : 0);
  if (code >= 1) {
    Sbas_Geo_El_Az_Deg(pos, fix, &sel->elev, &sel->azim);
    SbasGeoPrediction pr{};
    Sbas_Predict_Geo_Doppler(pos, vel, af0, af1, var, static_cast<int>(sel->elev), fix, &pr);
    sel->doppler = pr.doppler;
    sel->window = pr.window;
    sel->code_phase = pr.code_phase;
    sel->dwell = pr.dwell;
  } else {
    sel->elev = -99.0f;
    sel->azim = 0.0f;
    sel->dwell = 512;
    sel->code_phase = 0;
    // With no position only the clock can be predicted. A good velocity grade lets its drift set
    // the centre with a window of 1500; otherwise the centre is 0 and the window 4000.
    if (fix.vel_grade < 4) {
      sel->doppler = 0;
      sel->window = 4000;
    } else {
      const float d = -static_cast<float>(fix.clock_drift) * 299792448.0f * 5.255035f;
      sel->doppler = Clamp_To<int16_t>(std::trunc(d), -32768.0, 32767.0);
      sel->window = 1500;
    }
  }
  sel->geometry_done = 1;
}
