/*
 * Looks for sudden turns in the satellite's orientation toward the Sun within one integration step
 * and corrects the step's arc for them. Orb_Find_Breakpoints samples the arc and leaves contiguous
 * pieces in the breakpoint table of the context; Orb_Correct_Breakpoints integrates those pieces
 * one after another and compares the end with that of the original arc. The differences in state
 * and partials then go to ArcEndCorrectionBoth together with the arc.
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

constexpr int kStatusModeWord = 3;
constexpr int kStatusSamples = 4;
constexpr int kStatusSegments = 5;
constexpr int kStatusParams = 6;
constexpr int kStatusPiece = 7;
constexpr int kMaxSamples = 10;
constexpr double kSegmentLimit = 10.0;
constexpr double kJumpThreshold = 0.6;
constexpr double kGateLow = 80.0;
constexpr double kGateHigh = 100.0;
constexpr double kGateHeight = 2.0e7;
constexpr double kDegreesPerRadian = 57.295779513082195;
constexpr double kOffsetSnap = 1.0e-4;

double Offset(double t, double base_epoch, double t_ref) {
  const double tau = (t - base_epoch - t_ref) * orb::kSecondsPerDay;
  // Differences of large day numbers carry rounding noise, so an offset under 0.1 ms counts as the
  // arc's reference time itself.
  return std::fabs(tau) < kOffsetSnap ? 0.0 : tau;
}

void EvaluateArc(OrbContext& ctx, const OrbIntegrationArc& arc, int degree, int nparam, double base_epoch, double t,
                 double state[6], double partials[90]) {
  const double tau = Offset(t, base_epoch, arc.t_ref);
  Orb_Eval_Poly(ctx, 1, degree, 3, arc.dt, tau, arc.c.data(), state);
  // Positions fill the first 3 * nparam partials and velocities the next, so 15 parameters use all
  // 90 places.
  Orb_Eval_Partials(1, degree, 3 * nparam, arc.dt, tau, arc.var.data(), partials);
}

}  // namespace

void Orb_Find_Breakpoints(OrbContext& ctx, int mode_word, double t_s, double t_e, double base_epoch, int samples,
                          const OrbIntegrationArc& arc, int degree, double limit, double threshold) {
  OrbBreakpointTable& table = ctx.prediction.breakpoints;
  if (mode_word != 2) {
    ctx.status = kStatusModeWord;
  }
  // The sample count is reported once after arming; later calls with too many samples just return
  // below.
  if (table.armed) {
    table.armed = false;
    if (samples > kMaxSamples) {
      ctx.status = kStatusSamples;
    }
  }
  // A count of 1 tells the caller there is nothing to correct. The early returns below rely on it,
  // and start and end are then not filled in.
  table.count = 1;
  const int n = samples;
  // Two samples are the least that give a step, as n - 1 divides below; the upper bound protects
  // the local arrays.
  if (n < 2 || n > kMaxSamples) {
    return;
  }
  const double step = (t_e - t_s) / (n - 1);
  double t[kMaxSamples], d[kMaxSamples];
  for (int m = 0; m < n; ++m) {
    t[m] = t_s + m * step;
    double state[6];
    Orb_Eval_Poly(ctx, 1, degree, 3, arc.dt, Offset(t[m], base_epoch, arc.t_ref), arc.c.data(), state);
    OrbFrameValues fv;
    Orb_Setup_Epoch_Frames(ctx, t[m], kFramesSun, 0.0, 0.0, 0.0, &fv, ctx.model.nutation);
    const double* s = fv.sun;
    // Cross product of the satellite position and the Sun vector.
    const double normal[3] = {state[1] * s[2] - state[2] * s[1], state[2] * s[0] - state[0] * s[2],
                              state[0] * s[1] - state[1] * s[0]};
    double m1[9], m2[9];
    AxisRotation(3, std::atan2(s[1], s[0]), m1);
    AxisRotation(1, std::atan2(s[2], std::sqrt(s[0] * s[0] + s[1] * s[1])), m2);
    double r[3], v[3], nn[3];
    MatVec3(state, m1, r);
    MatVec3(r, m2, r);
    MatVec3(state + 3, m1, v);
    MatVec3(v, m2, v);
    MatVec3(normal, m1, nn);
    MatVec3(nn, m2, nn);
    // The first sample decides for the whole step: unless the inclination in the rotated frame is
    // 80 to 100 degrees and the third coordinate reaches 2.0e7, no breakpoints are sought.
    if (m == 0) {
      double a = 0, e = 0, inc = 0, node = 0, perigee = 0, tau = 0, mean = 0;
      Orb_Elements_From_State(ctx, 0.0, r, v, &a, &e, &inc, &node, &perigee, &tau, &mean);
      const double deg = inc * kDegreesPerRadian;
      if (deg < kGateLow || deg > kGateHigh || r[2] < kGateHeight) {
        return;
      }
    }
    // The sine makes a 2 pi jump between the two atan2 results harmless, so just a real change of
    // angle shows up in d.
    d[m] = std::sin(std::atan2(v[1], v[0]) - std::atan2(nn[1], nn[0]));
  }
  int count = 0;
  for (int m = 1; m < n; ++m) {
    // With a threshold of 0.6, going from 0.9 to 0.5 passes, while going from 0.9 to -0.8 ends a
    // piece at the later sample.
    if (std::fabs(d[m] - d[m - 1]) <= threshold) {
      continue;
    }
    ++count;
    if (count > limit) {
      ctx.status = kStatusSegments;
      count = static_cast<int>(limit);
      break;
    }
    // Pieces are contiguous: each starts where the one before it ended.
    table.start[count - 1] = count == 1 ? t_s : table.end[count - 2];
    table.end[count - 1] = t[m];
  }
  if (count == 0) {
    table.count = 1;
    return;
  }
  if (table.end[count - 1] != t_e) {
    if (count >= limit) {
      ctx.status = kStatusSegments;
    } else {
      // The pieces found so far end at the last jump; the rest of the step becomes one more, so a
      // single jump in mid-step gives two pieces.
      table.start[count] = table.end[count - 1];
      table.end[count] = t_e;
      ++count;
    }
  }
  table.count = count;
}

void Orb_Correct_Breakpoints(OrbContext& ctx, const OrbArcStep& step, const double start_state[6],
                             const double start_partials[90], OrbIntegrationArc* arc) {
  // The local partials hold 90 values, which is 2 * 3 * 15.
  if (step.nparam > 15) {
    ctx.status = kStatusParams;
    return;
  }
  const double t_s = step.base_epoch + step.grid[step.step - 1];
  const double t_e = step.base_epoch + step.grid[step.step];
  Orb_Find_Breakpoints(ctx, step.mode_word, t_s, t_e, step.base_epoch, step.degree - 1, *arc, step.degree,
                       kSegmentLimit, kJumpThreshold);
  const OrbBreakpointTable& table = ctx.prediction.breakpoints;
  if (table.count <= 1) {
    return;
  }
  double state[6], partials[90];
  for (int i = 0; i < 6; ++i) {
    state[i] = start_state[i];
  }
  for (int i = 0; i < 90; ++i) {
    partials[i] = start_partials[i];
  }
  OrbIntegrationArc piece;
  for (int k = 0; k < table.count; ++k) {
    // The integrator takes each axis as a position and velocity pair, while state holds three
    // positions and then three velocities.
    const double in[6] = {state[0], state[3], state[1], state[4], state[2], state[5]};
    Orb_Integrate_Orbit(ctx, 0, table.start[k] - step.base_epoch, table.end[k] - step.base_epoch, in, step.degree,
                        step.nparam, *step.options, partials, *step.params, &piece);
    if (piece.t_ref == 0.0 && piece.dt == 0.0) {
      // A piece without reference time and length has no arc to evaluate; returning here leaves
      // the original arc uncorrected.
      ctx.status = kStatusPiece;
      return;
    }
    // The end of this piece becomes the start of the next, for the state and for the partials.
    EvaluateArc(ctx, piece, step.degree, step.nparam, step.base_epoch, table.end[k], state, partials);
  }
  double old_state[6], old_partials[90];
  EvaluateArc(ctx, *arc, step.degree, step.nparam, step.base_epoch, t_e, old_state, old_partials);
  // Offset of the velocity partials: with 15 parameters they begin at index 45.
  const int m = 3 * step.nparam;
  double dp[3], dq[3], dpv[90], dqv[90];
  for (int k = 0; k < 3; ++k) {
    dp[k] = state[k] - old_state[k];
    dq[k] = state[3 + k] - old_state[3 + k];
  }
  for (int j = 0; j < m; ++j) {
    dpv[j] = partials[j] - old_partials[j];
    dqv[j] = partials[m + j] - old_partials[m + j];
  }
  ArcEndCorrectionBoth(arc, step.nparam, dp, dq, dpv, dqv);
}
