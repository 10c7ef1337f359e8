/*
 * Takes aiding messages from a host and turns them into stored assistance data, receiver time,
 * settings or notices. Host_Handle_Aiding reads the kind, has Aid_Record_Size check the length and
 * hands the record to one handler, which checks ranges and then writes to the context. A time
 * input affects what follows: its time stamps later ephemeris, almanac, ionosphere and UTC
 * records, and it completes the weeks of ephemerides already stored. Aid_Take_Ext_Eph is a second
 * way in, for ephemerides given as numbers. The records behind the context must be bound
 * beforehand, whereas links and its callbacks may be null.
 */
#include "engine/store/aid_messages.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/store/aid_store.h"
#include "engine/store/ast_fix_summary.h"
#include "engine/store/ast_state.h"
#include "engine/store/core_getters.h"
#include "engine/base/core_links.h"
#include "engine/store/core_report.h"
#include "engine/store/core_settings.h"
#include "engine/store/core_time.h"
#include "engine/navmsg/eph_words.h"
#include "engine/base/le_bytes.h"
#include "engine/store/nv_image.h"
#include "engine/store/nv_records.h"
#include "engine/base/engine_constants.h"
#include "engine/timegeo/gps_time.h"
#include "engine/navmsg/nav_subframe.h"
#include "engine/store/week_rollover.h"

namespace {

constexpr int kReportNo = 13;

// ---- Text output ------------------------------------------------------------

__attribute__((format(printf, 2, 3))) void Aid_Echo(EngineContext* ctx, const char* fmt, ...) {
  // Each call overwrites last_echo, so it holds the newest input. vsnprintf cuts long text and
  // terminates it, which Dbg_Close_Echo relies on when it measures the text before adding the
  // checksum.
  AidInputState* in = ctx->aid_input;
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(in->last_echo, sizeof in->last_echo, fmt, ap);
  va_end(ap);
  Dbg_Close_Echo(in->last_echo, sizeof in->last_echo);
}

// A disabled kind is refused silently: report line, result 1.
bool Disabled(EngineContext* ctx, uint16_t bit, const char* name) {
  // True means refused. The handlers then return 1, not 0, so the host sees the message as
  // accepted although nothing was stored.
  if (ctx->ast->enabled & bit) return false;
  Core_Put_Report(ctx, "$PNVQ%03d,ASSIST_BIT_%s_DISABLED", kReportNo, name);
  return true;
}

// ---- Shared values ----------------------------------------------------------

uint32_t Tick(const EngineContext* ctx) { return (ctx->links && ctx->links->dsp_tick) ? ctx->links->dsp_tick(ctx) : 0; }

// The valid flag alone is not enough: Aid_Take_Ext_Eph can set it from an ephemeris while
// time_class is still below 1.
bool Rx_Known(const EngineContext* ctx) { return ctx->rx_time->valid && ctx->rx_time->time_class > 0; }

// Whole GPS seconds with the fraction dropped; 0 stands for unknown. The week is widened first
// because from week 3551 on the product no longer fits a signed 32-bit integer.
int64_t Rx_Now(const EngineContext* ctx) {
  return Rx_Known(ctx)
             ? static_cast<int64_t>(ctx->rx_time->week) * kSecondsPerWeek + static_cast<int64_t>(ctx->rx_time->tow)
             : 0;
}

// The time of the last kind-712 input less 10 s, or 0.
int64_t Input_Stamp(const EngineContext* ctx) {
  const int32_t t = ctx->aid->in_gps_seconds;
  // The 0 makes the ephemeris and almanac handlers fall back to a stamp from the data's own
  // reference time; ionosphere and UTC records store it as it is.
  return t > kGpsSecondsNoTime ? t - 10 : 0;
}

// Week a 10-bit week is resolved against: the receiver's week, else the engine's reference
// (stored week, device clock, build date; adding 1024 alone would put every week since
// April 2019 nineteen years back).
int32_t Reference_Week(const EngineContext* ctx) {
  // A receiver week of 1024 or less is passed over even when marked valid. The tracked reference
  // week comes next, then one based on the build week.
  if (ctx->rx_time->valid && ctx->rx_time->week > 1024) return ctx->rx_time->week;
  if (ctx->week_track != nullptr && ctx->week_track->ref_week > 0) return ctx->week_track->ref_week;
  return Time_Get_Reference_Week(0, 0, Time_Get_Build_Week());
}

// The 64-bit result keeps the callers' products with the seconds per week from overflowing.
int64_t Full_Week(const EngineContext* ctx, uint32_t week10) {
  return Time_Resolve_Week(static_cast<int32_t>(week10), Reference_Week(ctx));
}

// The words hold 24 data bits without parity. Toc is the low 16 bits of its word in steps of 16 s,
// so it can reach 65535 * 16 = 1048560, beyond a week; callers have to check the range.
uint32_t Toc_Of(const RawEphWords& w) { return (w.words[Eph_Word_Index(1, 8)] & 0xFFFFu) * 16u; }
// Toe sits 8 bits up in its word, above the fit flag and the bits that follow it; it has the same
// 16 s step as toc.
uint32_t Toe_Of(const RawEphWords& w) { return ((w.words[Eph_Word_Index(2, 10)] >> 8) & 0xFFFFu) * 16u; }
uint32_t Week10_Of(const RawEphWords& w) { return (w.words[Eph_Word_Index(1, 3)] >> 14) & 0x3FFu; }

// ---- Record reading (records are length-checked before they are read) --------

struct Reader {
  // Reads do not check for the end of the record; Aid_Record_Size must have accepted it first.
  // Handlers get the reader by value and advance their own copy, so fields have to be read, or
  // skipped, in record order.
  const uint8_t* p;
  uint8_t u8() { return *p++; }
  int8_t i8() { return static_cast<int8_t>(*p++); }
  uint16_t u16() {
    const uint16_t v = Le_Get_U16(p);
    p += 2;
    return v;
  }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  uint32_t u32() {
    const uint32_t v = Le_Get_U32(p);
    p += 4;
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  float f32() {
    const float v = Le_Get_F32(p);
    p += 4;
    return v;
  }
  double f64() {
    const double v = Le_Get_F64(p);
    p += 8;
    return v;
  }
  void skip(int n) { p += n; }
};

// ---- Handlers -----------------------------------------------------------------

int Aid_Take_Eph(EngineContext* ctx, Reader r) {
  // The record is the satellite number, 3 bytes of padding and 24 words of 4 bytes, 100 bytes in
  // all. Returns 0 for a value out of range, which leaves the stored ephemeris as it was.
  const int sv = r.u8();
  r.skip(3);
  RawEphRecord rec{};
  for (uint32_t& w : rec.eph.words) w = r.u32();
  const uint32_t* w = rec.eph.words;
  Aid_Echo(ctx,
           "#AGPS EPH %02X %06X %06X %06X %06X %06X %06X %06X %06X %06X %06X %06X %06X %06X %06X %06X %06X"
           " %06X %06X %06X %06X %06X %06X %06X %06X",
           sv, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15],
           w[16], w[17], w[18], w[19], w[20], w[21], w[22], w[23]);
  if (Disabled(ctx, kAidBitEph, "EPH")) return 1;
  if (sv < 1 || sv > 32) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,SatID=%d,Range[1-32]", kReportNo, kAidEph, sv);
    return 0;
  }
  // Done after the echo, so the echo shows the words as received while the checks and the store
  // see just the 24 data bits.
  for (uint32_t& x : rec.eph.words) x &= 0xFFFFFFu;
  const uint32_t toc = Toc_Of(rec.eph);
  const uint32_t toe = Toe_Of(rec.eph);
  uint32_t& w3 = rec.eph.words[Eph_Word_Index(1, 3)];
  if (Week10_Of(rec.eph) == 0 && Rx_Known(ctx)) {
    int week = ctx->rx_time->week;
    // Picks the week that puts toc within half a week of the receiver's time. With toc 600000 and
    // a receiver time of 1000 the difference is 599000, above 302400, so toc belongs to the week
    // before. The double operand keeps the difference signed.
    const double d = toc - ctx->rx_time->tow;
    if (d > 302400) --week;
    if (d < -302400) ++week;
    w3 = (w3 & ~(0x3FFu << 14)) | ((static_cast<uint32_t>(week) & 0x3FFu) << 14);
  }
  // 604784 is 604800 - 16, the last 16 s step inside a week.
  if (toc > 604784) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Toc=%u,Range[0-604784]", kReportNo, kAidEph, toc);
    return 0;
  }
  if (toe > 604784) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Toe=%u,Range[0-604784]", kReportNo, kAidEph, toe);
    return 0;
  }
  const int64_t stamp = Input_Stamp(ctx);
  // Without a time input the record is dated by its own toc in the resolved week. This has to
  // follow the completion of the week field above, or a missing week would be resolved as week 0.
  rec.gps_seconds = static_cast<int32_t>(stamp ? stamp : toc + Full_Week(ctx, Week10_Of(rec.eph)) * kSecondsPerWeek);
  Nav_Pack_Eph_Short(&rec, &ctx->aid->eph[sv - 1]);
  // This word is kept beside the packed short form, under the same satellite index.
  ctx->aid->eph_tgd_word[sv - 1] = rec.eph.words[Eph_Word_Index(1, 7)];
  // State 1 marks an ephemeris from broadcast words; Aid_Take_Ext_Eph writes 2.
  ctx->aid->eph_state[sv - 1] = 1;
  return 1;
}

int Aid_Take_Alm(EngineContext* ctx, Reader r) {
  const int sv = r.u8();
  r.skip(1);
  int week = r.u16();
  uint32_t w[8];
  for (uint32_t& x : w) x = r.u32();
  Aid_Echo(ctx, "#AGPS ALM %02X %02X %06X %06X %06X %06X %06X %06X %06X %06X", sv, week, w[0], w[1], w[2], w[3], w[4],
           w[5], w[6], w[7]);
  if (Disabled(ctx, kAidBitAlm, "ALM")) return 1;
  if (sv < 1 || sv > 32) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,SatID=%d,Range[1-32]", kReportNo, kAidAlm, sv);
    return 0;
  }
  // Weeks below 256 are taken as 8-bit weeks and raised in steps of 256 until they are at most 128
  // behind the fix week: with fix week 2300, week 20 becomes 2324. With no callback fix_week stays
  // 0 and the week is left alone.
  if (week < 256) {
    int16_t fix_week = 0;
    double fix_tow = 0;
    uint32_t fix_tick = 0;
    if (ctx->links && ctx->links->fix_raw_time) ctx->links->fix_raw_time(ctx, &fix_week, &fix_tow, &fix_tick);
    while (week + 128 < fix_week) week += 256;
  }
  // Toa is an 8-bit count of 4096 s; the largest one inside a week is 147, or 602112 s.
  const uint32_t toa = ((w[1] >> 16) & 0xFFu) * 4096u;
  if (toa > 602112) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Toa=%u,Range[0-602112]", kReportNo, kAidAlm, toa);
    return 0;
  }
  // A record whose data bits are all 0 is accepted without being stored, so it cannot wipe out an
  // almanac already held.
  bool any = false;
  for (uint32_t x : w) any |= (x & 0xFFFFFFu) != 0;
  if (!any) return 1;
  RawAlmRecord rec{};
  const int64_t stamp = Input_Stamp(ctx);
  // Without a time input the stamp is set half a week before toa. Week 2000 with toa 405504 gives
  // 1209600000 + 405504 - 302400 = 1209703104.
  rec.gps_seconds = static_cast<int32_t>(stamp ? stamp : toa + static_cast<int64_t>(week) * kSecondsPerWeek - 302400);
  rec.week = static_cast<int16_t>(week);
  for (int i = 0; i < 8; ++i) rec.words[i] = w[i] & 0xFFFFFFu;
  PackedAlm packed;
  Nav_Pack_Alm_Words(&rec, &packed);
  // The slot is cleared first so that any bytes beyond the packed form do not keep parts of an
  // older almanac.
  std::memset(ctx->aid->alm[sv - 1], 0, sizeof ctx->aid->alm[sv - 1]);
  std::memcpy(ctx->aid->alm[sv - 1], packed.bytes, sizeof packed.bytes);
  ctx->aid->alm_state[sv - 1] = 1;
  return 1;
}

// Completes the week of an aided ephemeris whose week field is 0 (receiver time known).
void Complete_Aided_Week(EngineContext* ctx, int sv) {
  // A reference to the stored slot, so the pack at the end rewrites it in place. The caller has to
  // make sure that the receiver time is known.
  PackedEphShort& packed = ctx->aid->eph[sv - 1];
  RawEphRecord rec{};
  Nav_Unpack_Eph_Short(&packed, &rec);
  uint32_t& w3 = rec.eph.words[Eph_Word_Index(1, 3)];
  // A week that is a multiple of 1024, such as 2048, leaves the field at 0 even after completion;
  // the next time input then simply works it out again.
  if (Week10_Of(rec.eph) != 0) return;
  const uint32_t toc = Toc_Of(rec.eph);
  int week = ctx->rx_time->week;
  const double d = toc - ctx->rx_time->tow;
  if (d > 302400) --week;
  if (d < -302400) ++week;
  // A plain OR is enough, since the field was just found to be 0. The stamp is redone too, because
  // the old one was built without a known week.
  w3 |= (static_cast<uint32_t>(week) & 0x3FFu) << 14;
  rec.gps_seconds = static_cast<int32_t>(toc + static_cast<int64_t>(week) * kSecondsPerWeek);
  Nav_Pack_Eph_Short(&rec, &packed);
}

int Aid_Take_Time(EngineContext* ctx, Reader r) {
  int week = r.u16();
  r.skip(2);
  const double tow = r.f64();
  const double unc_ms = r.f64();
  Aid_Echo(ctx, "#AGPS TIM %04d %.6f %.3f 0 0", week, tow, unc_ms);
  if (Disabled(ctx, kAidBitTime, "TIME")) return 1;
  // Negative and non-finite values are out of range too.
  if (!(tow >= 0.0 && tow < kWeekSeconds)) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,TOW=%.6f,Range[<kSecondsPerWeek]", kReportNo, kAidTime, tow);
    return 0;
  }
  if (!(unc_ms > 0.0 && std::isfinite(unc_ms))) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,TOW_rms=%.3f(ms),Range[>0]", kReportNo, kAidTime, unc_ms);
    return 0;
  }
  // Weeks below 1024 are resolved against the reference week; larger ones are taken as full weeks.
  if (week < 1024) week = Time_Resolve_Week(week, Reference_Week(ctx));
  const uint32_t tick = Tick(ctx);
  // A receiver time of class 11 is not replaced by the host's. The input is still recorded in the
  // store below, where it goes on to stamp later records.
  if (ctx->rx_time->time_class != 11) {
    // The uncertainty is held to at least 350 ms and handed on in seconds: an input of 20 ms
    // becomes 0.35, one of 1000 ms becomes 1.0.
    Core_Set_Time_Aid(ctx, week, tow, (unc_ms > 350.0 ? unc_ms : 350.0) * 0.001, tick);
  }
  AidStore* aid = ctx->aid;
  aid->time_input = 1;
  // This is the value Input_Stamp reads, so from here on aiding records are dated by it and not by
  // their own reference times.
  aid->in_gps_seconds = static_cast<int32_t>(static_cast<int64_t>(week) * kSecondsPerWeek + static_cast<int64_t>(tow));
  aid->in_tick = tick;
  aid->in_week = static_cast<int16_t>(week);
  aid->in_tow = tow;
  if (Rx_Known(ctx)) {
    for (int sv = 1; sv <= 32; ++sv) {
      // The low seven bits tell whether the slot holds an ephemeris; a slot with just the top bit
      // set is skipped.
      if ((aid->eph_state[sv - 1] & 0x7F) == 0) continue;
      if (ctx->links && ctx->links->complete_eph_week) ctx->links->complete_eph_week(ctx, sv, ctx->rx_time->week);
      Complete_Aided_Week(ctx, sv);
    }
  }
  return 1;
}

int Aid_Take_Pos(EngineContext* ctx, Reader r) {
  // Declarators in one statement are evaluated from left to right, so the three reads follow the
  // record order. As arguments of one call their order would not be fixed.
  const double lat = r.f64(), lon = r.f64(), alt = r.f64();
  const float smaj = r.f32(), smin = r.f32();
  const int bearing = r.u8();
  r.skip(3);
  const float vert = r.f32();
  const int conf = r.u8();
  Aid_Echo(ctx, "#AGPS LOC %.6f %.6f %.1f %.1f %.1f %d %.1f %d", lat, lon, alt, smaj, smin, bearing, vert, conf);
  if (Disabled(ctx, kAidBitLoc, "LOC")) return 1;
  // Comparisons written so that NaN fails them; infinities fail the finite checks.
  if (!(lat >= -90.0 && lat <= 90.0)) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Lat=%.6f,Range[-90-90]", kReportNo, kAidPos, lat);
    return 0;
  }
  if (!(lon >= -180.0 && lon <= 180.0)) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Lon=%.6f,Range[-180-180]", kReportNo, kAidPos, lon);
    return 0;
  }
  if (!std::isfinite(alt)) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Alt=%.1f,Range[finite]", kReportNo, kAidPos, alt);
    return 0;
  }
  if (!(smaj >= 0.0f && std::isfinite(smaj))) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Unc_SMaj=%.1f,Range[>0]", kReportNo, kAidPos, smaj);
    return 0;
  }
  if (!(smin >= 0.0f && std::isfinite(smin))) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Unc_SMin=%.1f,Range[>0]", kReportNo, kAidPos, smin);
    return 0;
  }
  if (bearing > 179) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Maj_Bear=%d,Range[0-179]", kReportNo, kAidPos, bearing);
    return 0;
  }
  if (!(vert >= 0.0f && std::isfinite(vert))) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,fAcc_Vert=%.1f,Range[>0]", kReportNo, kAidPos, vert);
    return 0;
  }
  if (conf > 100) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Conf=%d,Range[0-100]", kReportNo, kAidPos, conf);
    return 0;
  }
  const double lat_r = lat * M_PI / 180.0;
  const double lon_r = lon * M_PI / 180.0;
  const bool have_fix = ctx->links && ctx->links->fix_valid && ctx->links->fix_valid(ctx);
  // With a fix the input goes just to the aid store. Without one it also becomes the non-volatile
  // position and the engine's starting position.
  if (!have_fix) {
    int64_t stamp = Rx_Now(ctx);
    // Guards the subtraction: as the step back is at most 3600 s, the stamp cannot fall below 0.
    // An unknown time gives 0 and is passed on unchanged.
    if (stamp > 3600) {
      // A less certain position is dated further back, by 0.12 s per metre of the major axis
      // within 1 to 3600 s. 1000 m gives 120 s, 5 m is raised to 1 s and 30000 m just reaches the
      // full hour.
      double back = smaj * 0.12;
      if (back < 1.0) back = 1.0;
      if (back > 3600.0) back = 3600.0;
      stamp -= static_cast<int64_t>(back);
    }
    Nv_Set_Pos_LLH(ctx->nv, 1, 2, static_cast<uint32_t>(stamp), lat_r, lon_r, alt);
    if (ctx->links && ctx->links->seed_position) ctx->links->seed_position(ctx, lat_r, lon_r, alt);
  }
  // The store holds radians, while the record and the report lines use degrees.
  ctx->aid->lat = lat_r;
  ctx->aid->lon = lon_r;
  ctx->aid->height = alt;
  ctx->aid->pos_input = 1;
  return 1;
}

int Aid_Take_Clk_Drift(EngineContext* ctx, Reader r) {
  const double drift_ppb = r.f64();
  const uint32_t rms = r.u32();
  const uint32_t age = r.u32();
  EngineSettings* s = ctx->settings;
  if (!std::isfinite(drift_ppb)) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Drift=%.3f,Range[finite]", kReportNo, kAidClk, drift_ppb);
    return 0;
  }
  // The drift is limited to 2e9 either way before the cast, because converting a double that does
  // not fit an int is undefined behaviour.
  Core_Put_Report(ctx, "$PNVQ%03d,AST,CLKD,Drift,%d,RMS,%d,age,%d", kReportNo,
                  static_cast<int>(drift_ppb > 2e9    ? 2e9
                                   : drift_ppb < -2e9 ? -2e9
                                                      : drift_ppb),
                  static_cast<int>(rms), static_cast<int>(age));
  Core_Put_Report(ctx, "$PNVQ%03d,CLK,NClkD,%.9f,NClkDdev,%.9f", kReportNo, s->clock_drift,
                  static_cast<double>(s->clock_drift_sigma));
  // A drift of exactly 0.0 stands for none known, so a value the receiver already has is kept
  // whatever the host sends.
  if (s->clock_drift == 0.0) {
    // The sigma taken over depends on the age of the input, not on its rms, which is just
    // reported. A drift of 500 ppb that is an hour old is applied as 5e-7 with sigma 125e-9,
    // provided that the present sigma is larger than that.
    const double limit = age < 86400 ? 125e-9 : age < kSecondsPerWeek ? 175e-9 : 500e-9;
    if (s->clock_drift_sigma > limit) {
      s->clock_drift = drift_ppb * 1e-9;
      s->clock_drift_sigma = static_cast<float>(limit);
      Core_Put_Report(ctx, "$PNVQ%03d,CLK,Apply_Drift,Dev,%.9f", kReportNo, limit);
    }
  }
  return 1;
}

int Aid_Take_Iono(EngineContext* ctx, Reader r) {
  if (Disabled(ctx, kAidBitKlb, "KLB")) return 1;
  IonoParams p{};
  // The stamp is 0 when no time input came before. The coefficients are kept as the signed 8-bit
  // counts of the record, without scaling.
  p.gps_seconds = static_cast<int32_t>(Input_Stamp(ctx));
  for (int8_t& a : p.alpha) a = r.i8();
  for (int8_t& b : p.beta) b = r.i8();
  ctx->aid->iono = p;
  ctx->aid->iono_input = 1;
  return 1;
}

int Aid_Take_UTC(EngineContext* ctx, Reader r) {
  if (Disabled(ctx, kAidBitUcp, "UCP")) return 1;
  UtcParams u{};
  u.a1 = r.i32();
  u.a0 = r.i32();
  u.tot = r.u8();
  u.wnt = r.u8();
  u.dt_ls = r.i8();
  u.wn_lsf = r.u8();
  u.dn = r.u8();
  u.dt_lsf = r.i8();
  // Tot counts 4096 s steps; 147 is the last inside a week (602112 s).
  if (u.tot >= 148) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Tot=%d,Range[0-602112]", kReportNo, kAidUtc, u.tot * 4096);
    return 0;
  }
  if (u.dn >= 8) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,DN=%d,Range[0-7]", kReportNo, kAidUtc, u.dn);
    return 0;
  }
  u.gps_seconds = static_cast<int32_t>(Input_Stamp(ctx));
  // Stored after the checks have passed, so a refused record leaves the earlier parameters in
  // place.
  ctx->aid->utc = u;
  ctx->aid->utc_input = 1;
  return 1;
}

int Aid_Take_Bad_SVs(EngineContext* ctx, Reader r) {
  const int count = r.u8();
  // Tested before the list is read: for a count above 32 Aid_Record_Size has vouched for the count
  // byte and no more.
  if (count > 32) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,num_bad=%d,Range[0-32]", kReportNo, kAidBadSv, count);
    return 0;
  }
  if (Disabled(ctx, kAidBitBsv, "BSV")) return 1;
  // The flags are gathered here and handed over once the whole list has passed, so one bad number
  // refuses the message without disabling part of it. A repeated satellite does no harm, and a
  // count of 0 hands over a table with none disabled.
  uint8_t disable[32] = {};
  for (int i = 0; i < count; ++i) {
    const int sv = r.u8();
    if (sv < 1 || sv > 32) {
      Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,bad_SVid=%d,Range[1-32]", kReportNo, kAidBadSv, sv);
      return 0;
    }
    disable[sv - 1] = 1;
  }
  Core_Set_SV_Disable(ctx, disable);
  ctx->aid->bad_sv = 1;
  return 1;
}

int Aid_Take_AcqAss(EngineContext* ctx, Reader r) {
  // Outside AGPS mode 2 the record is dropped but reported as accepted. Each record describes one
  // satellite; a set is built up over several calls.
  if (Core_Get_AGPS_Mode(ctx) != 2) return 1;
  if (Disabled(ctx, kAidBitAcq, "ACQ")) return 1;
  const int sv = r.u8();
  r.skip(3);
  const uint32_t tow_raw = r.u32();
  const int dopp0_raw = r.i16();
  const int dopp1_raw = r.i8();
  const int dopp_unc = r.u8();
  const int code_phase = r.u16();
  const int int_code = r.u8();
  const int bit = r.u8();
  const int win = r.u8();
  const int az = r.u8();
  const int el = r.u8();
  // The raw fields count steps of 0.08 s and 2.5 Hz. The Doppler rate has steps of 0.02381 Hz/s
  // and is kept in 1/64 Hz/s, so a raw 21 becomes 32, that is 0.5 Hz/s.
  const double tow = tow_raw * 0.08;
  const double dopp0 = dopp0_raw * 2.5;
  const int dopp1_64 = static_cast<int>(dopp1_raw * 0.02381 * 64);
  // Index 127 means that no uncertainty was given and has to pass. The other accepted values, 0 to
  // 4, are indices into kHalfWidth below, so this check also bounds that access.
  if ((dopp_unc >= 5 && dopp_unc <= 126) || dopp_unc > 127) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Dopp_SR=%d,Range[0-4]", kReportNo, kAidAcq, dopp_unc);
    return 0;
  }
  // Bounds the index into kWindow in the same way, with 127 again standing for not given.
  if ((win >= 16 && win <= 126) || win > 127) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Code_SR=%d,Range[0-15]", kReportNo, kAidAcq, win);
    return 0;
  }
  if (sv < 1 || sv > 32) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,SVID=%d,Range[1-32]", kReportNo, kAidAcq, sv);
    return 0;
  }
  if (tow > 604799.92) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,TOW=%.6f,Range[0-604799.92]", kReportNo, kAidAcq, tow);
    return 0;
  }
  if (dopp0 < -5120.0 || dopp0 > 5117.5) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Dopp0=%.1f,Range[-5120-5117.5]", kReportNo, kAidAcq, dopp0);
    return 0;
  }
  // The cast drops the fraction, so a raw -42 (-64.001) gives -64 and passes, while -43 gives -65
  // and is refused.
  if (dopp1_64 < -64) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Dopp1=%.3f,Range[-1.0-0.5]", kReportNo, kAidAcq, dopp1_raw * 0.02381);
    return 0;
  }
  if (code_phase >= 1023) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Code_P=%d,Range[0-1022]", kReportNo, kAidAcq, code_phase);
    return 0;
  }
  if (int_code >= 20) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Int_Code=%d,Range[0-19]", kReportNo, kAidAcq, int_code);
    return 0;
  }
  if (bit >= 4) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Bit=%d,Range[0-3]", kReportNo, kAidAcq, bit);
    return 0;
  }
  // Angles come in steps of 11.25 degrees: 31 is 348.75 and, for elevation, 7 is 78.75. 127 means
  // not given.
  if (az > 31 && az != 127) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Azi=%.2f,Range[0-348.75]", kReportNo, kAidAcq, az * 11.25);
    return 0;
  }
  if (el >= 8 && el != 127) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Elv=%.2f,Range[0-78.75]", kReportNo, kAidAcq, el * 11.25);
    return 0;
  }
  static constexpr uint16_t kHalfWidth[5] = {200, 100, 50, 25, 13};
  static constexpr uint16_t kWindow[16] = {512, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192};
  int d1 = dopp1_64;
  uint16_t half = dopp_unc == 127 ? 200 : kHalfWidth[dopp_unc];
  // If either the uncertainty or the rate is missing, both are replaced: no rate and the widest
  // search of 200.
  if (dopp_unc == 127 || dopp1_raw == 127) {
    d1 = 0;
    half = 200;
  }
  // Index 127 (no window given) searches the whole code.
  const uint16_t window = win == 127 ? 512 : kWindow[win];
  // Azimuth and elevation count just as a pair; if one is missing, both are stored as 0.
  const bool angles = az != 127 && el != 127;

  AcqAssistSet& set = ctx->aid->acq;
  // A set holds the satellites of one time, so a different tow starts a new one. Comparing doubles
  // exactly works here because equal raw counts give equal products.
  if (set.tow != tow || set.count == 0) {
    set = AcqAssistSet{};
    set.tow = tow;
    set.angles = angles ? 1 : 0;
    if (set.rx_time == 0 && Rx_Known(ctx)) set.rx_time = static_cast<uint32_t>(Rx_Now(ctx));
    // With a time of class 1 or lower the receiver takes over the time of week and moves to class
    // 2; its week and valid flag are not touched.
    if (ctx->rx_time->time_class <= 1) {
      ctx->rx_time->time_class = 2;
      ctx->rx_time->tow = tow;
    }
  }
  // The first record for a satellite is kept. A repeat is reported but still returns 1, as does a
  // record for a set that is full.
  for (int i = 0; i < set.count; ++i) {
    if (set.sv[i] == sv) {
      Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,SVID=%d,Duplicated", kReportNo, kAidAcq, sv);
      return 1;
    }
  }
  if (set.count >= 11) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,NumSV>%d", kReportNo, kAidAcq, 11);
    return 1;
  }
  const int i = set.count++;
  set.sv[i] = static_cast<uint8_t>(sv);
  set.dopp0[i] = static_cast<int16_t>(dopp0);
  // Going through int8_t keeps the sign as a bit pattern: -64 is stored as 192 and must be read
  // back as a signed byte.
  set.dopp1[i] = static_cast<uint8_t>(static_cast<int8_t>(d1));
  set.dopp_half_width[i] = half;
  set.code_phase[i] = static_cast<uint16_t>(code_phase);
  set.int_code_phase[i] = static_cast<uint8_t>(int_code);
  set.bit_number[i] = static_cast<uint8_t>(bit);
  set.code_window[i] = window;
  set.azimuth[i] = angles ? static_cast<uint8_t>(az) : 0;
  set.elevation[i] = angles ? static_cast<uint8_t>(el) : 0;
  return 1;
}

int Aid_Take_Dgps(EngineContext* ctx, Reader r) {
  if (Disabled(ctx, kAidBitDgps, "DGPS")) return 1;
  const uint32_t tow = r.u32();
  const int status = r.u8();
  const int count = r.u8();
  if (tow >= kSecondsPerWeek) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,GPSTOW=%u,Range[0-604799]", kReportNo, kAidDgps, tow);
    return 0;
  }
  if (status >= 8) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,Status=%d,Range[0-7]", kReportNo, kAidDgps, status);
    return 0;
  }
  if (count >= 12) {
    Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,N_SAT=%d,Range[0-11]", kReportNo, kAidDgps, count);
    return 0;
  }
  // Entries are collected here and passed on after the loop, so one bad entry refuses the message
  // before any correction has gone out.
  AidDgpsEntry entries[11] = {};
  for (int i = 0; i < count; ++i) {
    AidDgpsEntry& e = entries[i];
    // Each entry takes 8 bytes, the two skipped ones included, which is the stride Aid_Record_Size
    // counts with.
    const int sv = r.u8();
    const int iod = r.u8();
    const int udre = r.u8();
    r.skip(1);
    const int prc = r.i16();
    const int rrc = r.i8();
    r.skip(1);
    if (sv < 1 || sv > 32) {
      Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,index,%d,SatID=%d,Range[1-32]", kReportNo, kAidDgps, i, sv);
      return 0;
    }
    if (udre > 3) {
      Core_Put_Report(ctx, "$PNVQ%03d,Err,%03d,index,%d,UDRE=%d,Range[0-3]", kReportNo, kAidDgps, i, udre);
      return 0;
    }
    static constexpr float kUdre[4] = {1, 4, 8, 32};
    static constexpr float kScale[6] = {1.0f, 0.75f, 0.5f, 0.3f, 0.2f, 0.1f};
    e.sv = static_cast<uint8_t>(sv);
    e.flag = status >= 6 ? 1 : 0;
    e.iod = static_cast<uint8_t>(iod);
    // Status 0 to 5 scales the bound, so udre 2 with status 3 gives 8 * 0.3 = 2.4. Status 6 and 7
    // take 32.0 without looking at kScale, which has just six entries.
    e.udre_bound = status >= 6 ? 32.0f : kUdre[udre] * kScale[status];
    // A raw prc of 100 becomes 32.0, and a raw rrc of -10 becomes -0.32.
    e.prc = static_cast<float>(prc * 0.32);
    e.rrc = static_cast<float>(rrc * 0.032);
    // Time is kept as seconds within the hour: a tow of 7250 gives 50.
    e.time = static_cast<float>(tow % 3600u);
  }
  if (ctx->links && ctx->links->dgps_put) {
    for (int i = 0; i < count; ++i) ctx->links->dgps_put(ctx, &entries[i]);
  }
  return 1;
}

void Notify(EngineContext* ctx, int code, const void* data, uint32_t size) {
  // With no callback bound the notice is dropped without an error, and the handlers carry on.
  if (ctx->links && ctx->links->notify_event) ctx->links->notify_event(ctx, code, data, size);
}

// 485: the fix summary as notice 731 with its report line; else the need bits as 733.
void Aid_Report_Pos_Summary(EngineContext* ctx) {
  AstFixSummary rec;
  if (!Ast_Make_Fix_Summary(ctx, &rec)) {
    Ast_Notify_Need(ctx, kAstNoticeNone);
    return;
  }
  uint8_t bytes[60];
  Ast_Encode_Fix_Summary(&rec, bytes);
  Notify(ctx, kAstNoticePos, bytes, sizeof bytes);
  // Cleared first, so without a fix_view callback the line shows zeros instead of random values.
  CoreFixView v{};
  if (ctx->links && ctx->links->fix_view) ctx->links->fix_view(ctx, &v);
  // Printed as a whole number; a value that is negative, NaN or 2e9 and above comes out as 0,
  // which keeps the cast within the range of int.
  const float hacc = v.summary_acc[0];
  Core_Put_Report(ctx, "$PNVQ%03d,Tick,%d,TTFF,%d,FixTime,%d,HACC,%d,HDOP,%.1f,GDOP,%.1f", kReportNo,
                  static_cast<int>(Tick(ctx)), static_cast<int>(Core_Get_TTFF(ctx, nullptr)), static_cast<int>(v.tick),
                  hacc > 0.0f && hacc < 2e9f ? static_cast<int>(hacc) : 0, static_cast<double>(v.hdop),
                  static_cast<double>(v.gdop));
}

// 486: notice 732 when a measurement summary can be built; else the need bits as 733.
void Aid_Report_Time_Summary(EngineContext* ctx) {
  // The summary's result is not sent. Whether it could be built decides between the two notices,
  // and notice 732 goes out without data.
  uint8_t unused = 0;
  if (Ast_Make_SV_Summary(ctx, &unused)) {
    Notify(ctx, kAstNoticeTime, nullptr, 0);
  } else {
    Ast_Notify_Need(ctx, kAstNoticeNone);
  }
}

int Aid_Set_Enable_Mask(EngineContext* ctx, Reader r) {
  // Nine 32-bit values, one for each bit from 0 up; any value other than 0 switches its bit on.
  // The mask is replaced as a whole, so flags 1, 0, 1 followed by zeros give 0x005 and disable the
  // kinds of the other bits.
  uint16_t mask = 0;
  for (int i = 0; i < 9; ++i) {
    if (r.u32() != 0) mask |= static_cast<uint16_t>(1u << i);
  }
  ctx->ast->enabled = mask;
  return 1;
}

}  // namespace

// Ends a report line in place with its checksum and returns the length without the terminator, or
// 0 for empty text. The XOR leaves out the first character and stops at a '*' already there, which
// is then overwritten. "$A" becomes "$A*41" plus CR LF, length 7.
int Dbg_Close_Report(char* text, size_t cap) {
  if (text == nullptr || cap == 0 || text[0] == '\0') return 0;
  size_t n = 0;
  uint8_t x = 0;
  while (n < 250 && n + 1 < cap && text[n] != '\0' && text[n] != '*') {
    if (n > 0) x ^= static_cast<uint8_t>(text[n]);
    ++n;
  }
  if (n + 6 > cap) n = cap - 6;  // room for "*hh\r\n" and the terminator
  std::snprintf(text + n, cap - n, "*%02X\r\n", x);
  return static_cast<int>(n + 5);
}

// Like the report version, but the text gets a space first, which counts in the XOR, and then '&'
// in place of '*'. "#A" gives 0x41 ^ 0x20 = 0x61, so the result is "#A &61" plus CR LF, length 8.
int Dbg_Close_Echo(char* text, size_t cap) {
  if (text == nullptr || cap < 8) return 0;
  size_t n = std::strlen(text);
  if (n > 249) n = 249;
  // Seven bytes are kept for the space, the five characters of the ending and the terminator. The
  // cut comes before the XOR, so the checksum covers the text that is really there.
  if (n + 7 > cap) n = cap - 7;
  text[n++] = ' ';
  uint8_t x = 0;
  for (size_t i = 1; i < n; ++i) x ^= static_cast<uint8_t>(text[i]);
  std::snprintf(text + n, cap - n, "&%02X\r\n", x);
  return static_cast<int>(n + 5);
}

// Returns the bytes the handler of this kind will read, or -1 for an unknown kind or a record that
// is too short. Longer records pass. Any change to what a handler reads must be matched here,
// since Reader has no bounds of its own.
int Aid_Record_Size(uint16_t kind, const uint8_t* rec, size_t avail) {
  int need;
  switch (kind) {
    case kAidMode:
      need = 2;
      break;
    case kAidEnable:
      need = 36;
      break;
    case kAidPosSummary:
    case kAidTimeSummary:
    case kAidSummary487:
    case kAidSummary488:
      need = 0;
      break;
    case kAidEph:
      need = 100;
      break;
    case kAidAlm:
      need = 36;
      break;
    case kAidTime:
      need = 20;
      break;
    case kAidPos:
      need = 41;
      break;
    case kAidClk:
      need = 16;
      break;
    case kAidIono:
      need = 8;
      break;
    case kAidUtc:
      need = 14;
      break;
    case kAidAcq:
      need = 19;
      break;
    case kAidBadSv:
      if (avail < 1) return -1;
      need = 1 + (rec[0] <= 32 ? rec[0] : 0);  // an over-long count is refused before the list is read
      break;
    case kAidDgps:
      // The count in byte 5 can be read just when the six header bytes are there.
      if (avail < 6) return -1;
      // Three entries need 6 + 24 = 30 bytes. For a count of 12 or more the header is enough,
      // because the handler refuses the message before reading entries.
      need = 6 + 8 * (rec[5] < 12 ? rec[5] : 0);
      break;
    default:
      return -1;
  }
  return static_cast<size_t>(need) <= avail ? need : -1;
}

// Returns -1 for a message that is malformed, too short or of unknown kind, 0 for a request
// answered by a notice, 2 for a refusal and 3 for acceptance. The kind is in the first two bytes;
// the next two are passed over.
int Host_Handle_Aiding(EngineContext* ctx, const uint8_t* payload, size_t length) {
  if (payload == nullptr || length < 4) return -1;
  const uint16_t kind = Le_Get_U16(payload);
  const uint8_t* rec = payload + 4;
  if (Aid_Record_Size(kind, rec, length - 4) < 0) return -1;
  const Reader r{rec};
  int result = 1;
  switch (kind) {
    case kAidMode:
      // The first byte chooses the action: 0 asks and is answered by a notice, 1 sets the mode
      // from the second byte, and other values are refused.
      if (rec[0] == 0) {
        Notify(ctx, kAidMode, nullptr, 0);
        return 0;
      }
      result = rec[0] == 1 ? Core_Set_AGPS_Mode(ctx, rec[1]) : 0;
      break;
    case kAidEnable:
      result = Aid_Set_Enable_Mask(ctx, r);
      break;
    case kAidEph:
      result = Aid_Take_Eph(ctx, r);
      break;
    case kAidAlm:
      result = Aid_Take_Alm(ctx, r);
      break;
    case kAidTime:
      result = Aid_Take_Time(ctx, r);
      break;
    case kAidPos:
      result = Aid_Take_Pos(ctx, r);
      break;
    case kAidClk:
      result = Aid_Take_Clk_Drift(ctx, r);
      break;
    case kAidIono:
      result = Aid_Take_Iono(ctx, r);
      break;
    case kAidUtc:
      result = Aid_Take_UTC(ctx, r);
      break;
    case kAidBadSv:
      result = Aid_Take_Bad_SVs(ctx, r);
      break;
    case kAidAcq:
      result = Aid_Take_AcqAss(ctx, r);
      break;
    case kAidDgps:
      result = Aid_Take_Dgps(ctx, r);
      break;
    case kAidPosSummary:
      Aid_Report_Pos_Summary(ctx);
      return 0;
    case kAidTimeSummary:
      Aid_Report_Time_Summary(ctx);
      return 0;
    case kAidSummary487: {
      const uint16_t bits = ctx->ast->need_bits;
      Notify(ctx, kAstNoticeNeed, &bits, sizeof bits);
      return 0;
    }
    case kAidSummary488: {
      AstFixSummary rec;
      // With no usable stored fix the request is refused with 2, and no notice is sent.
      if (!Ast_Check_Stored_Fix(ctx, &rec)) return 2;
      uint8_t bytes[60];
      Ast_Encode_Fix_Summary(&rec, bytes);
      Notify(ctx, kAstNoticePos, bytes, sizeof bytes);
      return 0;
    }
    default:
      result = 1;
      break;
  }
  return result ? 3 : 2;
}

// Maps the handler's result for the event layer: 0 becomes -1, since a notice has already
// answered, 3 stays 3, and the rest, malformed messages included, becomes 2.
int Host_Aiding_Event_Result(int result) {
  if (result == 0) return -1;
  return result == 3 ? 3 : 2;
}

namespace {

bool To_Count(double v, double lo, double hi, int64_t* out) {
  // The range is tested on the double, before the cast, because casting a value that does not fit
  // is undefined. Fractions are then cut off: 5.9 gives 5, while -0.5 with a lower limit of 0 is
  // refused.
  if (!std::isfinite(v) || v < lo || v > hi) return false;
  *out = static_cast<int64_t>(v);
  return true;
}

// Spreads a 32-bit value over two 24-bit words: the top byte goes to the low end of the first, the
// rest fills the second. 0x12345678 becomes 0x12 and 0x345678. The upper 16 bits of the first word
// are kept for the field that shares it.
void Put_Split(RawEphWords& e, int sf, int word_hi, uint32_t value) {
  uint32_t& hi = e.words[Eph_Word_Index(sf, word_hi)];
  hi = (hi & 0xFFFF00u) | (value >> 24);
  e.words[Eph_Word_Index(sf, word_hi + 1)] = value & 0xFFFFFFu;
}

}  // namespace

int Aid_Take_Ext_Eph(EngineContext* ctx, const AidExtEph* x) {
  int64_t sv, week, ura, iode, toe, af1, af0, m0, e, sqa, om0, i0, om, fit, time;
  if (!To_Count(x->sv, 0, 255, &sv) || sv < 1 || sv > 32) return 0;
  // Counts outside their fields' widths are refused like non-finite ones.
  if (!To_Count(x->week, 0, 1023, &week) || !To_Count(x->ura, 0, 15, &ura) || !To_Count(x->iode, 0, 255, &iode) ||
      !To_Count(x->toe16, 0, 65535, &toe) || !To_Count(x->af1, -32768, 65535, &af1) ||
      !To_Count(x->af0, -2097152, 16777215, &af0) || !To_Count(x->m0, -2147483648.0, 4294967295.0, &m0) ||
      !To_Count(x->e, 0, 4294967295.0, &e) || !To_Count(x->sqrt_a, 0, 4294967295.0, &sqa) ||
      !To_Count(x->omega0, -2147483648.0, 4294967295.0, &om0) || !To_Count(x->i0, -2147483648.0, 4294967295.0, &i0) ||
      !To_Count(x->omega, -2147483648.0, 4294967295.0, &om) || !To_Count(x->fit_class, 0, 255, &fit) ||
      !To_Count(x->time, -2147483648.0, 2147483647.0, &time)) {
    // Reached before anything is written, so a refused ephemeris leaves both the store and the
    // receiver time untouched.
    return 0;
  }
  RawEphRecord rec{};
  RawEphWords& w = rec.eph;
  w.words[Eph_Word_Index(1, 3)] = (static_cast<uint32_t>(week) << 14) | (static_cast<uint32_t>(ura) << 8);
  // The same issue number goes into the clock word and both orbit subframes, since the three have
  // to agree for the set to count as one ephemeris.
  const uint32_t iod = static_cast<uint32_t>(iode) << 16;
  const uint32_t toe_count = static_cast<uint32_t>(toe);
  w.words[Eph_Word_Index(1, 8)] = iod | toe_count;
  w.words[Eph_Word_Index(2, 3)] = iod;
  w.words[Eph_Word_Index(3, 10)] = iod;
  w.words[Eph_Word_Index(2, 10)] = toe_count << 8;
  // Signed fields may arrive as negative numbers or as their unsigned bit pattern; the mask makes
  // them equal, so -1 and 65535 both give 0xFFFF.
  w.words[Eph_Word_Index(1, 9)] = static_cast<uint32_t>(af1) & 0xFFFFu;
  // The 22 bits of af0 sit above the two lowest bits of the word.
  w.words[Eph_Word_Index(1, 10)] = (static_cast<uint32_t>(af0) & 0x3FFFFFu) << 2;
  Put_Split(w, 2, 4, static_cast<uint32_t>(m0));
  Put_Split(w, 2, 6, static_cast<uint32_t>(e));
  Put_Split(w, 2, 8, static_cast<uint32_t>(sqa));
  Put_Split(w, 3, 3, static_cast<uint32_t>(om0));
  Put_Split(w, 3, 5, static_cast<uint32_t>(i0));
  Put_Split(w, 3, 7, static_cast<uint32_t>(om));

  const int64_t toe_s = toe * 16;
  int64_t stamp = Input_Stamp(ctx);
  if (stamp == 0) {
    const int64_t full_week = Full_Week(ctx, static_cast<uint32_t>(week));
    stamp = toe_s + full_week * kSecondsPerWeek;
    RxTime* rx = ctx->rx_time;
    // With neither a time input nor a valid receiver time, the ephemeris itself supplies the week,
    // and below class 1 also the time of week. This makes the time valid but does not raise its
    // class.
    if (!rx->valid) {
      const double rx_tow = rx->tow;
      int full = static_cast<int>(full_week);
      if (rx->time_class < 1) {
        rx->tow = static_cast<double>(toe_s);
      } else if (rx_tow > 597600 && toe_s < 7200) {
        // The receiver is in the last two hours of a week and toe in the first two of the next:
        // with tow 600000, toe 3600 and toe week 2300 the receiver's week is 2299.
        full = static_cast<int>(full_week - 1);
      } else if (toe_s > 597600 && rx_tow < 7200) {
        // The opposite case: toe lies at the end of a week that the receiver has already left, so
        // its week is one higher.
        full = static_cast<int>(full_week + 1);
      }
      rx->week = static_cast<int16_t>(full);
      rx->valid = 1;
    }
  }
  // A usable time given with the ephemeris overrides both the time input and the toe as its stamp.
  if (time > kGpsSecondsNoTime && time < kGpsSecondsMaxValid) stamp = time;
  rec.gps_seconds = static_cast<int32_t>(stamp);
  Nav_Pack_Eph_Short(&rec, &ctx->aid->eph[sv - 1]);
  // This input carries no group delay, so the word is cleared; otherwise the one from an earlier
  // broadcast set would stay beside the new orbit.
  ctx->aid->eph_tgd_word[sv - 1] = 0;
  ctx->aid->eph_state[sv - 1] = 2;
  if (ctx->links && ctx->links->mark_ext_eph)
    ctx->links->mark_ext_eph(ctx, static_cast<int>(sv), static_cast<int>(fit));
  return 1;
}
