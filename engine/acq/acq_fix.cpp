// The fix as the acquisition stage sees it, and the oscillator Doppler window.
#include <cmath>
#include <cstring>

#include "engine/acq/acq_stage.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/engine_constants.h"
#include "engine/timegeo/vec_math.h"
#include "engine/solution/nav_fix.h"

// Returns 1 when the time class is at least 1, the week at least 1024 and the fix is flagged
// valid. The work area and state are filled in even when the result is 0.
int Acq_Load_Fix(AcqWork* work, AcqAssState* st, SvFlagRec* /*flags*/, const NavFix* fix) {
  const PosSolution& s = fix->sol;
  st->fix_usable = fix->valid;
  st->fix_week = s.week;
  work->time_class = s.time_class;
  work->tick = s.tick;
  work->rx_time = s.tow;
  for (int i = 0; i < 3; ++i) {
    st->fix_pos[i] = s.pos[i];
    work->rx_vel[i] = s.vel[i];
  }
  std::memcpy(work->local_rot, s.rot, sizeof work->local_rot);
  work->clock_bias = s.clk_bias;
  work->clock_drift = s.clk_drift;
  work->bias_acc = fix->acc[NAV_ACC_CLK];
  work->time_acc = fix->acc[NAV_ACC_TIME];
  work->semi_major = fix->acc[NAV_ACC_ELL_MAJOR];
  work->vert_dev = fix->acc[NAV_ACC_VERT];
  // The receiver clock bias is taken out here, while work->rx_time keeps it; Acq_Build_Vis_Lists
  // propagates the satellites to this corrected time.
  st->fix_time = s.tow - s.clk_bias;

  float ab[2] = {fix->acc[NAV_ACC_DRIFT], fix->acc[NAV_ACC_SPEED]};
  // A drift less certain than the limit is replaced by the configured one, and its uncertainty
  // falls back to that limit.
  if (ab[0] > work->drift_unc) {
    work->clock_drift = work->settings_drift;
    ab[0] = work->drift_unc;
  }
  if (ab[1] > work->vel_unc) {
    work->rx_vel[0] = work->rx_vel[1] = work->rx_vel[2] = 0.0;
    ab[1] = work->vel_unc;
  }
  float du = 5.2550354f * Math_Norm_Float(ab, 2);
  // Written as a negation so that NaN also becomes 1.
  if (!(du >= 1.0f)) du = 1.0f;
  work->doppler_unc = du;
  work->reason = 0;
  return (s.time_class >= 1 && s.week >= 1024 && st->fix_usable != 0) ? 1 : 0;
}

void Acq_Calc_Doppler_Window(AcqWork* work, const ChanMeasSet* meas, AcqSearchPlan* plan) {
  int32_t centre = 0;
  // The bound is 32768 Hz over the L1 frequency, so the centre fits int16_t; a larger or NaN drift
  // leaves it at 0.
  if (std::fabs(work->clock_drift) < 2.0799532822993235e-05)
    centre = static_cast<int32_t>(work->clock_drift * -1575420000.0);
  int32_t half = 65000;
  // The largest result is 3 * 21813 = 65439, which still fits uint16_t.
  if (work->doppler_unc < 20500.0f) half = 3 * static_cast<int32_t>(work->doppler_unc + 1313.7589f);
  if (half > 4000 && meas != nullptr) {
    bool any = false;
    float lo = 0.0f, hi = 0.0f;
    for (int c = 0; c < kNumChannels; ++c) {
      if (meas->sv[c] < 1 || meas->sv[c] > 32 || (meas->status_bits[c] & 0x28) != 0x28) continue;
      const float d = meas->doppler[c];
      if (!std::isfinite(d)) continue;
      if (!any || d < lo) lo = d;
      if (!any || d > hi) hi = d;
      any = true;
    }
    if (any) {
      // Keeps the frequencies that lie within 8000 Hz of every accepted measurement. With centre
      // 0, half 65000 and measurements from -1000 to 3000, the interval becomes -5000 to 7000, so
      // centre 1000 and half 6000.
      int32_t low = centre - half;
      int32_t high = centre + half;
      const int32_t from_hi = static_cast<int32_t>(hi) - 8000;
      const int32_t from_lo = static_cast<int32_t>(lo) + 8000;
      if (from_hi > low) low = from_hi;
      if (from_lo < high) high = from_lo;
      half = (high - low + 1) / 2;
      centre = (high + low + 1) / 2;
      if (half < 0) half = 0;
    }
  }
  work->doppler_centre = static_cast<int16_t>(centre);
  work->doppler_half = static_cast<uint16_t>(half);
  plan->doppler_centre = work->doppler_centre;
  plan->doppler_half = work->doppler_half;
}
