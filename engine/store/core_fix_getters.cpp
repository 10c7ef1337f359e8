/*
 * Copies figures out of the current fix record into plain arrays and compact summaries. The
 * getters read ctx->fix and change nothing in it; when it is null they write zeros and return 0,
 * so callers can use the outputs without testing the result. Scaled does the conversion to fixed
 * point for the fix summary, while the channel summary is copied as it stands.
 */
#include "engine/store/core_fix_getters.h"

#include <cmath>
#include <cstring>

#include "engine/base/engine_constants.h"
#include "engine/solution/nav_fix.h"

namespace {

// The time light needs for one metre; it turns accuracies held in metres into nanoseconds, so 3 m
// gives about 10 ns.
constexpr double kNsPerMetre = 3.3356409;
constexpr double kRadToDeg = 57.29577951308232;

// The channel summary's arrays are sized by one constant and filled by loops over the other, so a
// difference would overrun them or leave entries at 0.
static_assert(kNumChannels == kCoreSummaryChans);

// Fixed-point value truncated toward zero, held inside the range of T.
template <typename T>
T Scaled(double v, double scale, double lo, double hi) {
  // A NaN cannot be converted to an integer. An infinite value also gives 0 here and not the
  // nearer limit.
  if (!std::isfinite(v)) return 0;
  const double s = v * scale;
  // The value is limited before the cast, because converting a double outside the range of T is
  // undefined. The limits must therefore fit T themselves.
  return static_cast<T>(s < lo ? lo : s > hi ? hi : s);
}

}  // namespace

int Core_Get_Fix_Clock(const EngineContext* ctx, double clock[2], float acc_ns[3]) {
  const NavFix* f = ctx->fix;
  if (f == nullptr) {
    clock[0] = clock[1] = 0.0;
    acc_ns[0] = acc_ns[1] = acc_ns[2] = 0.0f;
    return 0;
  }
  clock[0] = f->sol.clk_bias;
  clock[1] = f->sol.clk_drift;
  acc_ns[0] = static_cast<float>(f->acc[NAV_ACC_CLK] * kNsPerMetre);
  acc_ns[1] = static_cast<float>(f->acc[NAV_ACC_TIME] * kNsPerMetre);
  acc_ns[2] = static_cast<float>(f->acc[NAV_ACC_DRIFT] * kNsPerMetre);
  return 1;
}

int Core_Get_Fix_Velocity(const EngineContext* ctx, float vel[3], float* time_acc) {
  const NavFix* f = ctx->fix;
  for (int i = 0; i < 3; ++i) vel[i] = f ? static_cast<float>(f->sol.vel[i]) : 0.0f;
  *time_acc = f ? f->acc[NAV_ACC_TIME] : 0.0f;
  return f ? 1 : 0;
}

int Core_Get_Fix_Misc(const EngineContext* ctx, float* speed, float* course, float* vel_z, float* time_acc,
                      float* speed_acc) {
  const NavFix* f = ctx->fix;
  *speed = f ? f->out_speed : 0.0f;
  *course = f ? f->sol.heading : 0.0f;
  *vel_z = f ? static_cast<float>(f->sol.vel[2]) : 0.0f;
  *time_acc = f ? f->acc[NAV_ACC_TIME] : 0.0f;
  *speed_acc = f ? f->acc[NAV_ACC_SPEED] : 0.0f;
  return f ? 1 : 0;
}

int Core_Get_Fix_Summary(const EngineContext* ctx, CoreFixSummary* out) {
  // Clears padding as well as fields, and gives the zeros for the case without a fix.
  std::memset(out, 0, sizeof *out);
  const NavFix* f = ctx->fix;
  if (f == nullptr) return 0;
  // Radians to 1e-7 degrees, held within 90 degrees either way: 0.5 rad is 28.6478897 degrees and
  // gives 286478897. Longitude is held within 180 degrees, which still fits 32 bits.
  out->lat = Scaled<int32_t>(f->sol.lat, kRadToDeg * 1e7, -9e8, 9e8);
  out->lon = Scaled<int32_t>(f->sol.lon, kRadToDeg * 1e7, -1.8e9, 1.8e9);
  out->height = Scaled<int32_t>(f->sol.hgt, 100.0, -2147483647.0, 2147483647.0);
  for (int i = 0; i < 3; ++i) out->vel_ned[i] = Scaled<int32_t>(f->sol.vel_ned[i], 1000.0, -2147483647.0, 2147483647.0);
  out->pos_grade = Scaled<uint8_t>(f->pos_grade, 1.0, 0.0, 255.0);
  out->vel_grade = Scaled<uint8_t>(f->vel_grade, 1.0, 0.0, 255.0);
  out->fix_mode = Scaled<uint8_t>(f->fix_mode, 1.0, 0.0, 255.0);
  out->valid = f->valid;
  out->differential = f->differential;
  int used = 0;
  // Adds one per channel with a non-zero mark, whatever the mark's value.
  for (int c = 0; c < kNumChannels; ++c) used += f->chan_used[c] != 0 ? 1 : 0;
  out->sv_used = static_cast<uint8_t>(used);
  out->time_class = Scaled<uint8_t>(f->sol.time_class, 1.0, 0.0, 255.0);
  out->source_byte = f->source_byte;
  // Row order sets the order of acc[] in the summary, so rows must keep step with the field
  // comment in the header. The index picks the source figure and the scale its unit: 10 makes
  // 12.78 m into 127 dm, and 100 makes 0.25 m/s into 25 cm/s.
  static constexpr struct {
    int index;
    double scale;
  } kAcc[kCoreSummaryAcc] = {
      {NAV_ACC_NORTH, 10.0},   {NAV_ACC_EAST, 10.0},   {NAV_ACC_HORIZ, 10.0}, {NAV_ACC_VERT, 10.0},
      {NAV_ACC_3D, 10.0},      {NAV_ACC_CLK, 10.0},    {NAV_ACC_TIME, 10.0},  {NAV_ACC_SPEED, 100.0},
      {NAV_ACC_HEADING, 10.0}, {NAV_ACC_DRIFT, 100.0},
  };
  // Large figures stop at the 16-bit limit: 7000 m would be 70000 dm and reads 65535.
  for (int i = 0; i < kCoreSummaryAcc; ++i)
    out->acc[i] = Scaled<uint16_t>(f->acc[kAcc[i].index], kAcc[i].scale, 0.0, 65535.0);
  return 1;
}

int Core_Get_Chan_Summary(const EngineContext* ctx, CoreChanSummary* out) {
  std::memset(out, 0, sizeof *out);
  const NavFix* f = ctx->fix;
  if (f == nullptr) return 0;
  out->source_byte = f->source_byte;
  // Entry c of each array belongs to the same channel, so idle channels keep their place.
  for (int c = 0; c < kNumChannels; ++c) {
    out->sv[c] = f->chan_sv[c];
    out->state[c] = f->chan_state[c];
    out->level[c] = f->smooth_level[c];
    out->chan_byte[c] = f->chan_level2[c];
    out->lock[c] = f->chan_lock[c];
    out->used[c] = f->chan_used[c];
  }
  return 1;
}
