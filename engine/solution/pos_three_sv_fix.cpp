/*
 * Finds a first position from three satellites by letting an assumed height stand in for the
 * fourth range. The height helpers return a recent stored height, or a default when there is none.
 * Pos_Solve_Three_SV_Fix picks the channels, corrects their ranges for the satellite clocks and
 * passes them with the height to the closed-form core. It then judges the sky geometry seen from
 * the result, and only after that writes the position and enters the held start. PosFirstFixMemory
 * carries the attempt count and the done flag from call to call.
 */
#include "engine/solution/pos_three_sv_fix.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

#include "engine/base/engine_constants.h"
#include "engine/timegeo/geo_datum.h"
#include "engine/timegeo/geo_local.h"
#include "engine/solution/kf_numeric.h"
#include "engine/solution/math_quartic.h"
#include "engine/solution/pos_start.h"

namespace {

constexpr double kSemiMajor = 6378137.0;     // WGS-84, m
constexpr double kSemiMinor = 6356752.3142;  // WGS-84, m

double Dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Axes of the ellipsoid raised by a height, as their inverses.
struct RaisedAxes {
  double inv_a, inv_b;
};

// Adding the height to both axes keeps the surface an ellipsoid, so the core stays algebraic. It
// only approximates a surface of constant height, so the height converted back from the result can
// differ slightly from height_m.
RaisedAxes Raised(double height_m) { return {1.0 / (kSemiMajor + height_m), 1.0 / (kSemiMinor + height_m)}; }

void ScaleAxes(const RaisedAxes& ax, const double* v, double* out) {
  out[0] = v[0] * ax.inv_a;
  out[1] = v[1] * ax.inv_a;
  out[2] = v[2] * ax.inv_b;
}

// Product of two polynomials, lowest order first.
void PolyMul(const double* a, int na, const double* b, int nb, double* out) {
  // out is cleared before a and b are read, so it must not overlap either; it needs na + nb - 1
  // places.
  for (int i = 0; i < na + nb - 1; ++i) out[i] = 0.0;
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j) out[i + j] += a[i] * b[j];
}

double PolyEval(const double* c, int n, double x) {
  double s = 0.0;
  for (int i = n - 1; i >= 0; --i) s = s * x + c[i];
  return s;
}

}  // namespace

// Unknowns are the position and the clock bias b in metres, with rho_i = |S_i - r| + b.
// Differencing the squared ranges leaves a line r = S1 + r0 + b g + t n; the first range gives t^2
// as a quadratic in b, and the ellipsoid turns that into a quartic in b. Squaring admits false
// roots, so each candidate is tested against the unsquared equations. out->accepted is set on
// every path, out->pos only when a candidate passes.
int Pos_Solve_Three_SV_Core(const double sv[3][3], const double rho[3], double height_m, PosThreeSvResult* out) {
  const RaisedAxes ax = Raised(height_m);
  out->accepted = 0;
  out->bias_m = 0.0;
  out->pos[0] = out->pos[1] = out->pos[2] = 0.0;

  // Rows d_i = S1 - S_i; with x = r - S1: d_i . x = k_i / 2 - b (rho_i - rho_1).
  double m[6], k[2], drho[2];
  for (int i = 0; i < 2; ++i) {
    for (int c = 0; c < 3; ++c) m[3 * i + c] = sv[0][c] - sv[i + 1][c];
    const double dd = Dot3(&m[3 * i], &m[3 * i]);
    k[i] = rho[i + 1] * rho[i + 1] - rho[0] * rho[0] - dd;
    drho[i] = rho[i + 1] - rho[0];
  }
  // e is M M^T of the two rows. It is singular when they are parallel, that is when the three
  // satellites lie on one line.
  double e[4];
  Math_Mul_Mat_MatT(m, m, 2, 3, 2, e);
  if (!Math_Inv_Mat2(e)) return 0;
  // r0 is the shortest x that meets both rows at b = 0, and g is its shift per metre of bias. Both
  // are combinations of the rows, hence orthogonal to n.
  double tmp[2], r0[3], g[3];
  Math_Mul_Mat_Vec_Scaled(e, k, 2, 2, 0.5, tmp);
  Math_Mul_MatT_Vec_Scaled(tmp, m, 2, 3, 1.0, r0);
  Math_Mul_Mat_Vec_Scaled(e, drho, 2, 2, -1.0, tmp);
  Math_Mul_MatT_Vec_Scaled(tmp, m, 2, 3, 1.0, g);
  // Direction orthogonal to both rows. (Taken as their cross product: the form through
  // the left 2x2 block fails whenever that direction lies in the equatorial plane.)
  double n[3] = {m[1] * m[5] - m[2] * m[4], m[2] * m[3] - m[0] * m[5], m[0] * m[4] - m[1] * m[3]};
  const double nn = Math_Norm_Double(n, 3);
  if (!(nn > 0.0)) return 0;
  Math_Scale_Double(n, 1.0 / nn, 3);

  // First range: |r0 + b g + t n|^2 = (rho1 - b)^2, with n orthogonal to r0 and g.
  const double tq[3] = {rho[0] * rho[0] - Dot3(r0, r0), -2.0 * (rho[0] + Dot3(r0, g)), 1.0 - Dot3(g, g)};

  // Ellipsoid: |P + b G + t N|^2 = 1 in scaled axes.
  double base[3], p[3], gs[3], ns[3];
  // Back from S1 to the Earth's centre, where the ellipsoid is centred.
  for (int c = 0; c < 3; ++c) base[c] = sv[0][c] + r0[c];
  ScaleAxes(ax, base, p);
  ScaleAxes(ax, g, gs);
  ScaleAxes(ax, n, ns);
  const double nn2 = Dot3(ns, ns);
  // Q(b) + t L(b) = 0 with Q = |P + bG|^2 + t^2 |N|^2 - 1 and L = 2 N.(P + bG).
  const double q[3] = {Dot3(p, p) - 1.0 + nn2 * tq[0], 2.0 * Dot3(p, gs) + nn2 * tq[1], Dot3(gs, gs) + nn2 * tq[2]};
  const double l[2] = {2.0 * Dot3(ns, p), 2.0 * Dot3(ns, gs)};
  // Squared: T(b) L(b)^2 - Q(b)^2 = 0.
  double l2[3], tl2[5], q2[5], c[5];
  // Squaring loses the sign of t: a root generally fits only one of +t and -t, and the surface
  // test below drops the other.
  PolyMul(l, 2, l, 2, l2);
  PolyMul(tq, 3, l2, 3, tl2);
  PolyMul(q, 3, q, 3, q2);
  for (int i = 0; i < 5; ++i) c[i] = tl2[i] - q2[i];

  double roots[4];
  const int nr = Math_Solve_Quartic(c, roots);
  double best = 1e99;
  int accepted = 0;
  for (int ri = 0; ri < nr; ++ri) {
    double b = roots[ri];
    // Polish the root on the quartic (Ferrari loses digits on these magnitudes).
    for (int it = 0; it < 4; ++it) {
      // Newton steps; a zero or NaN slope, or a step that is not finite, keeps the root as it
      // stands.
      const double f = PolyEval(c, 5, b);
      const double df = c[1] + b * (2.0 * c[2] + b * (3.0 * c[3] + b * 4.0 * c[4]));
      if (!(std::fabs(df) > 0.0)) break;
      const double step = f / df;
      if (!std::isfinite(step)) break;
      b -= step;
    }
    double t2 = PolyEval(tq, 3, b);
    if (t2 < 0.0) {
      if (t2 > -1e-6 * (rho[0] * rho[0]))
        t2 = 0.0;
      else
        continue;
    }
    const double troot = std::sqrt(t2);
    for (double t : {troot, -troot}) {
      if (t == -troot && troot == 0.0) continue;
      double r[3];
      for (int cc = 0; cc < 3; ++cc) r[cc] = sv[0][cc] + r0[cc] + b * g[cc] + t * n[cc];
      double rs[3];
      ScaleAxes(ax, r, rs);
      // One millionth of the axis is about 6.4 m at the equator.
      if (!(std::fabs(std::sqrt(Dot3(rs, rs)) - 1.0) < 1e-6)) continue;
      bool ok = true;
      for (int i = 0; i < 3 && ok; ++i) {
        // Rejects roots that fit only the squared ranges: with rho = 2 and b = 5, a distance of 3
        // satisfies (2 - 5)^2 = 9, yet 3 + 5 is not 2.
        if (!(std::fabs(rho[i] - (Math_Dist_Double(sv[i], r, 3) + b)) < 1e-6)) ok = false;
        // The satellite must stand above the plane through r at right angles to the geocentric
        // radius.
        const double los[3] = {sv[i][0] - r[0], sv[i][1] - r[1], sv[i][2] - r[2]};
        if (!(Dot3(los, r) > 0.0)) ok = false;
      }
      if (!ok) continue;
      ++accepted;
      // The candidate with the smallest clock bias wins, while accepted counts them all so that
      // the caller can see an ambiguous solution.
      if (std::fabs(b) < best) {
        best = std::fabs(b);
        for (int cc = 0; cc < 3; ++cc) out->pos[cc] = r[cc];
        out->bias_m = b;
      }
    }
  }
  out->accepted = accepted;
  return accepted >= 1 && accepted <= 4 ? 1 : 0;
}

// Returns 0 when the sky-plot triangle is degenerate. close_az and weak only report, and weak
// counts only when the result is 1.
int Pos_Check_Three_SV_Geometry(const int32_t az_whole[3], const float az_deg[3], const float el_deg[3],
                                uint8_t* close_az, uint8_t* weak) {
  *close_az = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) {
      // Whole degrees, wrapped to -180..180: azimuths 355 and 5 differ by 350, which becomes -10
      // and counts as close.
      int d = az_whole[i] - az_whole[j];
      while (d > 180) d -= 360;
      while (d < -180) d += 360;
      if (d > -13 && d < 13) *close_az = 1;
    }
  float pt[3][2];
  for (int i = 0; i < 3; ++i) {
    // Zenith falls at the centre and the horizon on the unit circle; an elevation of 45 gives
    // radius 0.5.
    const float rr = 1.0f - el_deg[i] / 90.0f;
    const double a = az_deg[i] * std::numbers::pi / 180.0;
    pt[i][0] = static_cast<float>(rr * std::cos(a));
    pt[i][1] = static_cast<float>(rr * std::sin(a));
  }
  *weak = 0;
  for (int v = 0; v < 3; ++v) {
    const float* o = pt[v];
    const float* p1 = pt[(v + 1) % 3];
    const float* p2 = pt[(v + 2) % 3];
    const float e1[2] = {p1[0] - o[0], p1[1] - o[1]};
    const float e2[2] = {p2[0] - o[0], p2[1] - o[1]};
    const double n1 = std::sqrt(static_cast<double>(Math_Dot_Float(e1, e1, 2)));
    const double n2 = std::sqrt(static_cast<double>(Math_Dot_Float(e2, e2, 2)));
    // Coincident sky-plot points make no triangle at all.
    if (!(n1 > 1e-6) || !(n2 > 1e-6)) return 0;
    const double cs = Math_Dot_Float(e1, e2, 2) / (n1 * n2);
    // An angle under about 8 degrees, or over 172, is refused; under about 25, or over 155, it is
    // only marked weak.
    if (cs > 0.9902 || cs < -0.9902) return 0;
    if (cs > 0.9063 || cs < -0.9063) *weak = 1;
  }
  return 1;
}

double Pos_Start_Height(bool stored_valid, uint32_t stored_stamp, double stored_height, int64_t now_gps_seconds) {
  if (!stored_valid || !std::isfinite(stored_height)) return kStartHeightM;
  // Widened to 64 bits before subtracting, so a stamp later than now gives a negative age and the
  // default height instead of a wrapped one.
  const int64_t age = now_gps_seconds - static_cast<int64_t>(stored_stamp);
  if (age < 0 || age > POS_START_STORED_HEIGHT_AGE) return kStartHeightM;
  return stored_height;
}

double Pos_Stored_Start_Height(const PosEngineEnv* env, int32_t week, double tow) {
  uint32_t stamp = 0;
  double lat = 0.0, lon = 0.0, height = 0.0;
  const CoreLinks* links = Pos_Links(env);
  const bool stored = links && links->nv_get_pos && links->nv_get_pos(env->ctx, &stamp, &lat, &lon, &height) == 1;
  return Pos_Start_Height(stored, stamp, height,
                          static_cast<int64_t>(week) * kSecondsPerWeek + static_cast<int64_t>(tow));
}

// A NaN accuracy fails the comparison and gives 0.
int Pos_Has_Filter_Position(const NavFix* last) {
  return last->pos_grade >= 5 && last->status.range_count >= 4 && last->acc[NAV_ACC_HORIZ] <= POS_THREE_SV_KEEP_HACC
             ? 1
             : 0;
}

namespace {

// A request still pending loses its reason to the newer one.
void RequestReset(PosState* st, PosResetReason reason) {
  st->reset.reason = reason;
  st->reset.flag = 1;
}

}  // namespace

void Pos_Solve_Three_SV_Fix(const SvStateTable* svs, const ChanMeasSet* cms, uint16_t* three_sv_count,
                            uint8_t* geometry_byte, const uint8_t* eph_states, PosState* st, PosEpochWork* w,
                            uint8_t* drop_req, SvFlagRec* flags, PosFirstFixMemory* mem, uint8_t start_flag,
                            double height_m, int32_t* diag_code5) {
  if (start_flag) mem->three_sv_done = 0;

  // Channels of ephemeris satellites, the best signal class first.
  int chosen[3] = {-1, -1, -1};
  // Counts every qualifying channel though only the first three are kept; the test for exactly
  // three depends on the full count.
  int count = 0;
  for (int k = 3; k >= 0; --k) {
    for (int ch = 0; ch < kNumChannels; ++ch) {
      const int sv = w->sv[ch];
      // The satellite number is checked first because it indexes eph_states and the state table.
      if (sv < 1 || sv > kNumSv || w->chan_state[ch] < 10 || eph_states[sv - 1] != 1) continue;
      if (((w->status_bits[ch] >> 8) & 3) != k) continue;
      if (svs->sv[sv - 1].source_kind != kSvSourceEphemeris) continue;
      if (count < 3) chosen[count] = ch;
      ++count;
    }
  }
  if (count < 3) return;
  if (start_flag) mem->three_sv_attempts = 0;
  // After four tries one qualifying call is skipped and the count starts again, so the fifth call
  // returns here and the sixth tries anew.
  if (mem->three_sv_attempts >= 4) {
    mem->three_sv_attempts = 0;
    return;
  }
  // Four ranges or more are solved by the filter's own first fix; only when their geometry is
  // too weak for it (all of them nearly on one cone) does the start hold the height with three.
  if ((count != 3 && !w->lsq_weak_geometry) || mem->three_sv_done) return;
  // Gives up until start_flag clears three_sv_done. This let-go clears only the three-satellite
  // counter and leaves the start byte alone.
  if (st->reset_counter > 13) {
    mem->three_sv_done = 1;
    Pos_Start_Let_Go(kPosStartLetGoThreeSvResets, st, three_sv_count);
    RequestReset(st, PosResetReason::kThreeSvResets);
    return;
  }
  ++mem->three_sv_attempts;

  double sv_pos[3][3], rho[3];
  const SvState* state[3];
  for (int i = 0; i < 3; ++i) {
    const int ch = chosen[i];
    state[i] = &svs->sv[w->sv[ch] - 1];
    const double pr = cms->pseudorange[ch];
    // Adding the satellite's clock bias leaves the receiver's as the common term b. This value,
    // with the table's position, stands when the propagation fails.
    rho[i] = pr + kSpeedOfLight * state[i]->clock_bias;
    SvStateAtTime at;
    if (Sv_Propagate_State(600, w->week, w->tow, pr, state[i], &at)) {
      for (int c = 0; c < 3; ++c) sv_pos[i][c] = at.pos[c];
      rho[i] = pr + kSpeedOfLight * at.clock_bias;
    } else {
      for (int c = 0; c < 3; ++c) sv_pos[i][c] = state[i]->pos[c];
    }
  }

  // Two channels on one satellite: distrust every SV and start over.
  bool duplicate = false;
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) {
      // Compares the table's states, so two channels on one entry are at distance 0, and two
      // entries holding nearly the same position are caught as well.
      if (!(Math_Dist2_Double(state[i]->pos, state[j]->pos, 3) < 100.0)) continue;
      duplicate = true;
      drop_req[w->sv[chosen[i]] - 1] = 1;
      drop_req[w->sv[chosen[j]] - 1] = 1;
    }
  if (duplicate) {
    for (uint8_t& f : flags->suspect) f = 1;
    if (diag_code5) *diag_code5 = POS_DIAG_DUPLICATE_SV;
    RequestReset(st, PosResetReason::kThreeSvSameSv);
    for (uint8_t& u : st->chan_use) u = 0;
    return;
  }

  PosThreeSvResult res;
  Pos_Solve_Three_SV_Core(sv_pos, rho, height_m, &res);
  // Without any accepted candidate there is no position to judge the geometry from.
  if (res.accepted < 1) return;

  GeoLLH llh;
  Geo_Conv_ECEF_To_LLH(res.pos, &kWgs84Datum, &llh);
  float rot[3][3];
  Geo_Calc_NED_Matrix(&llh, rot);
  // Written before the geometry is judged: a fix refused below still leaves this rotation and
  // geometry_byte changed, but not the position.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) w->sol.rot[r][c] = rot[r][c];
  int32_t az_whole[3];
  float az_deg[3], el_deg[3];
  for (int i = 0; i < 3; ++i) {
    double los[3];
    const double d = Math_Dist_Double(sv_pos[i], res.pos, 3);
    for (int c = 0; c < 3; ++c) los[c] = d > 0.0 ? (sv_pos[i][c] - res.pos[c]) / d : 0.0;
    double ned[3];
    Geo_Rot_Vec_To_NED(rot, los, ned);
    ElAzAngle az{}, el{};
    Geo_Calc_El_Az_Trig(ned, &az, &el);
    Geo_Calc_El_Az_Deg(&az, &el);
    az_whole[i] = az.degrees_rounded;
    az_deg[i] = az.degrees;
    el_deg[i] = el.degrees;
  }
  uint8_t close_az = 0, weak = 0;
  const int ok = Pos_Check_Three_SV_Geometry(az_whole, az_deg, el_deg, &close_az, &weak);
  *geometry_byte = close_az;
  // Bad geometry bars further tries until start_flag, unlike a solve without candidates, which may
  // be tried again.
  if (!ok) {
    mem->three_sv_done = 1;
    return;
  }
  st->weak_geometry = weak;
  // More than four candidates are too ambiguous to take, but a later call may try again.
  if (res.accepted > 4) return;

  // From here on the fix is taken. The bias goes from metres to seconds: 299792.458 m is 1 ms.
  for (int c = 0; c < 3; ++c) w->sol.pos[c] = res.pos[c];
  w->sol.clk_bias = res.bias_m * kInvSpeedOfLight;
  st->sel_countdown = 3;
  w->sol.lat = llh.lat;
  w->sol.lon = llh.lon;
  w->sol.hgt = llh.height;
  Pos_Start_Enter_Held(st, three_sv_count);
}
