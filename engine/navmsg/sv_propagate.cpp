/*
 * Extrapolates a stored satellite state to a requested time with a third-order polynomial in
 * position, and widens the range variance as the time step grows. The identifying fields and dt
 * are written before the span test, so after a 0 for too long a step the position and clock fields
 * in out are still the old ones.
 */
#include "engine/navmsg/sv_state.h"

#include <cmath>
#include <cstring>

#include "engine/timegeo/gps_time.h"

namespace {
constexpr double kInvC = 3.3356409519815204e-09;
}  // namespace

int32_t Sv_Propagate_State(int32_t span, int32_t week, double tow, double range, const SvState* sv,
                           SvStateAtTime* out) {
  if (sv->source_kind == kSvSourceNone) {
    std::memset(out, 0, sizeof(*out));
    return 0;
  }
  out->continuity_var = sv->continuity_var;
  out->source_kind = sv->source_kind;
  out->reserved = sv->reserved;
  out->iod = sv->iod;
  out->sv = sv->sv;
  out->update_seq = sv->update_seq;

  const double ref = static_cast<double>((static_cast<int64_t>(sv->ref_week) - week) * kSecondsPerWeek) + sv->ref_tow;
  double dt = tow - ref;
  // A nonzero range means tow is the reception time, so travel time and satellite clock bias are
  // removed: 21000000 m takes about 0.07 s. With range 0, tow is used as the transmit time.
  if (std::fabs(range) > 0.1) dt = dt - range * kInvC - sv->clock_bias;
  out->dt = dt;
  const double limit = static_cast<double>(span & 0xFFFF);
  // Written as a negated comparison so that a NaN dt is refused too.
  if (!(std::fabs(dt) < limit)) return 0;

  const double dt2 = dt * dt / 2.0;
  const double dt3 = dt * dt * dt / 6.0;
  for (int i = 0; i < 3; ++i) {
    const double a = sv->acc[i];
    const double j = sv->jerk[i];
    out->pos[i] = sv->pos[i] + sv->vel[i] * dt + a * dt2 + j * dt3;
    out->vel[i] = sv->vel[i] + a * dt + j * dt2;
  }
  out->clock_bias = sv->clock_bias + sv->clock_drift * dt;
  out->clock_drift = sv->clock_drift;
  if (std::fabs(dt) > 30.0) {
    const float f = static_cast<float>(dt);
    float g = f * f;
    // This is an error in metres, squared below into a variance: 100 s gives 0.38 m and adds about
    // 0.14 m^2.
    g = (g * 8.0e-10f + 3.0e-5f) * g;
    out->range_var = g * g + sv->range_var;
  } else {
    out->range_var = sv->range_var;
  }
  return 1;
}
