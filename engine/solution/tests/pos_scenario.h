// Synthetic epochs for the position solution: measurements of a receiver at a known
// trajectory from the broadcast orbits of brdc1820.10n (exact light time, Earth rotation,
// satellite clocks, Klobuchar ionosphere, a tropospheric model, noise).
#pragma once
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/base/engine_context.h"
#include "engine/base/acq_records.h"
#include "engine/base/chan_meas_set.h"
#include "engine/timegeo/geo_datum.h"
#include "engine/timegeo/geo_local.h"
#include "engine/navmsg/nav_eph_decode.h"
#include "engine/navmsg/sv_state.h"
#include "engine/solution/iono_klobuchar.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_env.h"
#include "engine/solution/pos_run_epoch.h"
#include "engine/solution/pos_state.h"
#include "tools/testsupport/nav_encoder.h"
#include "tools/testsupport/rinex_nav.h"
#include "tools/testsupport/rinex_orbit.h"

namespace scen {

constexpr double kC = 299792458.0;
constexpr double kOmegaE = 7.2921151467e-5;
constexpr double kL1 = 0.19029367279836487;

// Broadcast orbit and clock by IS-GPS-200 at GPS time t (seconds of week of toe's week).
inline void Orbit(const RinexNavEph& e, double t, double pos[3], double* clk) {
  Rinex_Sv_Position(e, e.week, t, pos, clk);
}

// Position and velocity are ECEF, in metres and m/s. A positive bias means the receiver clock is
// ahead of GPS time, so its pseudoranges read long.
struct Truth {
  double pos[3];
  double vel[3];
  double bias;   // s
  double drift;  // s/s
};

// Call Load first, since the other methods read the records and ionosphere terms it stores. Noise
// comes from one running generator, so an epoch's measurements depend on the Epoch calls made
// before it.
class Scenario {
 public:
  bool Load(const std::string& path, std::string* err) {
    if (!Rinex_Read_Nav(path, &nav_, err)) return false;
    for (int i = 0; i < 4; ++i) {
      static constexpr double kA[4] = {0x1p-30, 0x1p-27, 0x1p-24, 0x1p-24};
      static constexpr double kB[4] = {0x1p11, 0x1p14, 0x1p16, 0x1p16};
      // The header holds scaled values; dividing by the broadcast scale and rounding recovers the
      // integer sent. An alpha[0] of 1.1176e-8 over 2^-30 gives 12.
      iono_.alpha[i] = static_cast<int8_t>(std::lround(nav_.header.alpha[i] / kA[i]));
      iono_.beta[i] = static_cast<int8_t>(std::lround(nav_.header.beta[i] / kB[i]));
    }
    return true;
  }

  const RinexNavEph* Select(int prn, double tow) const {
    const RinexNavEph* best = nullptr;
    // The limit is inclusive and a tie goes to the later record: at tow 7200, toe 0 and toe 14400
    // are both 7200 s away, and whichever comes second in the file wins.
    double best_dt = 7200.0;
    for (const RinexNavEph& r : nav_.eph) {
      if (r.prn != prn || r.health != 0 || static_cast<int>(r.week) != week) continue;
      const double dt = std::fabs(tow - r.toe);
      if (dt <= best_dt) {
        best_dt = dt;
        best = &r;
      }
    }
    return best;
  }

  // Engine satellite states at whole second tow.
  void FillStates(int tow, SvStateTable* svs) const {
    for (int prn = 1; prn <= 32; ++prn) {
      SvState& s = svs->sv[prn - 1];
      // Cleared first, so a satellite without a usable ephemeris holds a default state and nothing
      // from an earlier call.
      s = SvState{};
      const RinexNavEph* r = Select(prn, tow);
      if (!r) continue;
      RawEphRecord rec{};
      if (!NavEnc_Raw_Eph_From_Rinex(*r, 0, &rec)) continue;
      SvEphemeris eph{};
      if (!Nav_Decode_Eph_Words(week, tow, &rec, &eph)) continue;
      eph.sv = static_cast<uint8_t>(prn);
      Sv_Calc_State(kSvSourceEphemeris, 0, week, tow, &eph, &s);
    }
  }

  // Geometric range at receive time t_gps with light time and Earth rotation.
  bool Range(const RinexNavEph& e, double t, const double rx[3], double* rho, double* sv_clk, double los[3]) const {
    // A first guess of the light time, about 22500 km of range; each pass replaces it with the
    // range just found over c.
    double tau = 0.075;
    double p[3], q[3];
    for (int it = 0; it < 10; ++it) {
      Orbit(e, t - tau, p, sv_clk);
      const double th = kOmegaE * tau;
      // Turns the satellite's position into the Earth-fixed frame of the receive time. The Earth
      // turns about 5.5e-6 rad in 0.075 s, which can shift a GPS satellite by over 100 m.
      q[0] = std::cos(th) * p[0] + std::sin(th) * p[1];
      q[1] = -std::sin(th) * p[0] + std::cos(th) * p[1];
      q[2] = p[2];
      const double d[3] = {q[0] - rx[0], q[1] - rx[1], q[2] - rx[2]};
      *rho = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      tau = *rho / kC;
      for (int k = 0; k < 3; ++k) los[k] = d[k] / *rho;
    }
    return true;
  }

  // Fills the measurement set of an epoch at GPS time t for the receiver truth.
  void Epoch(double t, uint32_t tick, const Truth& tr, ChanMeasSet* cms, SvAzElTable* azel, PosNavData* navd,
             int biased_sv = 0, double bias_m = 0.0) {
    *cms = ChanMeasSet{};
    GeoLLH llh{};
    Geo_Conv_ECEF_To_LLH(tr.pos, &kWgs84Datum, &llh);
    float rot[3][3];
    Geo_Calc_NED_Matrix(&llh, rot);
    for (int i = 0; i < 32; ++i) {
      // Values outside the real range of angles mark satellites that get no direction this epoch.
      azel->elev[i] = -99;
      azel->azim[i] = -400;
    }
    int ch = 0;
    visible.clear();
    // Channels fill in PRN order. Once twelve are taken the loop ends, and higher PRNs keep the
    // -99 and -400 markers.
    for (int prn = 1; prn <= 32 && ch < 12; ++prn) {
      const RinexNavEph* e = Select(prn, t);
      if (!e) continue;
      double rho, clk, los[3];
      Range(*e, t, tr.pos, &rho, &clk, los);
      double ned[3];
      Geo_Rot_Vec_To_NED(rot, los, ned);
      ElAzAngle az{}, el{};
      Geo_Calc_El_Az_Trig(ned, &az, &el);
      Geo_Calc_El_Az_Deg(&az, &el);
      azel->elev[prn - 1] = static_cast<int8_t>(el.degrees_rounded);
      azel->azim[prn - 1] = static_cast<int16_t>(az.degrees_rounded);
      // A satellite under 10 degrees keeps its entry in azel but gets no channel and is not listed
      // in visible.
      if (el.degrees < 10.0f) continue;
      visible.push_back({prn, {los[0], los[1], los[2]}, {ned[0], ned[1], ned[2]}});
      const float iono = Iono_Calc_Klobuchar(t, llh.lat, llh.lon, &az, &el, &iono_);
      const double se = std::sin(el.radians);
      // 2.3 m at the zenith at height 0, where the mapping factor is exactly 1 because 1.001
      // squared is 1.002001. At 10 degrees the factor is about 5.58, giving 12.8 m.
      const double tropo = 2.3 * std::exp(-0.000116 * llh.height) * 1.001 / std::sqrt(0.002001 + se * se);
      double pr = rho + kC * (tr.bias - clk) + iono + tropo + noise_pr * gauss_(rng_);
      // PRNs start at 1, so the default of 0 biases no satellite.
      if (prn == biased_sv) pr += bias_m;
      // Range rate by a central difference of the geometric range.
      double r1, r2, c1, c2, l1[3], l2[3];
      double p1[3], p2[3];
      for (int k = 0; k < 3; ++k) {
        p1[k] = tr.pos[k] - 0.05 * tr.vel[k];
        p2[k] = tr.pos[k] + 0.05 * tr.vel[k];
      }
      // The receiver moves along with its velocity, so the difference over 0.1 s holds both the
      // satellite's motion and its own.
      Range(*e, t - 0.05, p1, &r1, &c1, l1);
      Range(*e, t + 0.05, p2, &r2, &c2, l2);
      const double rate = (r2 - r1) / 0.1 + kC * (tr.drift - (c2 - c1) / 0.1);
      cms->sv[ch] = static_cast<uint8_t>(prn);
      cms->grade[ch] = 12;
      cms->level[ch] = 45;
      cms->level2[ch] = 45;
      cms->ref_level[ch] = 30;
      cms->lock_byte[ch] = 100;
      cms->status_bits[ch] = 0x308;
      for (int k = 0; k < 3; ++k) cms->lock_count[k][ch] = 3000;
      cms->lock_count_d[ch] = 3000;
      cms->pseudorange[ch] = pr;
      // A closing range gives a positive Doppler: a rate of -500 m/s reads about +2628 Hz.
      cms->doppler[ch] = static_cast<float>(-(rate + noise_rr * gauss_(rng_)) / kL1);
      chan_of[prn] = ch;
      ++ch;
    }
    cms->valid = 1;
    cms->time_source = 1;
    cms->time_set_state = 2;
    cms->level_threshold = 25;
    cms->time_class = 11;
    cms->tick = tick;
    cms->week = static_cast<int16_t>(week);
    // The set is stamped with the receiver's own clock; tow less clock_bias gives back the true
    // time t.
    double trx = t + tr.bias;
    cms->tow = trx;
    cms->clock_bias = tr.bias;
    for (int i = 0; i < 32; ++i) {
      navd->eph_state[i] = Select(i + 1, t) ? 1 : 0;
      navd->usable[i] = navd->eph_state[i];
    }
    navd->iono_valid = 1;
    navd->iono = iono_;
  }

  struct Vis {
    int prn;
    double ecef[3];
    double ned[3];
  };
  std::vector<Vis> visible;
  // Indexed by PRN. Read it only for satellites in visible, as Epoch leaves the other entries as
  // they were.
  int chan_of[33] = {};
  // Select skips records of any other week, so this must match the week of the loaded file.
  int week = 1590;
  double noise_pr = 3.0;
  double noise_rr = 0.05;

 private:
  RinexNavFile nav_;
  IonoParams iono_{};
  // The fixed seed makes every new Scenario repeat the same noise sequence.
  std::mt19937 rng_{12345};
  std::normal_distribution<double> gauss_{0.0, 1.0};
};

// Unit-weight DOPs of the visible satellites (north, east, up, clock).
inline void GeometryDop(const std::vector<Scenario::Vis>& vis, double* hdop, double* vdop, double* pdop) {
  double a[4][4] = {};
  for (const auto& v : vis) {
    // Minus the line of sight in north, east, up. The third term keeps its sign because ned[2]
    // points down.
    const double g[4] = {-v.ned[0], -v.ned[1], v.ned[2], 1.0};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) a[i][j] += g[i] * g[j];
  }
  // Invert by Gauss-Jordan.
  double inv[4][4] = {};
  for (int i = 0; i < 4; ++i) inv[i][i] = 1.0;
  for (int c = 0; c < 4; ++c) {
    int p = c;
    // Takes the largest pivot left in the column. At least four satellites in independent
    // directions are needed, or a pivot vanishes and the DOPs are meaningless.
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    for (int k = 0; k < 4; ++k) {
      std::swap(a[c][k], a[p][k]);
      std::swap(inv[c][k], inv[p][k]);
    }
    const double d = a[c][c];
    for (int k = 0; k < 4; ++k) {
      a[c][k] /= d;
      inv[c][k] /= d;
    }
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      // Saved before the loop, which overwrites a[r][c] when k reaches c.
      const double f = a[r][c];
      for (int k = 0; k < 4; ++k) {
        a[r][k] -= f * a[c][k];
        inv[r][k] -= f * inv[c][k];
      }
    }
  }
  *hdop = std::sqrt(inv[0][0] + inv[1][1]);
  *vdop = std::sqrt(inv[2][2]);
  *pdop = std::sqrt(inv[0][0] + inv[1][1] + inv[2][2]);
}

}  // namespace scen
