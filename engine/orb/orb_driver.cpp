/*
 * Predicts one satellite's orbit by stepwise integration, either fitted to archived positions or
 * continued from the last stored arc. Set-up fixes the span, model values and step grid; start
 * elements follow; then fitting passes gather normal equations and correct the elements, and the
 * last pass fills the prediction buffer. Each step's end state and partials seed the next, so
 * steps must run in order. The workspace carries state between passes, and the last pass resumes
 * where fitting ran out of observations. Failures return 0, some of them with a status code in the
 * context.
 */
#include "engine/orb/orb_driver.h"

#include <array>
#include <cmath>
#include <memory>
#include <new>

#include "engine/orb/orb_arc_corrections.h"
#include "engine/orb/orb_arc_eval.h"
#include "engine/orb/orb_archive.h"
#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_epoch_frames.h"
#include "engine/orb/orb_integrator.h"
#include "engine/orb/orb_invert.h"
#include "engine/orb/orb_kepler.h"
#include "engine/orb/orb_model_file.h"
#include "engine/orb/orb_model_layout.h"
#include "engine/orb/orb_prediction_file.h"
#include "engine/orb/orb_radiation.h"
#include "engine/orb/orb_start_values.h"
#include "engine/orb/orb_time.h"

namespace d = orb::driver;

namespace {

// Six orbital elements followed by nine force terms. The force array has no such offset: unknown 6
// is force[0].
constexpr int kParams = 15;
constexpr int kColumns = 3 * kParams;
constexpr int kDegree = 10;
constexpr int kModeWord = 2;
constexpr int kMoonSamples = 50;
constexpr double kStepHours = 2.0;
constexpr double kQuantum = 1.0 / 1440.0;
constexpr double kTwoHours = 1.0 / 12.0;
constexpr double kSingleExtra = 0.25;
constexpr double kSingleExtraFresh = 1.0 / 6.0;
// Six minutes, in days.
constexpr double kArcTolerance = 1.0 / 240.0;
constexpr double kStaleSolutionDays = 7.0;
constexpr double kC20Rate = 3.183450645584916e-14;  // per day from MJD 46431
constexpr double kC20Epoch = 46431.0;
constexpr double kObservationFloor = -1e-11;
constexpr int kMaxObservations = 192;
constexpr int kSingleEntry = 1;
constexpr int kShortSpan = 2;
constexpr int kOrbitParams = 6;

// The heap arrays of one prediction.
struct OrbWorkspace {
  OrbMoonShadowEvents moon_events;
  // Position partials fill slots 0-44 and velocity partials 45-89; within each half, axis k of
  // parameter p sits at 3 * p + k.
  std::array<double, 90> var_init{};
  std::array<double, 6> state{};  // x, y, z, vx, vy, vz at the start of the current step
  std::array<double, kParams> force{};
  std::array<double, 7> elements{};  // a, e, i, node, perigee, u0, tau
  std::array<double, kParams> correction{};
  std::array<double, orb::integ::kGridSlots> grid{};
  std::array<double, kParams * kParams> normal{};
  std::array<double, kParams> rhs{};
  std::array<double, kParams * kParams> inverse{};
  std::array<double, 36> last_arc{};
  OrbIntegrationArc arc;
  int observations = 0;
  // Days from the start of the archive span, not MJD.
  std::array<double, kMaxObservations> obs_t{};
  std::array<std::array<double, 3>, kMaxObservations> obs_r{};
};

// Rounds halves away from zero, since the cast truncates: 2.0006 becomes 2001.1, then 2001, then
// 2.001, and -2.0006 becomes -2.001.
double RoundMillimetre(double x) {
  const double scaled = x * 1000.0 + (x >= 0.0 ? 0.5 : -0.5);
  return static_cast<double>(static_cast<int64_t>(scaled)) * 0.001;
}

// A day difference scaled to seconds carries rounding noise; below 0.1 ms it counts as exactly the
// reference time.
double Snap(double seconds) { return std::fabs(seconds) < 1.0e-4 ? 0.0 : seconds; }

// Time of day of an MJD (or a day count) in whole seconds, rounded.
int64_t SecondsOfDay(double days) {
  // Just before midnight the result can be 86400 instead of 0, which a test for whole hours still
  // accepts.
  const double fraction = days - std::trunc(days);
  return std::llround(fraction * orb::kSecondsPerDay);
}

// The first fifteen entries get kind 3 and a one-based parameter number. Kind 0 everywhere else is
// what ParamsMatch demands at j + 15 and j + 30.
void FillParamList(OrbParamList* list) {
  for (int j = 0; j < orb::kParamListEntries; ++j) {
    list->kind[j] = j < kParams ? 3 : 0;
    if (j < kParams) {
      list->index[j] = j + 1;
    } else if (j < 21) {
      list->index[j] = 6;
    } else if (j < 30) {
      list->index[j] = 15;
    } else {
      list->index[j] = 0;
    }
  }
}

// Each estimated parameter j (kind 3, zero kind words, index j) must find its own entry.
bool ParamsMatch(const OrbParamList& list) {
  // The search stops at the first match, so a duplicate placed ahead of the right entry fails as
  // surely as a missing one, which leaves found at -1.
  for (int i = 0; i < kParams; ++i) {
    int found = -1;
    for (int j = 0; j < kParams && found < 0; ++j) {
      if (list.kind[j] == 3 && list.kind[j + 15] == 0 && list.kind[j + 30] == 0 && list.index[j] == i + 1) {
        found = j;
      }
    }
    if (found != i) {
      return false;
    }
  }
  return true;
}

// Each lock is released before the next is taken, so this routine never holds two at once. The
// flags after the three blocks are set without a lock.
void ResetPredictionCaches(OrbContext& ctx) {
  {
    OrbLockGuard eop(ctx.locks, kOrbLockEop);
    ctx.ocean_tide.first_call = true;
  }
  {
    OrbLockGuard precession(ctx.locks, kOrbLockPrecession);
    ctx.precession.first_call = true;
  }
  {
    OrbLockGuard nutation(ctx.locks, kOrbLockNutation);
    ctx.nutation.first_call = true;
  }
  ctx.frames.first_call = true;
  ctx.ephemeris.first_call = true;
  ctx.sun_cache.first_call = true;
  ctx.moon_cache.first_call = true;
  ctx.ocean_waves.first_call = true;
  ctx.prediction.breakpoints.armed = true;
}

// Shadow-state byte of the index entry after an observation's shadow test.
void UpdateShadowByte(OrbContext& ctx, int sv, int earth, double visible) {
  // Held from the read to the index write, so that the entry in memory and the one written cannot
  // drift apart.
  OrbLockGuard lock(ctx.locks, kOrbLockPrediction);
  OrbIndexEntry& entry = ctx.index.entry[sv - 1];
  uint8_t next = entry.shadow_state;
  // The state only rises, by one branch per observation. With earth 1 and visible 0 throughout, 0
  // goes to 1, 2 and 3 over three observations; with earth 0 and visible 0 it goes from 0 straight
  // to 2.
  if (earth == 1 && next == 0) {
    next = 1;
  } else if (visible == 0.0) {
    if (next < 2) {
      next = 2;
    } else if (next == 2 && earth == 1) {
      next = 3;
    }
  }
  if (next != entry.shadow_state) {
    entry.shadow_state = next;
    Orb_Index_Write_Entry(ctx, sv, entry);
  }
}

// One object serves one prediction: cursors and flags rely on their member defaults and are not
// all reset. Prepare, StartValues and Pass must run in that order, each using what the one before
// left behind. The records and workspace are borrowed and must outlive the object.
class Driver {
 public:
  Driver(OrbContext& ctx, int sv, OrbArchiveRecord* archive, OrbPredictionRecord* buffer, int mode, int single,
         double days, OrbWorkspace& w)
      : ctx_(ctx), sv_(sv), archive_(archive), buffer_(buffer), mode_(mode), single_(single), days_(days), w_(w) {}

  int Run();

 private:
  bool Prepare();
  bool StartValues();
  bool Pass(int pass, int passes);
  void EndFittingPass();
  int Observe(int step, double grid_end, bool* ended);

  OrbContext& ctx_;
  int sv_;
  OrbArchiveRecord* archive_;
  OrbPredictionRecord* buffer_;
  int mode_;
  int single_;
  double days_;
  OrbWorkspace& w_;
  OrbParamList list_;
  OrbForceOptions options_;
  // The archive span, then the integration span, in MJD. For an extension t1_ is replaced by the
  // epoch of the last stored arc.
  double t0_ = 0.0, t1_ = 0.0, start_ = 0.0, end_ = 0.0;
  int steps_ = 0;
  bool valid_previous_ = false;
  bool have_satellite_ = false;
  // One-based step at which the last fitting pass stopped.
  int resume_step_ = 1;
  int obs_cursor_ = 0;
  bool obs_pending_ = false;
  bool failed_quietly_ = false;
};

bool Driver::Prepare() {
  // Written as a negation so that a NaN length also becomes one day.
  if (mode_ == kOrbNewFit && !(days_ > kTwoHours)) {
    days_ = 1.0;
  }
  // Unknowns are solved in scaled units to bring their sizes closer together: a solved correction
  // of 1 means 1 m in the semi-major axis but 1e-7 in eccentricity.
  ctx_.force.scale.fill(1.0e7);
  ctx_.force.scale[0] = 1.0;
  t0_ = archive_->span_start;
  t1_ = archive_->span_end;
  if (mode_ == kOrbNewFit) {
    double mjd = 0.0, pos[3];
    w_.observations = 0;
    // The limits are tested before the read, so no position is taken from the archive once the
    // arrays are full.
    while (w_.observations < archive_->span_samples && w_.observations < kMaxObservations &&
           Orb_Arc_Next_Position(archive_, &mjd, pos) == 1) {
      w_.obs_t[w_.observations] = mjd - t0_;
      for (int k = 0; k < 3; ++k) {
        w_.obs_r[w_.observations][k] = RoundMillimetre(pos[k]);
      }
      ++w_.observations;
    }
  }
  double last_epoch = 0.0;
  if (mode_ == kOrbExtend || single_ > 0) {
    OrbPredictionArc last;
    double params[kParams] = {};
    if (Orb_Pred_Read_Last_Arc(ctx_, sv_, &last, &last_epoch, params) == 1) {
      for (int j = 0; j < kParams; ++j) {
        w_.force[j] = params[j];
      }
      for (int axis = 0; axis < 3; ++axis) {
        for (int k = 0; k < 12; ++k) {
          w_.last_arc[axis * 12 + k] = k < orb::store::kArcCoefficients ? last.c[axis][k] : 0.0;
        }
      }
      // An earlier solution counts only with a positive epoch, a satellite number from 1 to 32 and
      // nine force values that are all non-zero.
      valid_previous_ = last_epoch != 0.0 && last_epoch >= 0.0 && sv_ >= 1 && sv_ <= 32;
      for (int j = 0; j < 9 && valid_previous_; ++j) {
        valid_previous_ = params[j] != 0.0;
      }
    } else if (mode_ == kOrbExtend) {
      return false;  // nothing to extend
    }
  }
  // Forces from a solution more than seven days older than the archive's end are dropped. Without
  // an earlier arc last_epoch is 0, so the forces simply stay zero.
  if (mode_ == kOrbNewFit && single_ > 0 && t1_ - last_epoch > kStaleSolutionDays) {
    w_.force.fill(0.0);
  }
  if (mode_ == kOrbExtend) {
    int32_t seconds = 0, week = 0;
    // Going through integer GPS seconds and back strips rounding noise from the epoch. Full week
    // 1025 at 7200 s gives 7 + 0.08333 + 51412 = 51419.08333.
    MjdToGpsTime(last_epoch, &seconds, &week);
    const double whole = (week - orb::kModuleWeekOffset) * 7.0 + seconds / orb::kSecondsPerDay + orb::kMjdModuleWeek0;
    t1_ = whole;
    start_ = whole + kTwoHours;
  } else {
    start_ = t0_;
  }
  // Continuing an earlier solution counts the length from start_; otherwise it counts from two
  // hours past the archive's end. A one-day fit with single_ 0 thus ends 26 hours after t1_.
  if (valid_previous_ && (mode_ == kOrbExtend || single_ == kSingleEntry)) {
    end_ = start_ + days_ + (single_ > 0 ? kSingleExtra : 0.0);
  } else {
    end_ = t1_ + kTwoHours + days_ + (single_ > 0 ? kSingleExtraFresh : 0.0);
  }
  if (SecondsOfDay(end_) % orb::store::kArcSeconds != 0) {
    ctx_.status = d::kStatusSpanEnd;
    return false;
  }
  // Must come before the C20 drift is added below, or the drift of successive predictions would
  // pile up in the shared model.
  Orb_Model_Restore(ctx_);
  if (Orb_Model_Day_Slice(ctx_, start_) != 1) {
    return false;
  }
  FillParamList(&list_);
  if (!ParamsMatch(list_)) {
    ctx_.status = d::kStatusParamList;
    return false;
  }
  // C20 changes linearly with time: for a start at MJD 51412 the term is 4981 days * 3.18345e-14,
  // about 1.59e-10.
  ctx_.model.gravity.c[orb::model::kGravityC20Index] += (start_ - kC20Epoch) * kC20Rate;
  Orb_Pred_Clear(buffer_);
  // The span [S, T].
  ctx_.prediction.earth = OrbEarthShadowEvents{};
  w_.moon_events.satellite_count = 0;
  OrbFrameValues unused;
  // This call carries the whole span and step; the later ones ask for a single instant and pass
  // zeros for the span, so this one has to come first.
  Orb_Setup_Epoch_Frames(ctx_, 0.0, kFramesAll, start_, end_, kStepHours, &unused, ctx_.model.nutation);
  if (ctx_.status != 0) {
    return false;
  }
  // Grid times, observation times and the force model all count days from here, while the frame
  // calls take absolute dates.
  ctx_.base_epoch = start_;
  double first = 0.0;
  StepGrid(ctx_, kStepHours, 0.0, end_ - start_, kQuantum, &steps_, w_.grid.data(), &first);
  if (steps_ >= orb::integ::kMaxSteps) {
    ctx_.status = d::kStatusTooManySteps;
    return false;
  }
  if (ctx_.status != 0) {
    return false;
  }
  // Grid values are days since start_, so this tests the length of the span rather than the clock
  // time of its end.
  if (SecondsOfDay(w_.grid[steps_]) % 3600 != 0) {
    ctx_.status = d::kStatusGridHour;
    return false;
  }
  // Keeps a shadow flag left by an earlier prediction out of the start-value integration; Pass
  // sets it anew for each step.
  ctx_.force.shadow_override = 0;
  return true;
}

bool Driver::StartValues() {
  double epochs[2] = {}, positions[6] = {};
  if (mode_ == kOrbNewFit) {
    std::array<int32_t, kMaxObservations> sats{};
    // The picker takes a satellite number per observation, and here they all belong to one
    // satellite.
    sats.fill(sv_);
    std::array<double, kMaxObservations> x{}, y{}, z{};
    for (int k = 0; k < w_.observations; ++k) {
      x[k] = w_.obs_r[k][0];
      y[k] = w_.obs_r[k][1];
      z[k] = w_.obs_r[k][2];
    }
    const int32_t list[1] = {sv_};
    int32_t out_list[1] = {0};
    have_satellite_ = Orb_Pick_Start_Positions(1, list, w_.observations, 0.0, sats.data(), w_.obs_t.data(), x.data(),
                                               y.data(), z.data(), out_list, epochs, positions) == 1;
  } else {
    have_satellite_ = true;
  }
  if (!have_satellite_) {
    // Having no usable start positions is not an error: Run then returns 1 without writing
    // anything.
    return true;
  }
  ctx_.force.satellite = sv_;
  // A full fit solves for the forces and starts them from zero; single spans keep those read from
  // the last arc.
  if (mode_ == kOrbNewFit && single_ == 0) {
    w_.force.fill(0.0);
  }
  for (int j = 0; j < kParams; ++j) {
    ctx_.force.p[j] = w_.force[j];
  }
  double* el = w_.elements.data();
  double mean = 0.0;
  if (mode_ == kOrbExtend) {
    // Evaluated one full arc length past the arc's reference, giving the position and velocity
    // from which the extension continues.
    Orb_Eval_Poly(ctx_, 1, kDegree, 3, orb::store::kArcSeconds, orb::store::kArcSeconds, w_.last_arc.data(),
                  w_.state.data());
    Orb_Elements_From_State(ctx_, 0.0, w_.state.data(), w_.state.data() + 3, &el[0], &el[1], &el[2], &el[3], &el[4],
                            &el[6], &mean);
  } else {
    double coefficients[36];
    OrbStartElements se;
    Orb_Start_From_Two_Positions(ctx_, epochs, positions, 0.0, kStepHours, kQuantum, kDegree, options_, coefficients,
                                 w_.state.data(), &se);
    el[0] = se.a;
    el[1] = se.e;
    el[2] = se.i;
    el[3] = se.node;
    el[4] = se.perigee;
    el[6] = se.tau;
  }
  if (ctx_.status != 0) {
    return false;
  }
  // Direction 1 derives el[5] from el[6]. Fitting corrects el[5], and EndFittingPass converts back
  // with direction 2.
  Orb_Perigee_Time_Convert(1, el[0], el[1], el[4], 0.0, &el[6], &el[5]);
  return true;
}

// Observations up to the step's end; 0 to go on, -1 to fail.
int Driver::Observe(int step, double grid_end, bool* ended) {
  const OrbIntegrationArc& arc = w_.arc;
  // Needs observation times in ascending order, because the first one beyond the step ends the
  // loop for this step.
  while (obs_pending_) {
    if (obs_cursor_ >= w_.observations) {
      obs_pending_ = false;
      *ended = true;
      break;
    }
    const double t = w_.obs_t[obs_cursor_];
    // The floor of -1e-11 day, just under a microsecond, lets rounding at the span start through;
    // anything earlier ends the fitting pass.
    if (t < kObservationFloor) {
      obs_pending_ = false;
      *ended = true;
      break;
    }
    if (t > grid_end) {
      break;  // held back for the next step
    }
    // Advanced before use, which is why the residual below reads obs_cursor_ - 1.
    ++obs_cursor_;
    const double o = (t - arc.t_ref) * orb::kSecondsPerDay;
    double computed[6];
    Orb_Eval_Poly(ctx_, 1, kDegree, 3, arc.dt, o, arc.c.data(), computed);
    OrbFrameValues sun, moon;
    Orb_Setup_Epoch_Frames(ctx_, start_ + t, kFramesSun, 0.0, 0.0, 0.0, &sun, ctx_.model.nutation);
    Orb_Setup_Epoch_Frames(ctx_, start_ + t, kFramesMoon, 0.0, 0.0, 0.0, &moon, ctx_.model.nutation);
    double visible = 1.0, magnitude = 0.0, g1 = 0.0, g2 = 0.0;
    MoonShadow(computed, moon.moon, sun.sun, &visible, &magnitude, &g1, &g2);
    UpdateShadowByte(ctx_, sv_, EarthShadow(computed, sun.sun), visible);
    double residual[3], rac[3];
    for (int k = 0; k < 3; ++k) {
      residual[k] = computed[k] - w_.obs_r[obs_cursor_ - 1][k];
    }
    Orb_To_Orbital_Frame(residual, computed, computed + 3, rac);
    for (double c : rac) {
      // The negated test also rejects NaN. The status word is left alone, so the caller sees only
      // the return value 0.
      if (!(std::fabs(c) <= d::kResidualGate)) {
        failed_quietly_ = true;
        return -1;
      }
    }
    double partials[kColumns];
    // A first argument of 0 asks for the 45 position partials alone; the end of a step passes 1 to
    // refill all 90 values.
    Orb_Eval_Partials(0, kDegree, kColumns, arc.dt, o, arc.var.data(), partials);
    double a[3][kParams];
    for (int axis = 0; axis < 3; ++axis) {
      for (int p = 0; p < kParams; ++p) {
        a[axis][p] = partials[3 * p + axis];
      }
    }
    for (int p = 0; p < kParams; ++p) {
      for (int q = 0; q < kParams; ++q) {
        // The three axes carry equal weight. The right side is subtracted because residuals are
        // computed minus observed: a residual of 2 with a partial of 1 gives a correction of -2,
        // ready to be added.
        w_.normal[p * kParams + q] += a[0][p] * a[0][q] + a[1][p] * a[1][q] + a[2][p] * a[2][q];
      }
      w_.rhs[p] -= a[0][p] * residual[0] + a[1][p] * residual[1] + a[2][p] * residual[2];
    }
    (void)step;
  }
  if (!obs_pending_) {
    *ended = true;
  }
  return 0;
}

bool Driver::Pass(int pass, int passes) {
  const bool fitting = pass < passes;
  double* el = w_.elements.data();
  if (fitting) {
    w_.normal.fill(0.0);
    w_.rhs.fill(0.0);
    double pp[45] = {}, vp[45] = {};
    Orb_Element_Partials(ctx_, 1, sv_, 0.0, 0.0, el[0], el[1], el[2], el[3], el[4], el[6], pp, vp);
    // Force partials start at zero, since the state at time 0 does not depend on the forces.
    w_.var_init.fill(0.0);
    for (int j = 0; j < 6; ++j) {
      const double s = ctx_.force.scale[j];
      for (int axis = 0; axis < 3; ++axis) {
        // Reorders rows of 15 per axis into triples per parameter: parameter 1, axis 2 moves from
        // pp[31] to var_init[5]. Dividing by the scale matches the scaled unknowns.
        w_.var_init[3 * j + axis] = pp[axis * kParams + j] / s;
        w_.var_init[kColumns + 3 * j + axis] = vp[axis * kParams + j] / s;
      }
    }
    Orb_Kepler_State(orb::kGm, el[0], el[1], el[2], el[3], el[4], -el[6], w_.state.data(), w_.state.data() + 3);
    if (ctx_.status != 0) {
      return false;
    }
    obs_pending_ = mode_ == kOrbNewFit;
    obs_cursor_ = 0;
  } else {
    obs_pending_ = false;
  }
  // A fitting pass that runs out of observations returns before the end-of-step evaluation, so
  // state and var_init still belong to the start of that step. The last pass can therefore
  // integrate the same step again.
  const int first_step = (!fitting && passes > 1) ? resume_step_ : 1;
  const double* grid = w_.grid.data();
  for (int ks = first_step; ks <= steps_; ++ks) {
    OrbFrameValues sun;
    Orb_Setup_Epoch_Frames(ctx_, start_ + grid[ks - 1], kFramesSun, 0.0, 0.0, 0.0, &sun, ctx_.model.nutation);
    // Judged at the start of the step and held for the whole integration; the shadow corrections
    // below then adjust the arc.
    const int shadow = EarthShadow(w_.state.data(), sun.sun);
    ctx_.force.shadow_override = shadow;
    for (int j = 0; j < kParams; ++j) {
      ctx_.force.p[j] = w_.force[j];
    }
    // The integrator takes position and velocity interleaved by axis: x, vx, y, vy, z, vz.
    const double in[6] = {w_.state[0], w_.state[3], w_.state[1], w_.state[4], w_.state[2], w_.state[5]};
    Orb_Integrate_Orbit(ctx_, 0, grid[ks - 1], grid[ks], in, kDegree, kParams, options_, w_.var_init.data(), list_,
                        &w_.arc);
    if (w_.arc.dt == 0.0) {
      ctx_.status = d::kStatusZeroInterval;
      return false;
    }
    OrbArcStep step;
    step.pass = pass;
    step.passes = passes;
    step.mode_word = kModeWord;
    step.base_epoch = start_;
    step.grid = grid;
    step.step = ks;
    step.degree = kDegree;
    step.nparam = kParams;
    step.satellite = sv_;
    step.params = &list_;
    step.options = &options_;
    // The three corrections change the same arc in turn. Each one waits for a zero status, so the
    // first failure's code is not overwritten.
    if (ctx_.status == 0) {
      Orb_Correct_Earth_Shadow(ctx_, step, shadow, &w_.arc, &ctx_.prediction.earth);
    }
    if (ctx_.status == 0) {
      Orb_Correct_Moon_Shadow(ctx_, step, kMoonSamples, &w_.arc, &w_.moon_events);
    }
    if (ctx_.status == 0) {
      Orb_Correct_Breakpoints(ctx_, step, w_.state.data(), w_.var_init.data(), &w_.arc);
    }
    if (ctx_.status != 0) {
      return false;
    }
    bool ended = false;
    // Comes after the corrections so that residuals are measured against the corrected arc.
    if (fitting && obs_pending_) {
      if (Observe(ks, grid[ks], &ended) < 0) {
        return false;
      }
    } else if (fitting) {
      ended = true;
    }
    if (fitting && ended) {
      resume_step_ = ks;
      return true;
    }
    if (!fitting) {
      if (ks == steps_) {
        Orb_Pred_Set_Params(buffer_, w_.force.data());
      }
      // Arcs inside the archive span are integrated but not stored; the tolerance admits one that
      // starts at t1_ despite rounding. In an extension t1_ lies two hours before start_, so every
      // arc passes.
      if (start_ + grid[ks - 1] > t1_ - kArcTolerance) {
        Orb_Pred_Add_Arc(buffer_, start_ + grid[ks - 1], w_.arc.c.data());
      }
    }
    const double at = Snap((grid[ks] - w_.arc.t_ref) * orb::kSecondsPerDay);
    Orb_Eval_Poly(ctx_, 1, kDegree, 3, w_.arc.dt, at, w_.arc.c.data(), w_.state.data());
    Orb_Eval_Partials(1, kDegree, kColumns, w_.arc.dt, at, w_.arc.var.data(), w_.var_init.data());
  }
  if (fitting) {
    resume_step_ = steps_;
  }
  return true;
}

void Driver::EndFittingPass() {
  if (single_ == kShortSpan) {
    // Less than a revolution does not tell the forces apart: only the orbit is solved for.
    for (int p = kOrbitParams; p < kParams; ++p) {
      // Clearing the row and column and putting 1 on the diagonal keeps the matrix invertible and
      // makes the force corrections come out as exactly zero.
      for (int q = 0; q < kParams; ++q) {
        w_.normal[p * kParams + q] = 0.0;
        w_.normal[q * kParams + p] = 0.0;
      }
      w_.normal[p * kParams + p] = 1.0;
      w_.rhs[p] = 0.0;
    }
  }
  // The inversion works in place on the copy, and its result then replaces the normal matrix,
  // which the next fitting pass clears.
  w_.inverse = w_.normal;
  double determinant = 0.0;
  int32_t pivot_cols[kParams], pivot_rows[kParams];
  InvertMatrix(w_.inverse.data(), kParams, &determinant, pivot_cols, pivot_rows);
  w_.normal = w_.inverse;
  for (int p = 0; p < kParams; ++p) {
    double sum = 0.0;
    for (int q = 0; q < kParams; ++q) {
      sum += w_.normal[p * kParams + q] * w_.rhs[q];
    }
    w_.correction[p] = sum;
  }
  double* el = w_.elements.data();
  for (int j = 0; j < 6; ++j) {
    // Undoes the scaling of the partials: a solved 50 in eccentricity is a change of 5e-6.
    el[j] += w_.correction[j] / ctx_.force.scale[j];
  }
  // The next pass builds its state and partials from el[6], so it has to follow the corrected
  // el[5].
  Orb_Perigee_Time_Convert(2, el[0], el[1], el[4], 0.0, &el[6], &el[5]);
  if (mode_ == kOrbNewFit && single_ == 0) {
    for (int j = 6; j < kParams; ++j) {
      w_.force[j - 6] += w_.correction[j] / ctx_.force.scale[j];
    }
  }
}

int Driver::Run() {
  if (!Prepare() || !StartValues()) {
    return 0;
  }
  if (!have_satellite_) {
    return 1;
  }
  // An extension or a single-entry span is integrated once without fitting; the others get two
  // fitting passes and one output pass.
  const int passes = (mode_ == kOrbExtend || single_ == kSingleEntry) ? 1 : 3;
  for (int pass = 1; pass <= passes; ++pass) {
    if (!Pass(pass, passes)) {
      return 0;
    }
    if (pass < passes) {
      EndFittingPass();
    }
  }
  // An empty buffer is not written and still counts as success.
  if (buffer_->arc_count > 0 && Orb_Pred_Write_Sv(ctx_, sv_, *buffer_) != 1) {
    return 0;
  }
  return 1;
}

}  // namespace

int Orb_Predict_Orbit(OrbContext& ctx, int sv, OrbArchiveRecord* archive, OrbPredictionRecord* buffer, int mode,
                      int single_span, double days) {
  // The status word has a separate slot for the prediction thread, so claiming must come first, or
  // the next line would clear the wrong slot.
  ctx.status.Claim();
  ctx.status = 0;
  ctx.base_epoch = 0.0;
  ResetPredictionCaches(ctx);
  if (sv < 1 || sv > orb::store::kSatellites || archive == nullptr || buffer == nullptr ||
      (mode != kOrbNewFit && mode != kOrbExtend)) {
    return 0;
  }
  // Allocated without exceptions, so lack of memory becomes a return of 0; the pointer frees the
  // arrays on every way out.
  std::unique_ptr<OrbWorkspace> work(new (std::nothrow) OrbWorkspace());
  if (!work) {
    return 0;
  }
  Driver driver(ctx, sv, archive, buffer, mode, single_span, days, *work);
  return driver.Run();
}
