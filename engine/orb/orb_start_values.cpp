/*
 * Chooses two early position samples per satellite and turns such a pair into a state and
 * osculating elements at a target time. The picker runs the samples, in the given order, through a
 * small state machine per satellite and returns the satellites that ended with a pair. The second
 * routine first solves the arc between the two positions; for a target outside it, initial-value
 * arcs follow, each started from the state at the end of the one before. The final state and
 * coefficients come from whichever arc was solved last.
 */
#include "engine/orb/orb_start_values.h"

#include <cmath>

#include "engine/orb/orb_arc_eval.h"
#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_integrator.h"

namespace {

constexpr double kSeparationPerUnit = 0.035416666666666666;  // 51 minutes
constexpr double kDefaultSeparation = 0.04167824074074074;   // 3601 s
constexpr double kPairWindow = 0.125;                        // 3 hours
constexpr double kOffsetSnap = 1e-4;                         // seconds

// kSecond holds a pair whose second sample may still be replaced by a later one; kDone is final.
enum PairState : int { kNone = 0, kFirst = 1, kSecond = 2, kDone = 3 };

// Subtracting day counts and scaling to seconds can leave a tiny residue where the offset should
// be zero; below 0.1 ms it becomes exactly 0.
double Snap(double seconds) { return std::fabs(seconds) < kOffsetSnap ? 0.0 : seconds; }

}  // namespace

int Orb_Pick_Start_Positions(int sat_count, const int32_t* sat_list, int sample_count, double factor,
                             const int32_t* sample_sat, const double* sample_t, const double* sample_x,
                             const double* sample_y, const double* sample_z, int32_t* out_list, double* out_epochs,
                             double* out_positions) {
  if (sat_count < 0 || sat_count > orb::start::kMaxSatellites || sample_count < 0 ||
      sample_count > orb::start::kMaxSamples) {
    return 0;
  }
  const double separation = factor < 1.0 ? factor * kSeparationPerUnit : kDefaultSeparation;
  int state[orb::start::kMaxSatellites] = {};
  double epochs[orb::start::kMaxSatellites][2] = {};
  double pos[orb::start::kMaxSatellites][3][2] = {};
  auto take = [&](int s, int slot, int k) {
    epochs[s][slot] = sample_t[k];
    pos[s][0][slot] = sample_x[k];
    pos[s][1][slot] = sample_y[k];
    pos[s][2][slot] = sample_z[k];
  };
  for (int k = 0; k < sample_count; ++k) {
    int done = 0;
    for (int s = 0; s < sat_count; ++s) {
      done += state[s] == kDone ? 1 : 0;
    }
    if (done == sat_count) {
      break;
    }
    for (int s = 0; s < sat_count; ++s) {
      if (sat_list[s] != sample_sat[k]) {
        continue;
      }
      const double delta = sample_t[k] - epochs[s][0];
      switch (state[s]) {
        case kNone:
          take(s, 0, k);
          state[s] = kFirst;
          break;
        case kFirst:
          // With the default separation and samples at 0, 15, 30, 45, 60 and 75 minutes, the
          // second slot moves up to 60 minutes (3600 s < 3601 s) and the 75-minute sample closes
          // the pair. A first gap of 90 minutes is accepted at once; after a gap of 4 hours the
          // later sample becomes the new first one.
          if (delta < separation) {
            take(s, 1, k);
            state[s] = kSecond;
          } else if (delta <= kPairWindow) {
            take(s, 1, k);
            state[s] = kDone;
          } else {
            take(s, 0, k);
          }
          break;
        case kSecond:
          if (delta <= separation) {
            take(s, 1, k);
          } else {
            state[s] = kDone;
          }
          break;
        default:
          break;
      }
    }
  }
  int count = 0;
  for (int s = 0; s < sat_count; ++s) {
    // kSecond counts too, since the samples may end before one arrives that closes the pair.
    // Skipped satellites leave no hole: output row count belongs to out_list[count], not to
    // sat_list[count].
    if (state[s] != kSecond && state[s] != kDone) {
      continue;
    }
    out_list[count] = sat_list[s];
    for (int slot = 0; slot < 2; ++slot) {
      out_epochs[2 * count + slot] = epochs[s][slot];
      for (int axis = 0; axis < 3; ++axis) {
        out_positions[6 * count + 2 * axis + slot] = pos[s][axis][slot];
      }
    }
    ++count;
  }
  return count;
}

void Orb_Start_From_Two_Positions(OrbContext& ctx, const double epochs[2], const double positions[6], double target,
                                  double step_hours, double quantum, int degree, const OrbForceOptions& options,
                                  double coefficients[36], double state[6], OrbStartElements* el) {
  OrbParamList none;
  OrbIntegrationArc arc;
  Orb_Integrate_Orbit(ctx, 1, epochs[0], epochs[1], positions, degree, 0, options, nullptr, none, &arc);
  if (target < epochs[0] - quantum || target > epochs[1] + quantum) {
    double s[6];
    Orb_Eval_Poly(ctx, 1, degree, 3, arc.dt, Snap((epochs[0] - arc.t_ref) * orb::kSecondsPerDay), arc.c.data(), s);
    double grid[orb::integ::kGridSlots];
    int count = 0;
    double first = 0.0;
    StepGrid(ctx, step_hours, epochs[0], target, quantum, &count, grid, &first);
    for (int k = 1; k <= count; ++k) {
      // Position and velocity interleave per axis, in the slots that hold the two positions in the
      // boundary-value call.
      const double in[6] = {s[0], s[3], s[1], s[4], s[2], s[5]};
      Orb_Integrate_Orbit(ctx, 0, grid[k - 1], grid[k], in, degree, 0, options, nullptr, none, &arc);
      Orb_Eval_Poly(ctx, 1, degree, 3, arc.dt, Snap((grid[k] - arc.t_ref) * orb::kSecondsPerDay), arc.c.data(), s);
    }
  }
  Orb_Eval_Poly(ctx, 1, degree, 3, arc.dt, Snap((target - arc.t_ref) * orb::kSecondsPerDay), arc.c.data(), state);
  for (int i = 0; i < 36; ++i) {
    coefficients[i] = arc.c[i];
  }
  Orb_Elements_From_State(ctx, 0.0, state, state + 3, &el->a, &el->e, &el->i, &el->node, &el->perigee, &el->tau,
                          &el->mean_anomaly);
}
