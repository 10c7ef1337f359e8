/*
 * Corrects one integration step of a satellite arc for sunlight blocked by the Moon and lists the
 * step's shadow events. The main routine samples the arc polynomial at even times, gets Sun and
 * Moon for each sample, and integrates the small change in acceleration into a position and
 * velocity displacement. The arc's coefficients change only in the final call, so an early return
 * leaves them as they were. On the last pass three shadow functions are also followed from sample
 * to sample, and their events go through StoreEvent into the caller's list.
 */
#include <cmath>

#include "engine/orb/orb_arc_corrections.h"
#include "engine/orb/orb_arc_eval.h"
#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_epoch_frames.h"
#include "engine/orb/orb_linalg.h"
#include "engine/orb/orb_radiation.h"

namespace {

constexpr int kStatusModeWord = 10;
constexpr int kStatusParams = 11;
constexpr int kStatusSlot = 12;
constexpr int kStatusTooManyEvents = 13;
// Cosine of the Sun-Moon angle; 0.99 is about 8.1 degrees.
constexpr double kSunMoonGate = 0.99;
constexpr double kMergeWindow = 3.0517578125e-5;  // 2^-15 day

// Events of one shadow function at one sample. Times count sample intervals from the current
// sample, so -0.5 lies half an interval before it.
struct FunctionEvents {
  int count = 0;
  int codes[4] = {};
  double times[4] = {};
};

void Cross(const double a[3], const double b[3], double out[3]) {
  const double t[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  out[0] = t[0];
  out[1] = t[1];
  out[2] = t[2];
}

void Unit(double v[3]) {
  const double n = std::sqrt(Dot3(v, v));
  if (n > 0.0) {
    v[0] /= n;
    v[1] /= n;
    v[2] /= n;
  }
}

// Gives each function its own code pair: function 1 keeps -1 and 1, function 0 gets -2 and 2,
// function 2 gets -3 and 3. Code -2 of function 0 becomes 0; the caller drops -2 for the other
// two.
int MapCode(int function, int code) {
  if (function == 0) {
    return code == -1 ? -2 : (code == -2 ? 0 : 2);
  }
  return function == 1 ? code : 3 * code;
}

void StoreEvent(OrbContext& ctx, OrbMoonShadowEvents* ev, int satellite, int function, int code, double rel, double t_i,
                double h_d, double t_s, double depth) {
  if (ev->started == 0) {
    ev->started = 1;
    ev->satellite_count = 0;
    ev->event_count = 0;
  }
  const int32_t slot = KeyListFind(1, 1, &ev->satellite, satellite, ev->satellite_count);
  if (slot < 1 || slot > 32) {
    ctx.status = kStatusSlot;
  } else if (slot > ev->satellite_count) {
    ev->satellite_count = slot;
  }
  if (rel == 0.0 && code < 0 && ev->event_count > 0) {
    int kept = 0;
    for (int k = 0; k < ev->event_count; ++k) {
      const int c = ev->code[k];
      if (c >= 1 && c <= 3 && std::fabs(ev->time[k] - t_s) <= kMergeWindow) {
        continue;
      }
      ev->code[kept] = ev->code[k];
      ev->time[kept] = ev->time[k];
      ev->depth[kept] = ev->depth[k];
      ++kept;
    }
    ev->event_count = kept;
  }
  // A full list drops the new event and reports it through the status.
  if (ev->event_count >= orb::shadow::kMaxMoonEvents) {
    ctx.status = kStatusTooManyEvents;
    return;
  }
  const int n = ev->event_count++;
  ev->code[n] = MapCode(function, code);
  ev->time[n] = t_i + rel * h_d;
  ev->depth[n] = depth;
}

}  // namespace

void Orb_Correct_Moon_Shadow(OrbContext& ctx, const OrbArcStep& step, int samples, OrbIntegrationArc* arc,
                             OrbMoonShadowEvents* events) {
  if (step.mode_word != 2) {
    ctx.status = kStatusModeWord;
  }
  if (step.nparam != 15) {
    ctx.status = kStatusParams;
  }
  events->started = 0;
  const double t_s = step.base_epoch + step.grid[step.step - 1];
  const double t_e = step.base_epoch + step.grid[step.step];
  const int n = samples;
  if (n <= 0) {
    return;
  }
  const double h_d = (t_e - t_s) / n;
  const double h = orb::kSecondsPerDay * h_d;
  const double h2 = h * h, h3 = h2 * h;
  double dr[3] = {}, dv[3] = {}, a_cur[3] = {}, a_prev[3] = {};
  double nu_min = 100.0;
  double hist[3][3] = {};
  const double* p = ctx.force.p.data();
  for (int i = 0; i <= n; ++i) {
    const double t_i = t_s + i * h_d;
    const double tau = (t_i - step.base_epoch - arc->t_ref) * orb::kSecondsPerDay;
    double state[6];
    Orb_Eval_Poly(ctx, 1, step.degree, 3, arc->dt, tau, arc->c.data(), state);
    OrbFrameValues sun, moon;
    Orb_Setup_Epoch_Frames(ctx, t_i, kFramesSun, 0.0, 0.0, 0.0, &sun, ctx.model.nutation);
    Orb_Setup_Epoch_Frames(ctx, t_i, kFramesMoon, 0.0, 0.0, 0.0, &moon, ctx.model.nutation);
    int shadow = 0;
    double g3 = 0.0;
    CylinderShadowDistance(state, sun.sun, &shadow, &g3);
    double nu = 1.0, magnitude = 0.0, g1 = 0.0, g2 = 0.0;
    MoonShadow(state, moon.moon, sun.sun, &nu, &magnitude, &g1, &g2);
    if (nu < nu_min) {
      nu_min = nu;
    }
    // One sample with Sun and Moon too far apart abandons the whole correction. Events stored by
    // earlier samples remain in the list.
    if (Dot3(sun.sun, moon.moon) / (sun.sun[3] * moon.moon[3]) < kSunMoonGate) {
      return;
    }
    if (step.pass == step.passes) {
      const double g[3] = {g1, g2, g3};
      for (int k = 0; k < 3; ++k) {
        if (i <= 2) {
          hist[k][i] = g[k];
        } else {
          // From the fourth sample on the history slides: at i = 3 it holds samples 1, 2 and 3.
          hist[k][0] = hist[k][1];
          hist[k][1] = hist[k][2];
          hist[k][2] = g[k];
        }
      }
      FunctionEvents fe[3];
      double e1 = 0.0;
      if (i >= 2) {
        for (int k = 0; k < 3; ++k) {
          double ext = 0.0;
          ParabolaEvents(i - 1, hist[k][0], hist[k][1], hist[k][2], &fe[k].count, fe[k].codes, fe[k].times, &ext);
          if (k == 0) {
            e1 = ext;
          }
        }
      }
      // A satellite already in shadow at a step boundary has no crossing to find there, so an
      // entry is added at the start or an exit at the end, with offset 0.
      if ((i == 0 || i == n) && (nu < 1.0 || shadow == 1)) {
        FunctionEvents& target = nu == 0.0 ? fe[1] : fe[2];
        target.codes[target.count] = i == 0 ? -1 : 1;
        target.times[target.count] = 0.0;
        ++target.count;
      }
      for (int k = 0; k < 3; ++k) {
        for (int m = 0; m < fe[k].count; ++m) {
          const int code = fe[k].codes[m];
          // Code -2 counts only for function 0, and only when its extreme value e1 is negative.
          if (code == 2 || (code == -2 && !(k == 0 && e1 < 0.0))) {
            continue;
          }
          StoreEvent(ctx, events, step.satellite, k, code, fe[k].times[m], t_i, h_d, t_s, 1.0 - nu_min);
        }
      }
    }
    a_cur[0] = a_cur[1] = a_cur[2] = 0.0;
    if (shadow == 0) {
      const double u = ArgumentOfLatitude(state);
      double beta = 0.0, u_sun = 0.0;
      SunOrbitAngles(sun.sun, state, &beta, &u_sun);
      // Sun-oriented axes: d points from satellite to Sun, y is normal to the plane of position
      // and d, and b completes the set.
      double d[3] = {sun.sun[0] - state[0], sun.sun[1] - state[1], sun.sun[2] - state[2]};
      Unit(d);
      double y[3];
      Cross(state, d, y);
      Unit(y);
      double b[3];
      Cross(d, y, b);
      double factor = 0.0;
      RadiationPressure(ctx, t_i, step.satellite, state, sun.sun, y, u, beta, u_sun, a_cur, &factor,
                        ctx.model.satellite_table.data(), ctx.model.satellite_count);
      // What remains is the difference from full sunlight: nu 1 gives zero, nu 0.4 gives -0.6
      // times the full pressure.
      for (double& v : a_cur) {
        v *= nu - 1.0;
      }
      const double sf = (nu - 1.0) * factor;
      if (step.options->word[5] == 0) {
        const double cu = std::cos(u), su = std::sin(u);
        for (int k = 0; k < 3; ++k) {
          a_cur[k] += sf * ((p[0] + p[3] * cu + p[6] * su) * d[k] + (p[1] + p[4] * cu + p[7] * su) * y[k] +
                            (p[2] + p[5] * cu + p[8] * su) * b[k]);
        }
      }
      const double rn = std::sqrt(Dot3(state, state));
      const double rn3 = rn * rn * rn, rn5 = rn3 * rn * rn;
      // Change of central gravity at the displaced position, to first order. dr still holds the
      // previous sample's value here.
      const double rdr = Dot3(state, dr);
      for (int k = 0; k < 3; ++k) {
        a_cur[k] -= orb::kGm * (dr[k] / rn3 - 3.0 * rdr * state[k] / rn5);
      }
    }
    if (i > 0) {
      for (int k = 0; k < 3; ++k) {
        // Acceleration is taken as linear between samples, and dr goes first because it needs the
        // old dv. From rest with a_prev 0, a_cur 6e-8 and h 60, jerk is 1e-9, dr grows by 3.6e-5
        // and dv by 1.8e-6.
        const double jerk = (a_cur[k] - a_prev[k]) / h;
        dr[k] += dv[k] * h + a_prev[k] * h2 / 2.0 + jerk * h3 / 6.0;
        dv[k] += a_prev[k] * h + jerk * h2 / 2.0;
      }
    }
    for (int k = 0; k < 3; ++k) {
      a_prev[k] = a_cur[k];
    }
  }
  ArcEndCorrection(arc->c.data(), 1, orb::integ::kRow, 3, dr, dv, arc->dt);
}
