// Prediction of one SV's range, Doppler and their uncertainties, and the code-timing record
// the baseband searches with.
#include <cmath>
#include <cstring>

#include "engine/acq/acq_stage.h"
#include "engine/timegeo/geo_local.h"
#include "engine/timegeo/rounding.h"
#include "engine/timegeo/vec_math.h"

namespace {

// L1 frequency divided by the speed of light; turns m/s into Hz.
constexpr float kL1WavesPerMetre = 5.2550354f;
constexpr uint32_t kUncMax = 4200000000u;

// Converting a float beyond the uint32_t range is undefined, so large values stop at the maximum.
// NaN fails the comparison and ends there too.
uint32_t Saturate(float x) { return (x < 4.2e9f) ? static_cast<uint32_t>(x) : kUncMax; }

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }

}  // namespace

// Propagates the satellite to rx_time and to one second later, then derives range, Doppler,
// Doppler rate and three-sigma uncertainties. A failed first propagation returns 0 with a zeroed
// result; otherwise the status of the second is returned. The valid field stays 0 here and is set
// by Predict_One.
int Acq_Predict_SV(double clock_bias, double clock_drift, float bias_acc, float time_acc, float semi_major,
                   float vert_dev, float doppler_unc, int time_class, int week, double rx_time, const SvState* sv,
                   const double rx_pos[3], const AcqWork* work, int elev, int /*reason*/, AcqPrediction* out) {
  std::memset(out, 0, sizeof *out);
  const int k = time_class < 0 ? 0 : time_class > 11 ? 11 : time_class;
  SvStateAtTime a{};
  if (Sv_Propagate_State(600, week, rx_time, 22000000.0, sv, &a) != 1) return 0;
  double los[3];
  const double r = Geo_Calc_Range_LOS(los, rx_pos, a.pos);
  // Extra metres that shrink with elevation: 21 at 0 degrees, 21 - 15 = 6 at 90.
  const int32_t m = 21 - (91 * elev) / 512;
  out->range = static_cast<int32_t>(static_cast<int64_t>(r) + m +
                                    static_cast<int64_t>(kSpeedOfLight * (clock_bias - a.clock_bias)));

  double dv[3];
  Math_Sub_Double(dv, a.vel, work->rx_vel, 3);
  const float rr = static_cast<float>(Math_Dot_Double(los, dv, 3));
  const float c = 299792448.0f;
  // A growing range lowers the received frequency, hence the minus sign.
  out->doppler = -kL1WavesPerMetre * (c * static_cast<float>(clock_drift - a.clock_drift) + rr);

  SvStateAtTime b{};
  const int ok = Sv_Propagate_State(605, week, rx_time + 1.0, 22000000.0, sv, &b);
  double los1[3];
  const double r1 = Geo_Calc_Range_LOS(los1, rx_pos, b.pos);
  out->doppler_rate =
      kL1WavesPerMetre * static_cast<float>(Math_Dot_Double(los, a.vel, 3) - Math_Dot_Double(los1, b.vel, 3));

  const float e = static_cast<float>(elev);
  float p = 10000.0f;
  // With both accuracies under 100 m the position adds a fixed variance of 100 m squared.
  if (!(semi_major < 100.0f && vert_dev < 100.0f)) {
    float v = vert_dev;
    if (semi_major > 10000.0f) {
      v += semi_major <= 25000.0f    ? 150.0f
           : semi_major <= 50000.0f  ? 1000.0f
           : semi_major <= 100000.0f ? 2000.0f
                                     : 60000.0f;
    }
    // Splits the position error by elevation: at 0 degrees the weight is 1 and the horizontal
    // error counts fully, at 90 it is 0 and the vertical one does. At 30 it is 0.744, close to the
    // squared cosine.
    const float w = e < 45.0f ? 1.0f - 0.000284f * e * e : 0.000284f * (90.0f - e) * (90.0f - e);
    p = w * semi_major * semi_major + (1.0f - w) * v * v;
  }
  const float mf = static_cast<float>(m);
  float v1 = 2.0f * (mf * mf + 60.0f) + a.range_var + p;
  // Range change over one second, so that time variance times its square gives range variance. It
  // is floored at 100 m.
  float g = static_cast<float>(static_cast<int64_t>(r) - static_cast<int64_t>(r1));
  g = g * g;
  if (g < 10000.0f) g = 10000.0f;
  // Without a time class a fixed variance is used whose three-sigma value is about 6000 km, far
  // beyond the limit for a synced record.
  v1 += k >= 1 ? g * Acq_Get_Time_Var(k) : 3999999983616.0f;
  const float range_unc = 3.0f * std::sqrt(v1);
  out->range_unc = Saturate(range_unc);
  const float t = static_cast<float>(clock_drift) * Acq_Get_Range_Unc(k) + bias_acc;
  // Each step adds a variance that is not negative, so range_unc, code_unc and pos_unc never
  // decrease in that order.
  const float v2 = v1 + t * t;
  out->code_unc = Saturate(3.0f * std::sqrt(v2));
  out->pos_unc = Saturate(3.0f * std::sqrt(time_acc * time_acc + v2));

  float q = out->doppler_rate * out->doppler_rate;
  if (q < 0.0025f) q = 0.0025f;
  const float du2 = doppler_unc * doppler_unc;
  const float vd =
      k >= 1 ? du2 + 4.0f + ((semi_major * semi_major + a.range_var / 16.0f) * 1e-6f + Acq_Get_Time_Var(k)) * q
             : du2 + 4.0f + 9941543.0f;
  const float sd = std::sqrt(vd);
  // The limit of 1.4e9 keeps the tripled value within uint32_t.
  out->doppler_unc = sd < 1.4e9f ? 3u * static_cast<uint32_t>(sd) : kUncMax;
  return ok;
}

// Turns a prediction into the record for the search. The Doppler window comes from the driver
// flag, the common search window or the prediction itself, in that order, and may then be widened
// or replaced.
int Acq_Make_Timing_Rec(const AcqTimingCtx* c, const AcqPrediction* p, CodeTimingRec* rec) {
  rec->valid = p->valid;
  if (p->valid == 0) return 0;
  const bool before_first = c->first_fix_tick == 0;
  const float v = c->stored_fix_speed;
  rec->tick = static_cast<int32_t>(c->tick);
  // The rate is scaled by 65.536, so 0.5 Hz/s is stored as 33.
  rec->doppler_rate = Clamp16(Math_Round_Float(p->doppler_rate * 65.536f));
  rec->doppler = Clamp16(Math_Round_Float(p->doppler));

  uint32_t window;
  if (c->driver_flag != 0) {
    window = static_cast<uint32_t>(Acq_Get_Vel_Unc(c->dyn_mode) * 3.0 * 5.2550354685707275);
  } else if (p->doppler_unc >= c->half) {
    window = c->half;
    rec->doppler = c->centre;
  } else {
    window = p->doppler_unc;
    if (before_first && v > 50.0f) {
      // Before the first fix the stored speed sets the window: 60 m/s gives 315 Hz, capped at the
      // common half width.
      const uint32_t w = static_cast<uint32_t>(v * 5.2550354685707275);
      window = w < c->half ? w : c->half;
    }
    if (c->incons_flag != 0) window = c->reset_reason == PosResetReason::kFlaggedChannels ? 100 : window + 150;
    window += c->extra_window;
  }
  if (before_first && c->start_window != 0 && window < c->half) window = 2705;
  rec->doppler_window = static_cast<uint16_t>(window > 65535 ? 65535 : window);

  rec->synced = p->range_unc < 120000u ? 1 : 0;
  // The limits equal the distance light travels in 0.5 ms and 3 ms. The first tick to reach
  // confidence 3 is kept, and Check_Code_Phase runs on that tick.
  if (p->pos_unc < 149896u) {
    rec->confidence = 3;
    if (c->first_conf_tick != nullptr && *c->first_conf_tick == 0 && c->fix_readiness == 0)
      *c->first_conf_tick = c->tick;
  } else {
    rec->confidence = p->pos_unc < 899377u ? 2 : 0;
  }
  const double range = static_cast<double>(p->range);
  // Travel time in half milliseconds, rounded: 21000000 m takes 70.05 ms and gives 140.
  const int32_t travel = static_cast<int32_t>(range * kInvSpeedOfLight * 2000.0 + 0.5);
  rec->travel_time = static_cast<uint8_t>(travel < 0 ? 0 : travel > 255 ? 255 : travel);
  const double t = c->rx_time - range * kInvSpeedOfLight;
  // Transmit time is split into 1.5 s periods and chips within the period. For t = 100 s that is
  // period 66 and 1.0 s, or 1023000 chips.
  rec->period_count = static_cast<int32_t>(t * 2.0 / 3.0);
  rec->chip_count = static_cast<int32_t>((t - 1.5 * rec->period_count) * 1023000.0);

  if (before_first && v > 50.0f)
    rec->code_window = 512;
  else if (p->code_unc <= 879u)
    rec->code_window = 4;
  else if (p->code_unc >= 149430u)
    rec->code_window = 512;
  else
    rec->code_window = static_cast<uint16_t>((p->code_unc + 293u) / 293u + 1u);
  return 1;
}
