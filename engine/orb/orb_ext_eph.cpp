/*
 * Turns the stored prediction arcs of a satellite into a 48-byte broadcast-style record. The
 * builder finds the arc for the wanted time, evaluates its inertial state, rotates that to the
 * axes of date and converts it to Kepler elements. These are then adjusted so that the Earth-fixed
 * positions computed from the record follow the prediction for 800 s. Elements outside the
 * plausible ranges are refused, and clock terms and index bytes are added before packing. Each
 * stage reports refusal by returning 0, and the builder then leaves its output all zero.
 */
#include "engine/orb/orb_ext_eph.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "engine/orb/orb_arc_eval.h"
#include "engine/orb/orb_archive.h"
#include "engine/orb/orb_archive_file.h"
#include "engine/orb/orb_broadcast.h"
#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_earth_rotation.h"
#include "engine/orb/orb_eop.h"
#include "engine/orb/orb_invert.h"
#include "engine/orb/orb_le.h"
#include "engine/orb/orb_linalg.h"
#include "engine/orb/orb_nutation.h"
#include "engine/orb/orb_prediction_file.h"
#include "engine/orb/orb_time.h"

namespace {

constexpr int kStatusEarlyEpoch = 33;
constexpr double kEarliestMjd = 50000.0;
constexpr int kArcDegree = 10;
// Handed to the polynomial as the arc length. LocateArc divides by the constant of the same name
// in orb::store, and the two have to agree.
constexpr double kArcSeconds = 7200.0;
constexpr double kPrecessionStepHours = 5.0;
constexpr double kNutationStepHours = 2.0;
constexpr double kEarthRate = 7.2921151467e-5;
// Three days in seconds.
constexpr int32_t kClockGradeAge = 259200;
// The engine uses a record until it is this far from its toe; the elements are fitted to
// the prediction at these many samples over that time.
constexpr int32_t kUseSeconds = 800;
// Both ends count, so nine samples over 800 s lie 100 s apart.
constexpr int kUseSamples = 9;
constexpr int kUseIterations = 2;

// Week 2200 becomes 1176, while a week below the offset is taken to be a module week already.
int ModuleWeek(int week) { return week >= orb::kModuleWeekOffset ? week - orb::kModuleWeekOffset : week; }

// Arc k and the seconds into it for a module time; false outside the stored arcs.
bool LocateArc(const OrbPredictionRecord& record, int64_t t, int* k, double* into) {
  if (t < 0) {
    return false;
  }
  const int64_t d = t - record.start;
  if (d < 0) {
    return false;
  }
  // Arcs follow one another without gaps from record.start. With 7200 s arcs, a time 15000 s after
  // the start lies in arc 2, 600 s into it. The end of the last arc already counts as outside.
  const int64_t arc = d / orb::store::kArcSeconds;
  if (arc >= record.arc_count) {
    return false;
  }
  *k = static_cast<int>(arc);
  *into = static_cast<double>(d - arc * orb::store::kArcSeconds);
  return true;
}

// Lays the coefficients out axis after axis in rows of twelve, with zeros beyond the stored ones.
// Orb_Eval_Poly is handed this layout for both the state and the position.
void ArcRows(const OrbPredictionArc& arc, double rows[36]) {
  for (int axis = 0; axis < 3; ++axis) {
    for (int k = 0; k < 12; ++k) {
      rows[axis * 12 + k] = k < orb::store::kArcCoefficients ? arc.c[axis][k] : 0.0;
    }
  }
}

// Into -pi..pi, as adding or taking away whole turns would bring it.
double Wrap(double angle) { return std::remainder(angle, orb::kTwoPi); }

// Writes the low bytes first and drops whatever lies above the given byte count, so negative
// values cast to unsigned keep their two's complement form.
void PutField(uint8_t* fields, int at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    fields[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// Semicircles times 2^31 as a 32-bit field; +pi and -pi share the field value.
uint32_t ScaledAngle(double angle) {
  // The cast goes through 64 bits because +pi scales to 2^31, one more than a signed 32-bit
  // integer holds. An angle of pi/2 gives 2^30.
  return static_cast<uint32_t>(static_cast<int64_t>(std::trunc(angle * 2147483648.0 / orb::kPi)));
}

bool Finite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) {
      return false;
    }
  }
  return true;
}

// Earth-fixed position of a record tk seconds after its toe, as the engine computes it.
void RecordPosition(const OrbElementsRecord& el, double tk, double out[3]) {
  const double n = std::sqrt(orb::bcast::kGm / (el.a * el.a * el.a));
  const double m = el.m0 + n * tk;
  double ea = m;
  // Fixed-point solution of Kepler's equation. Each pass shrinks the error by roughly a factor e,
  // so ten passes are ample for the small eccentricities accepted here.
  for (int k = 0; k < 10; ++k) {
    ea = m + el.e * std::sin(ea);
  }
  const double nu = std::atan2(std::sqrt(1.0 - el.e * el.e) * std::sin(ea), std::cos(ea) - el.e);
  const double u = nu + el.omega;
  const double r = el.a * (1.0 - el.e * std::cos(ea));
  // omega0 refers to the start of the week, so the Earth's turn is taken off for toe as well as
  // tk. ElementsOfDate adds the toe part beforehand, and the two must use the same rate.
  const double node = el.omega0 - kEarthRate * (tk + el.toe);
  const double x = r * std::cos(u), y = r * std::sin(u);
  const double cn = std::cos(node), sn = std::sin(node), ci = std::cos(el.i0), si = std::sin(el.i0);
  out[0] = x * cn - y * ci * sn;
  out[1] = x * sn + y * ci * cn;
  out[2] = y * si;
}

// Elements of a state of date at the record's epoch; false on a degenerate state.
bool ElementsOfDate(OrbContext& ctx, const double of_date[6], double theta, OrbElementsRecord* el) {
  double a = 0, e = 0, i = 0, node = 0, perigee = 0, tau = 0, mean = 0;
  Orb_Elements_From_State(ctx, 0.0, of_date, of_date + 3, &a, &e, &i, &node, &perigee, &tau, &mean);
  // A status left over from earlier work would look like a failed conversion, so callers must come
  // here with ctx.status at 0.
  if (ctx.status != 0 || !std::isfinite(a) || !std::isfinite(e)) {
    return false;
  }
  el->m0 = mean;
  el->a = a;
  // node - theta is the Earth-fixed longitude of the node at toe. Adding toe * kEarthRate carries
  // it back to the start of the week, where RecordPosition expects it.
  el->omega0 = Wrap(el->toe * kEarthRate + node - theta);
  el->i0 = i;
  el->e = e;
  el->omega = Wrap(perigee);
  return true;
}

// Sum of squared distances of the record from the samples.
double UseMisfit(const OrbElementsRecord& el, const double target[kUseSamples][3], double residual[3 * kUseSamples]) {
  // Besides the sum, the call refills residual with target minus computed position, which the fit
  // uses as its right-hand side.
  double sum = 0.0;
  for (int s = 0; s < kUseSamples; ++s) {
    double p[3];
    RecordPosition(el, static_cast<double>(kUseSeconds) * s / (kUseSamples - 1), p);
    for (int k = 0; k < 3; ++k) {
      residual[3 * s + k] = target[s][k] - p[k];
      sum += residual[3 * s + k] * residual[3 * s + k];
    }
  }
  return sum;
}

// Osculating elements hold at the toe only: over the 800 s of the record's use the orbit
// bends off their ellipse by metres. The state of date is adjusted (Gauss-Newton) so that
// the record meets the prediction over its use; the osculating elements stay when the
// samples cannot be had or the fit does no better.
void FitElementsToUse(OrbContext& ctx, int week, const OrbPredictionRecord& record, double of_date[6], double theta,
                      OrbElementsRecord* el) {
  double target[kUseSamples][3];
  for (int s = 0; s < kUseSamples; ++s) {
    // May run past the end of the week. Orb_Pred_Position joins week and seconds into one count,
    // so the sample still falls in the right arc.
    const int at = el->toe + kUseSeconds * s / (kUseSamples - 1);
    double inertial[3];
    if (!Orb_Pred_Position(ctx, week, at, record, inertial)) {
      // Happens when the 800 s reach beyond the last stored arc; the osculating elements then
      // stand.
      return;
    }
    // The samples are compared in the Earth-fixed frame because that is what RecordPosition
    // returns.
    Orb_Convert_Frame(ctx, kOrbToEarthFixed, Orb_Gps_To_Mjd(week, at), inertial, target[s]);
  }
  double residual[3 * kUseSamples];
  double best = UseMisfit(*el, target, residual);
  double x[6];
  std::memcpy(x, of_date, sizeof x);
  // Difference steps for position and velocity. A velocity change of 1e-4 grows to about 0.08 in
  // position over 800 s, so both kinds of step move the samples by small amounts.
  const double step[6] = {1.0, 1.0, 1.0, 1.0e-4, 1.0e-4, 1.0e-4};
  for (int iteration = 0; iteration < kUseIterations; ++iteration) {
    double jacobian[6][3 * kUseSamples];
    for (int j = 0; j < 6; ++j) {
      double moved[6];
      std::memcpy(moved, x, sizeof moved);
      moved[j] += step[j];
      // Starts as a copy so that week and toe, which ElementsOfDate does not set, are kept.
      OrbElementsRecord trial = *el;
      double r[3 * kUseSamples];
      if (!ElementsOfDate(ctx, moved, theta, &trial)) {
        return;
      }
      UseMisfit(trial, target, r);
      for (int q = 0; q < 3 * kUseSamples; ++q) {
        // Both residuals are target minus position, so this difference is the derivative of the
        // position itself, and the correction found below is added to x, not subtracted.
        jacobian[j][q] = (residual[q] - r[q]) / step[j];
      }
    }
    // Normal equations of the least-squares step. InvertMatrix replaces normal by its inverse, and
    // a zero determinant ends the fit with the best elements so far.
    double normal[36] = {}, rhs[6] = {};
    for (int p = 0; p < 6; ++p) {
      for (int q = 0; q < 3 * kUseSamples; ++q) {
        rhs[p] += jacobian[p][q] * residual[q];
        for (int c = 0; c < 6; ++c) {
          normal[p * 6 + c] += jacobian[p][q] * jacobian[c][q];
        }
      }
    }
    double determinant = 0.0;
    int32_t cols[6], rows[6];
    InvertMatrix(normal, 6, &determinant, cols, rows);
    if (determinant == 0.0) {
      return;
    }
    for (int p = 0; p < 6; ++p) {
      for (int c = 0; c < 6; ++c) {
        x[p] += normal[p * 6 + c] * rhs[c];
      }
    }
    OrbElementsRecord trial = *el;
    if (!ElementsOfDate(ctx, x, theta, &trial)) {
      return;
    }
    // Also refreshes residual for the new x, which the next pass needs for its differences.
    const double misfit = UseMisfit(trial, target, residual);
    // Written as a negation so that a NaN misfit is refused too. As el changes only after an
    // improvement, every early return leaves the best elements found.
    if (!(misfit < best)) {
      return;
    }
    best = misfit;
    *el = trial;
  }
}

}  // namespace

void Orb_State_Of_Date(OrbContext& ctx, double mjd, const double precession[9], const double nutation[9], double theta,
                       const double rotation[9], const double state[6], double out[6]) {
  OrbLockGuard lock(ctx.locks, kOrbLockStateOfDate);
  // Only sets the status; the state is still computed.
  if (mjd < kEarliestMjd) {
    ctx.status = kStatusEarlyEpoch;
  }
  const double c = std::cos(theta), s = std::sin(theta);
  for (int part = 0; part < 2; ++part) {
    double v[3];
    // v is both input and output of the next two products, so those helpers must allow the two to
    // be the same array.
    MatTransVec3(state + 3 * part, precession, v);
    MatTransVec3(v, nutation, v);
    MatVec3(v, rotation, v);
    // Turns back by the sidereal angle contained in rotation, leaving axes that do not spin with
    // the Earth. The velocity gets the same rotation with no Earth-rate term, so it stays an
    // inertial velocity fit for Kepler elements.
    out[3 * part + 0] = c * v[0] - s * v[1];
    out[3 * part + 1] = s * v[0] + c * v[1];
    out[3 * part + 2] = v[2];
  }
}

int Orb_Pred_Eval(OrbContext& ctx, int week, int seconds, const OrbPredictionRecord& record,
                  OrbElementsRecord* elements, int* arc_index) {
  if (ctx.state >= kOrbDisabled || elements == nullptr || arc_index == nullptr) {
    return 0;
  }
  // Rounds down to a multiple of 16 s, as the record stores toe / 16: second 100007 becomes
  // 100000.
  const int toe = seconds & ~15;
  const double mjd = Orb_Gps_To_Mjd(week, toe);
  int k = 0;
  double into = 0.0;
  if (!LocateArc(record, static_cast<int64_t>(week) * orb::kSecondsPerWeek + toe, &k, &into)) {
    return 0;
  }
  *arc_index = k;
  const int32_t saved = ctx.status;
  // Cleared because ElementsOfDate takes a nonzero status as failure.
  ctx.status = 0;
  const OrbEopValues eop = EopCorrections(ctx, mjd);
  // GPS time to UTC, then UTC to UT1.
  const double ut1 = mjd - eop.gps_utc + eop.ut1_utc;
  const double tt = mjd + orb::kTtMinusGpsDays;
  double p[9], n[9], w[9];
  double ee = 0.0;
  PrecessionAt(ctx, 2, kPrecessionStepHours, tt, p);
  NutationAt(ctx, 2, kNutationStepHours, tt, ctx.model.nutation, n, &ee);
  const double theta = SiderealTime(ctx, 0, ut1, tt, ee, ee);
  RotationFromAngles(ctx, theta, eop.xp, eop.yp, w);
  double rows[36];
  ArcRows(record.arcs[k], rows);
  double state[6];
  Orb_Eval_Poly(ctx, 1, kArcDegree, 3, kArcSeconds, into, rows, state);
  double of_date[6];
  Orb_State_Of_Date(ctx, mjd, p, n, theta, w, state, of_date);
  OrbElementsRecord el;
  el.week = static_cast<int16_t>(week);
  el.toe = toe;
  // Nothing has been written to *elements yet, so a refusal here leaves the caller's record alone,
  // although *arc_index is already set.
  if (!ElementsOfDate(ctx, of_date, theta, &el)) {
    return 0;
  }
  FitElementsToUse(ctx, week, record, of_date, theta, &el);
  ctx.status = saved;
  *elements = el;
  return 1;
}

// Unlike Orb_Pred_Eval this takes the seconds as they are, without rounding, which lets the fit
// sample at exact offsets from toe.
int Orb_Pred_Position(OrbContext& ctx, int week, int seconds, const OrbPredictionRecord& record, double position[3]) {
  if (ctx.state >= kOrbDisabled) {
    return 0;
  }
  int k = 0;
  double into = 0.0;
  if (!LocateArc(record, static_cast<int64_t>(week) * orb::kSecondsPerWeek + seconds, &k, &into)) {
    return 0;
  }
  double rows[36];
  ArcRows(record.arcs[k], rows);
  Orb_Eval_Poly(ctx, 0, kArcDegree, 3, kArcSeconds, into, rows, position);
  return 1;
}

bool Orb_Elements_Plausible(const OrbElementsRecord& el) {
  using namespace orb::ext;
  // A NaN in one of these elements fails its comparison and makes the record implausible.
  return el.e <= kMaxEccentricity && el.a >= kMinSemiMajorAxis && el.a <= kMaxSemiMajorAxis &&
         el.i0 >= kMinInclination && el.i0 <= kMaxInclination;
}

// With two-hour arcs the limits lie 36, 60 and 84 hours after the start of the prediction.
uint8_t Orb_Fit_Code(int arc_index) {
  if (arc_index < 0) {
    return 0;
  }
  if (arc_index < 18) {
    return 1;
  }
  if (arc_index < 30) {
    return 2;
  }
  return arc_index < 42 ? 3 : 0;
}

int Orb_Pack_Ext_Eph(const OrbElementsRecord& el, const OrbExtEphInputs& in, uint8_t out[48]) {
  // Clearing first means a refusal returns zeros, and the bytes between the fields and the check
  // byte stay zero.
  std::memset(out, 0, orb::ext::kRecordSize);
  // Only values that fit their fields are packed (the builder passes plausible elements).
  if (!Finite({el.m0, el.a, el.omega0, el.i0, el.e, el.omega, in.af0, in.af1, in.af2}) || std::fabs(el.m0) > orb::kPi ||
      std::fabs(el.omega0) > orb::kPi || std::fabs(el.i0) > orb::kPi || std::fabs(el.omega) > orb::kPi || el.e < 0.0 ||
      el.e >= 0.5 || el.a < 0.0 || el.a > 4.0e7 || std::fabs(in.af1) >= 3.7e-9) {
    return 0;
  }
  // The limit of 3.7e-9 on af1 scales to about 32545, which fits 16 signed bits.
  const int64_t af1_field = static_cast<int64_t>(std::trunc(in.af1 * 8796093022208.0));  // 2^43
  const int64_t tc = in.clock_time;
  // Rounds down for negative times too: -1 belongs to week -1, where plain division would give 0.
  const int64_t tc_week = tc >= 0 ? tc / orb::kSecondsPerWeek : (tc - orb::kSecondsPerWeek + 1) / orb::kSecondsPerWeek;
  // Seconds from the clock time to toe. A clock time of 604000 and a toe of 160 in week 1 give
  // 604800 + 160 - 604000 = 960.
  const double dt =
      static_cast<double>((el.week - tc_week) * orb::kSecondsPerWeek + el.toe - (tc - tc_week * orb::kSecondsPerWeek));
  // The record has no field for af2, so its effect up to toe is carried in af0.
  const double af0 = in.af0 + in.af1 * dt + in.af2 * dt * dt;
  // The 22-bit range corresponds to an offset of about 0.98 ms either way.
  const double af0_scaled = std::trunc(af0 * 2147483648.0);  // 2^31
  // 22 signed bits; a clock that has run out of its field refuses the record.
  if (!(af0_scaled >= -2097152.0 && af0_scaled <= 2097151.0)) {
    return 0;
  }
  const int32_t af0_field = static_cast<int32_t>(af0_scaled);
  uint8_t f[orb::ext::kFieldBytes] = {};
  f[0] = static_cast<uint8_t>(in.sv);
  // Ten bits of the week are kept, so module week 1030 is stored as 6.
  PutField(f, 1, static_cast<uint32_t>(el.week) & 0x3FFu, 2);
  f[3] = 0;
  PutField(f, 4, static_cast<uint32_t>(el.toe / 16), 2);
  PutField(f, 6, static_cast<uint32_t>(af1_field), 2);
  PutField(f, 8, static_cast<uint32_t>(af0_field) & 0x3FFFFFu, 3);
  PutField(f, 11, ScaledAngle(el.m0), 4);
  // With e below 0.5 the scaled value stays below 2^32.
  PutField(f, 15, static_cast<uint32_t>(std::trunc(el.e * 8589934592.0)), 4);         // 2^33
  // The root of the largest accepted axis, 4.0e7, scales to about 3.3e9 and still fits 32 bits.
  PutField(f, 19, static_cast<uint32_t>(std::trunc(std::sqrt(el.a) * 524288.0)), 4);  // 2^19
  PutField(f, 23, ScaledAngle(el.omega0), 4);
  PutField(f, 27, ScaledAngle(el.i0), 4);
  PutField(f, 31, ScaledAngle(el.omega), 4);
  f[35] = in.fit_code;
  PutField(f, 36, static_cast<uint32_t>(in.clock_time + orb::ext::kGpsEpochToModule), 4);
  f[40] = in.orbit_flag;
  f[41] = in.clock_grade;
  uint8_t check = 0;
  for (int p = 0; p < orb::ext::kFieldBytes; ++p) {
    // Shuffles the fields: field 0, the satellite number, lands at position 12. kPlace must name
    // each field byte exactly once, or Orb_Unpack_Ext_Eph could not restore them.
    out[p] = f[orb::ext::kPlace[p]];
    check ^= out[p];
  }
  out[orb::ext::kCheckPosition] = check;
  return 1;
}

// The fields are filled in even when the check fails, so the return value has to be looked at
// before they are used. An all-zero record passes, since its XOR is zero.
int Orb_Unpack_Ext_Eph(const uint8_t record[48], uint8_t fields[42]) {
  uint8_t check = 0;
  for (int p = 0; p < orb::ext::kFieldBytes; ++p) {
    fields[orb::ext::kPlace[p]] = record[p];
    check ^= record[p];
  }
  return check == record[orb::ext::kCheckPosition] ? 1 : 0;
}

int Orb_Build_Ext_Eph(OrbContext& ctx, int sv, int week, int seconds, uint8_t out[48]) {
  std::memset(out, 0, orb::ext::kRecordSize);
  if (ctx.state >= kOrbDisabled || sv < 1 || sv > orb::store::kSatellites) {
    return 0;
  }
  auto record = std::make_unique<OrbPredictionRecord>();
  OrbIndex index;
  const int w = ModuleWeek(week);
  // Both reads come before any evaluation: the arcs supply the orbit, the index supplies the flag
  // and grade bytes used at the end.
  if (!Orb_Pred_Read_Sv(ctx, sv, record.get()) || !Orb_Index_Read(ctx, &index)) {
    return 0;
  }
  OrbElementsRecord el;
  int k = 0;
  if (!Orb_Pred_Eval(ctx, w, seconds, *record, &el, &k)) {
    return 0;
  }
  if (!Orb_Elements_Plausible(el)) {
    return 0;
  }
  OrbExtEphInputs in;
  in.sv = sv;
  // Without the archive's clock the record has no clock terms to carry: none is made.
  if (!Orb_Arc_Read_Clock(ctx, sv, &in.clock_time, &in.af0, &in.af1, &in.af2) || in.clock_time < 0) {
    return 0;
  }
  // Uses the arc that Orb_Pred_Eval chose, so the code reflects how far into the prediction the
  // record lies.
  in.fit_code = Orb_Fit_Code(k);
  const OrbIndexEntry& entry = index.entry[sv - 1];
  in.orbit_flag = entry.orbit_flag;
  // Measured from the requested second, not from the rounded toe.
  const int64_t age = static_cast<int64_t>(w) * orb::kSecondsPerWeek + seconds - in.clock_time;
  // The grade from the index counts only once the clock is more than three days old; at exactly
  // 259200 s it is still 0.
  in.clock_grade = age > kClockGradeAge ? entry.clock_grade : 0;
  return Orb_Pack_Ext_Eph(el, in, out);
}
