/*
 * Finds where a satellite crosses the edge of the Earth's shadow within one integration step and
 * corrects the step's arc for it. The scan samples a signed boundary function along the arc and
 * solves a parabola for the crossing time. From that time the orbit is integrated again under the
 * new shadow state, at most twice per step, and the differences at the step end go into the arc.
 * State 0 is sunlight and 1 is shadow throughout.
 */
#include <cmath>

#include "engine/orb/orb_arc_corrections.h"
#include "engine/orb/orb_arc_eval.h"
#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_epoch_frames.h"
#include "engine/orb/orb_kepler.h"
#include "engine/orb/orb_linalg.h"

namespace {

constexpr int kStatusModeWord = 8;
constexpr int kStatusSamples = 9;
constexpr int kMaxSamples = 55;
constexpr int kScanSamples = 50;
constexpr double kShadowRadius = 6367395.1;
constexpr double kDaySide = 1.0e7;
constexpr double kOffsetSnap = 1.0e-4;

double Offset(double t, double base_epoch, double t_ref) {
  // Seconds from the arc's reference time. Differences of day numbers carry rounding, so anything
  // below 0.1 ms counts as the reference itself.
  const double tau = (t - base_epoch - t_ref) * orb::kSecondsPerDay;
  return std::fabs(tau) < kOffsetSnap ? 0.0 : tau;
}

// Signed distance in metres from a cylindrical shadow: negative inside it, positive in sunlight.
// sun holds the vector and, in its fourth element, the length.
double Boundary(const double r[3], const double sun[4]) {
  const double rn = std::sqrt(Dot3(r, r));
  const double c = Dot3(r, sun) / (sun[3] * rn);
  double g = rn * std::sqrt(std::fmax(0.0, 1.0 - c * c)) - kShadowRadius;
  // On the day side the distance from the Sun line alone would also turn negative. The added term
  // is zero at c = 0, so g stays continuous, and with the satellite straight towards the Sun (c =
  // 1) it gives 1.0e7 - 6367395.1, about 3.6e6.
  if (c > 0.0) {
    g += kDaySide * c;
  }
  return g;
}

// State (x, y, z, vx, vy, vz) and 90 partials of an arc at an MJD.
void EvaluateArc(OrbContext& ctx, const OrbIntegrationArc& arc, int degree, int nparam, double base_epoch, double t,
                 double state[6], double partials[90]) {
  const double tau = Offset(t, base_epoch, arc.t_ref);
  Orb_Eval_Poly(ctx, 1, degree, 3, arc.dt, tau, arc.c.data(), state);
  Orb_Eval_Partials(1, degree, 3 * nparam, arc.dt, tau, arc.var.data(), partials);
}

// Records a crossing for one satellite only; a crossing by a different one clears single and
// stores no times. state_before 0 means the satellite enters the shadow, 1 that it leaves.
void ListCrossing(OrbEarthShadowEvents* ev, int satellite, double t_c, int state_before) {
  if (ev->satellite_count == 0 || ev->satellite != satellite) {
    ++ev->satellite_count;
    if (ev->satellite_count > 1) {
      ev->single = 0;
      return;
    }
    ev->satellite = satellite;
    // A satellite first seen leaving the shadow is already in its first eclipse, whose entry time
    // stays 0.0 because it was not observed.
    ev->eclipse_count = state_before == 1 ? 1 : 0;
    ev->entry[0] = 0.0;
    ev->valid = 1;
  }
  if (state_before == 0) {
    ++ev->eclipse_count;
    // Past the last slot the list is marked invalid, and the valid test below then keeps later
    // exits from writing beyond the arrays.
    if (ev->eclipse_count > orb::shadow::kMaxPassages) {
      ev->valid = 0;
      return;
    }
    ev->exit[ev->eclipse_count - 1] = 0.0;
  }
  if (ev->valid == 0 || ev->eclipse_count < 1) {
    return;
  }
  if (state_before == 0) {
    ev->entry[ev->eclipse_count - 1] = t_c;
  } else {
    ev->exit[ev->eclipse_count - 1] = t_c;
  }
}

// Integrates from an MJD to the arc end with the given shadow state.
void Reintegrate(OrbContext& ctx, const OrbArcStep& step, double from, const double state[6], const double partials[90],
                 int shadow, OrbIntegrationArc* out) {
  ctx.force.shadow_override = shadow;
  // The integrator takes each coordinate beside its velocity (x, vx, y, vy, z, vz), while
  // EvaluateArc returns positions first.
  const double in[6] = {state[0], state[3], state[1], state[4], state[2], state[5]};
  Orb_Integrate_Orbit(ctx, 0, from - step.base_epoch, step.grid[step.step], in, step.degree, step.nparam, *step.options,
                      partials, *step.params, out);
}

}  // namespace

// Returns the state after the first crossing found and its time; without one, new_state equals
// state and crossing is 0. t1 may lie before t0, which makes the sample step negative. A mode word
// other than 2 sets the status, but the scan still runs.
void Orb_Scan_Earth_Shadow(OrbContext& ctx, int mode_word, double t0, double t1, double base_epoch, int samples,
                           const OrbIntegrationArc& arc, int degree, int state, int* new_state, double* crossing) {
  if (mode_word != 2) {
    ctx.status = kStatusModeWord;
  }
  *new_state = state;
  *crossing = 0.0;
  if (samples > kMaxSamples) {
    ctx.status = kStatusSamples;
    return;
  }
  const int n = samples;
  if (n < 3) {
    return;
  }
  // Fifty samples make 49 intervals, so a two-hour span is sampled about every 147 s.
  const double step = (t1 - t0) / (n - 1);
  double t[kMaxSamples], g[kMaxSamples];
  for (int m = 0; m < n; ++m) {
    t[m] = t0 + m * step;
    double r[3];
    Orb_Eval_Poly(ctx, 0, degree, 3, arc.dt, Offset(t[m], base_epoch, arc.t_ref), arc.c.data(), r);
    OrbFrameValues fv;
    Orb_Setup_Epoch_Frames(ctx, t[m], kFramesSun, 0.0, 0.0, 0.0, &fv, ctx.model.nutation);
    g[m] = Boundary(r, fv.sun);
  }
  int k = -1;
  // i counts samples from 1, so the first sample is never tested by itself: the caller's state is
  // taken as true there. k becomes the middle of three samples and must keep a neighbour on both
  // sides.
  for (int i = 2; i <= n && k < 0; ++i) {
    if ((state == 0 && g[i - 1] < 0.0) || (state != 0 && g[i - 1] > 0.0)) {
      k = i == n ? n - 2 : i - 1;
    } else if (i > 2) {
      // A passage shorter than the sampling may change no sample's sign. The parabola through the
      // last three samples reveals it when its extremum lies within one step of the middle and has
      // the opposite sign: 10, 1, 1 at unit spacing give slope -4.5, c 4.5, and -0.125 at half a
      // step.
      const double slope = (g[i - 1] - g[i - 3]) / (2.0 * step);
      const double c = ((g[i - 3] + g[i - 1]) - 2.0 * g[i - 2]) / (2.0 * step * step);
      const double ts = c != 0.0 ? -slope / (2.0 * c) : 0.0;
      if (std::fabs(ts) <= std::fabs(step) && ((c * ts + slope) * ts + g[i - 2]) * g[i - 2] < 0.0) {
        k = i - 1;
      }
    }
  }
  if (k < 0) {
    return;
  }
  if (k == n - 1) {
    k = n - 2;
  }
  const double c2 = ((g[k + 1] + g[k - 1]) - 2.0 * g[k]) / (2.0 * step * step);
  const double c1 = (g[k + 1] - g[k - 1]) / (2.0 * step);
  double roots[2];
  int count = 0;
  if (c2 == 0.0) {
    if (c1 == 0.0) {
      return;
    }
    roots[count++] = t[k] - g[k] / c1;
  } else {
    // The slopes at the two roots are -sqrt(q) and +sqrt(q), so when q is positive only one root
    // can lead out of the current state and their order does not matter.
    const double q = c1 * c1 - 4.0 * c2 * g[k];
    if (q < 0.0) {
      return;
    }
    roots[count++] = (-c1 - std::sqrt(q)) / (2.0 * c2) + t[k];
    roots[count++] = (std::sqrt(q) - c1) / (2.0 * c2) + t[k];
  }
  const bool forward = t1 > t0;
  for (int r = 0; r < count; ++r) {
    const double x = roots[r];
    const bool inside = forward ? (t0 <= x && x <= t1) : (t1 <= x && x <= t0);
    if (!inside) {
      continue;
    }
    double slope = 2.0 * c2 * (x - t[k]) + c1;
    // Scanning backwards in time, a boundary value that rises with time falls along the scan.
    if (!forward) {
      slope = -slope;
    }
    const int s = slope >= 0.0 ? 0 : 1;
    if (s != state) {
      *new_state = s;
      *crossing = x;
      return;
    }
  }
}

// Leaves the arc untouched when no crossing is found. The arc must already span the step, since it
// supplies the state and partials at the first crossing.
void Orb_Correct_Earth_Shadow(OrbContext& ctx, const OrbArcStep& step, int shadow_state, OrbIntegrationArc* arc,
                              OrbEarthShadowEvents* events) {
  const double t_s = step.base_epoch + step.grid[step.step - 1];
  const double t_e = step.base_epoch + step.grid[step.step];
  const bool final_pass = step.pass == step.passes;
  int s1 = shadow_state;
  double t_c = 0.0;
  Orb_Scan_Earth_Shadow(ctx, step.mode_word, t_s, t_e, step.base_epoch, kScanSamples, *arc, step.degree, shadow_state,
                        &s1, &t_c);
  if (s1 == shadow_state) {
    return;
  }
  // Earlier passes work on an orbit that is still changing, so only the last one lists its
  // crossings.
  if (final_pass) {
    ListCrossing(events, step.satellite, t_c, shadow_state);
  }
  double state[6], partials[90];
  EvaluateArc(ctx, *arc, step.degree, step.nparam, step.base_epoch, t_c, state, partials);
  OrbIntegrationArc piece;
  Reintegrate(ctx, step, t_c, state, partials, s1, &piece);
  int s2 = s1;
  double t_c2 = 0.0;
  // The second search runs on the new piece, because after t_c the original arc was integrated
  // with the wrong shadow state.
  Orb_Scan_Earth_Shadow(ctx, step.mode_word, t_c, t_e, step.base_epoch, kScanSamples, piece, step.degree, s1, &s2,
                        &t_c2);
  if (s2 != s1) {
    if (final_pass) {
      ListCrossing(events, step.satellite, t_c2, s1);
    }
    EvaluateArc(ctx, piece, step.degree, step.nparam, step.base_epoch, t_c2, state, partials);
    OrbIntegrationArc second;
    Reintegrate(ctx, step, t_c2, state, partials, s2, &second);
    piece = second;
  }
  double new_state[6], new_partials[90], old_state[6], old_partials[90];
  EvaluateArc(ctx, piece, step.degree, step.nparam, step.base_epoch, t_e, new_state, new_partials);
  // The original arc is still unchanged here, so the differences are the whole effect of the
  // shadow change at the step end.
  EvaluateArc(ctx, *arc, step.degree, step.nparam, step.base_epoch, t_e, old_state, old_partials);
  // Partials hold 3 * nparam position values, then as many for velocity; the 90 places allow 15
  // parameters.
  const int m = 3 * step.nparam;
  double dp[3], dq[3], dpv[90], dqv[90];
  for (int k = 0; k < 3; ++k) {
    dp[k] = new_state[k] - old_state[k];
    dq[k] = new_state[3 + k] - old_state[3 + k];
  }
  for (int j = 0; j < m; ++j) {
    dpv[j] = new_partials[j] - old_partials[j];
    dqv[j] = new_partials[m + j] - old_partials[m + j];
  }
  ArcEndCorrectionBoth(arc, step.nparam, dp, dq, dpv, dqv);
}
