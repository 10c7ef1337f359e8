/*
 * Builds, stores and reads back a 60-byte summary of the current fix. Ast_Store_Fix_Summary takes
 * a record from Ast_Make_Fix_Summary, encodes it and hands the bytes to the non-volatile store.
 * Ast_Check_Stored_Fix goes the other way: it loads the bytes, decodes them and judges their age
 * against the receiver time. The encoder and decoder hold the same field offsets and must be
 * changed together.
 */
#include "engine/store/ast_fix_summary.h"

#include <cmath>
#include <cstdlib>

#include "engine/store/core_getters.h"
#include "engine/base/core_links.h"
#include "engine/base/le_bytes.h"
#include "engine/store/nv_records.h"
#include "engine/base/engine_constants.h"

namespace {

constexpr double kRadToDeg = 180.0 / M_PI;

}  // namespace

// Fields are written one by one at fixed offsets, so the stored layout does not depend on the
// compiler's padding or byte order. Bytes 0 to 59 are covered without gaps.
void Ast_Encode_Fix_Summary(const AstFixSummary* in, uint8_t out[60]) {
  Le_Put_U32(out + 0, in->marker);
  Le_Put_U32(out + 4, in->week);
  Le_Put_U32(out + 8, in->tow_ms);
  Le_Put_U32(out + 12, in->is_3d);
  Le_Put_F64(out + 16, in->lat_deg);
  Le_Put_F64(out + 24, in->lon_deg);
  Le_Put_I32(out + 32, in->height);
  Le_Put_F32(out + 36, in->acc1);
  Le_Put_F32(out + 40, in->acc2);
  Le_Put_U32(out + 44, in->acc3);
  Le_Put_F32(out + 48, in->acc4);
  Le_Put_U16(out + 52, in->word52);
  Le_Put_U16(out + 54, in->speed_kmh);
  Le_Put_U16(out + 56, in->heading);
  Le_Put_U16(out + 58, in->word58);
}

void Ast_Decode_Fix_Summary(const uint8_t in[60], AstFixSummary* out) {
  out->marker = Le_Get_U32(in + 0);
  out->week = Le_Get_U32(in + 4);
  out->tow_ms = Le_Get_U32(in + 8);
  out->is_3d = Le_Get_U32(in + 12);
  out->lat_deg = Le_Get_F64(in + 16);
  out->lon_deg = Le_Get_F64(in + 24);
  out->height = Le_Get_I32(in + 32);
  out->acc1 = Le_Get_F32(in + 36);
  out->acc2 = Le_Get_F32(in + 40);
  out->acc3 = Le_Get_U32(in + 44);
  out->acc4 = Le_Get_F32(in + 48);
  out->word52 = Le_Get_U16(in + 52);
  out->speed_kmh = Le_Get_U16(in + 54);
  out->heading = Le_Get_U16(in + 56);
  out->word58 = Le_Get_U16(in + 58);
}

int Ast_Make_Fix_Summary(const EngineContext* ctx, AstFixSummary* rec) {
  if (rec == nullptr) return 0;
  const CoreLinks* l = ctx->links;
  CoreFixView v{};
  // A missing link, a failed view or a grade of 3 or less returns before the record is touched.
  if (!(l && l->fix_view && l->fix_view(ctx, &v)) || v.pos_grade <= 3) return 0;
  *rec = AstFixSummary{};
  int16_t week = 0;
  double tow = 0;
  Time_Get_Fix_Time(ctx, &week, &tow, nullptr, nullptr);
  rec->marker = kAstFixSummaryMarker;
  rec->week = static_cast<uint32_t>(week);
  // Rounded to the nearest millisecond, not truncated: 345600.1236 s gives 345600124.
  rec->tow_ms = static_cast<uint32_t>(std::llround(tow * 1000.0));
  rec->is_3d = v.pos_grade == 5 ? 1 : 0;
  rec->lat_deg = v.lat * kRadToDeg;
  rec->lon_deg = v.lon * kRadToDeg;
  // The range test keeps the conversion to int32_t defined; a NaN also fails it and gives 0.
  rec->height = std::fabs(v.height) < 2e9 ? static_cast<int32_t>(v.height) : 0;
  const uint32_t first = Core_Get_TTFF(ctx, nullptr);
  // The fix counts as weak before a first fix tick exists, within 500 ticks of it, or with an HDOP
  // above 5. The signed difference survives a wrap of the tick counter.
  const bool weak = first == 0 || static_cast<int32_t>(v.tick - first) < 500 || v.hdop > 5.0f;
  // Widens three of the accuracy figures for a weak fix: 12 becomes 62. The integer acc3 is stored
  // without this addition.
  const float add = weak ? 50.0f : 0.0f;
  rec->acc1 = v.summary_acc[0] + add;
  rec->acc2 = v.summary_acc[1] + add;
  rec->acc3 = v.summary_acc[2] > 0.0f && v.summary_acc[2] < 4e9f ? static_cast<uint32_t>(v.summary_acc[2]) : 0;
  rec->acc4 = v.summary_acc[3] + add;
  rec->word52 = 67;
  const double kmh = v.out_speed * 3.6;
  // From m/s to whole km/h, truncated: 10.5 m/s is 37.8 and is stored as 37. Values outside the
  // 16-bit range become 0.
  rec->speed_kmh = kmh > 0.0 && kmh < 65535.0 ? static_cast<uint16_t>(kmh) : 0;
  double heading = v.heading;
  // Brings a negative heading into 0 to 360, so -90 is stored as 270.
  if (heading < 0.0) heading += 360.0;
  rec->heading = heading >= 0.0 && heading < 360.0 ? static_cast<uint16_t>(heading) : 0;
  rec->word58 = 0;
  return 1;
}

int Ast_Store_Fix_Summary(EngineContext* ctx) {
  AstFixSummary rec;
  if (!Ast_Make_Fix_Summary(ctx, &rec)) return 0;
  uint8_t bytes[kNvFixSummaryBytes];
  Ast_Encode_Fix_Summary(&rec, bytes);
  Nv_Store_Fix_Summary(ctx->nv, bytes);
  return 1;
}

int Ast_Check_Stored_Fix(const EngineContext* ctx, AstFixSummary* rec) {
  if (rec == nullptr) return 0;
  uint8_t bytes[kNvFixSummaryBytes];
  const int stored = Nv_Load_Fix_Summary(ctx->nv, bytes);
  // Decoded before the tests below, so a caller still receives a stale record along with the
  // result 0.
  Ast_Decode_Fix_Summary(bytes, rec);
  const RxTime* rx = ctx->rx_time;
  if (!stored || !rx->valid || rx->time_class <= 1) return 0;
  // The receiver time is carried forward by the milliseconds since its own tick. With now at
  // 103000 s and a record at 100000 s of the same week, the 3000 s between them pass. The absolute
  // value also admits a record up to an hour ahead.
  const double now = static_cast<double>(rx->week) * kWeekSeconds + rx->tow +
                     static_cast<int32_t>(Dsp_Get_Tick(ctx) - rx->tick) * 0.001;
  const double then = static_cast<double>(rec->week) * kWeekSeconds + rec->tow_ms * 0.001;
  return std::fabs(now - then) <= 3600.0 ? 1 : 0;
}

int Ast_Make_SV_Summary(EngineContext* ctx, void* rec) {
  if (rec == nullptr) return 0;
  const CoreLinks* l = ctx->links;
  return (l && l->build_meas_report && l->build_meas_report(ctx, 4)) ? 1 : 0;
}
