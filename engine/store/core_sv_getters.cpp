/*
 * Answers queries about single satellites, the receiver time and GEO positions from the records
 * hung on the context. The channel getters share Meas_Chan_Of, which turns an SV number into a
 * channel index. A missing record gives 0, or -1 from Core_Get_Week_Sec.
 */
#include "engine/store/core_sv_getters.h"

#include "engine/store/aid_store.h"
#include "engine/base/dbg_registers.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/engine_constants.h"
#include "engine/timegeo/gps_time.h"

namespace {

// Channel 0-15 of the measurement set tracking the SV, -1 when none.
int Meas_Chan_Of(const EngineContext* ctx, int sv) {
  const ChanMeasSet* m = ctx->meas;
  if (m == nullptr || sv < 1 || sv > 32) return -1;
  // The lowest matching channel wins.
  for (int c = 0; c < kNumChannels; ++c)
    if (m->sv[c] == sv) return c;
  return -1;
}

}  // namespace

int Core_Get_Chan_Meas_Value(const EngineContext* ctx, int sv, int16_t* out) {
  const int c = Meas_Chan_Of(ctx, sv);
  *out = c < 0 ? 0 : ctx->meas->meas_word[c];
  return c < 0 ? 0 : 1;
}

int Core_Get_Chan_Lock_Kind(const EngineContext* ctx, int sv) {
  const int c = Meas_Chan_Of(ctx, sv);
  // A status word of 0x0200 gives 2.
  return c < 0 ? 0 : (ctx->meas->status_bits[c] >> 8) & 3;
}

int Core_Check_SV_Flags(const uint8_t flags[32]) {
  for (int i = 0; i < 32; ++i)
    if (flags[i] == 1) Dbg_Set_Code(5, 99);
  return 1;
}

int Core_Get_Week_Sec(EngineContext* ctx, int16_t* week, int32_t* sow) {
  const RxTime* rx = ctx->rx_time;
  *week = 0;
  *sow = 0;
  if (rx == nullptr) return -1;
  const TimeRxSample rs{rx->valid, rx->week, rx->tow, rx->time_class};
  TimeAidSample as{};
  uint8_t source = 0;
  const bool aided = ctx->aid != nullptr && Core_Get_Time_Aid(ctx, rx->tick, &as.week, &as.tow, &as.variance, &source);
  int16_t w = 0;
  int32_t s = 0;
  // Without a time aid the receiver sample stands alone. The outputs are written only after the
  // range check, so a failure leaves them zero.
  if (!Time_Get_Week_TOW(&rs, aided ? &as : nullptr, &w, &s) || s < 0 || s >= kSecondsPerWeek) return -1;
  *week = w;
  *sow = s;
  return 0;
}

int Sbas_Get_Geo_Pos(const EngineContext* ctx, int prn, SbasGeoPos* out) {
  *out = SbasGeoPos{};
  // The range is checked before the cast to 8 bits, where 376 would turn into 120.
  if (ctx->sbas == nullptr || ctx->rx_time == nullptr || prn < 120 || prn > 138) return 0;
  return Sbas_Get_Geo_Pos(*ctx->sbas, static_cast<uint8_t>(prn), ctx->rx_time->tick, ctx->rx_time->tow, out);
}
