/*
 * Works out which assistance the engine still lacks and tells the host about it. Ast_Get_Need_Bits
 * derives a bit mask from the engine links, settings and receiver time; the notices and the need
 * level are built on it. AstState keeps the mask last reported, which lets Ast_Refresh stay silent
 * until something changes. Ast_Init has to run before the rest, since they read the mode and mask
 * from that state.
 */
#include "engine/store/ast_state.h"

#include "engine/store/aid_store.h"
#include "engine/store/core_getters.h"
#include "engine/base/core_links.h"
#include "engine/base/engine_context.h"

namespace {

// Counts SVs 1 to 32 whose state is exactly 1 when state_one is set, or non-zero otherwise. A null
// getter counts as no SVs, which makes the caller ask for that data.
int Count_SVs(const EngineContext* ctx, int (*state)(const EngineContext*, int), bool state_one) {
  if (state == nullptr) return 0;
  int n = 0;
  for (int sv = 1; sv <= 32; ++sv) {
    const int s = state(ctx, sv);
    n += (state_one ? s == 1 : s != 0) ? 1 : 0;
  }
  return n;
}

void Notify(EngineContext* ctx, int code, const void* data, uint32_t size) {
  if (ctx->links && ctx->links->notify_event) ctx->links->notify_event(ctx, code, data, size);
}

}  // namespace

void Ast_Init(AstState* ast) {
  *ast = AstState{};
  ast->enabled = 0xFFFF;
  ast->time_check = 1;
  ast->pos_check = 1;
  ast->eph_check_mask = 0xFFFFFFFFu;
  ast->flag_a = 1;
  ast->flag_b = 1;
  ast->word = -1;
}

// An absent link is treated like absent data, so its bit is set. The almanac is not requested in
// mode 2, and the acquisition bit arises in that mode alone.
uint16_t Ast_Get_Need_Bits(const EngineContext* ctx) {
  const CoreLinks* l = ctx->links;
  const int mode = ctx->ast->mode;
  uint16_t bits = 0;
  if (mode != 2 && Count_SVs(ctx, l ? l->alm_state : nullptr, false) < 24) bits |= kAidBitAlm;
  UtcParams utc{};
  if (!(l && l->get_utc && l->get_utc(ctx, &utc))) bits |= kAidBitUcp;
  if (!(l && l->iono_valid && l->iono_valid(ctx))) bits |= kAidBitKlb;
  if (Count_SVs(ctx, l ? l->eph_state : nullptr, true) < 6) bits |= kAidBitEph;
  if (ctx->settings->dgps_mode == 1 && !(l && l->dgps_sv_count && l->dgps_sv_count(ctx) >= 6)) {
    bits |= kAidBitDgps;
  }
  CoreFixView v{};
  if (!(l && l->fix_view && l->fix_view(ctx, &v) && v.pos_valid)) bits |= kAidBitLoc;
  if (!ctx->rx_time->valid || ctx->rx_time->time_class <= 5) bits |= kAidBitTime;
  if (mode == 2 && !(l && l->acq_assist_present && l->acq_assist_present(ctx))) bits |= kAidBitAcq;
  if (!ctx->aid->bad_sv) bits |= kAidBitBsv;
  return bits;
}

// A grade of 4 or more, or mode 0, ends the need at once. In mode 1 a missing ephemeris gives 5,
// or 6 when position or time is missing too; with enough ephemerides, fewer than four SVs in the
// view still give 2.
int Ast_Get_Need_Level(const EngineContext* ctx) {
  const CoreLinks* l = ctx->links;
  CoreFixView v{};
  const bool have_fix = l && l->fix_view && l->fix_view(ctx, &v);
  const int mode = ctx->ast->mode;
  if ((have_fix && v.pos_grade >= 4) || mode == 0) return 0;
  if (mode == 2) return 2;
  const uint16_t bits = Ast_Get_Need_Bits(ctx);
  if (bits & kAidBitEph) return (bits & (kAidBitLoc | kAidBitTime)) ? 6 : 5;
  return v.sv_count < 4 ? 2 : 0;
}

void Ast_Notify_Need(EngineContext* ctx, int code) {
  const uint16_t bits = Ast_Get_Need_Bits(ctx);
  // Kept before sending, so the next Ast_Refresh compares with the mask the host was given.
  ctx->ast->need_bits = bits;
  Notify(ctx, code, &bits, sizeof bits);
}

void Ast_Refresh(EngineContext* ctx) {
  AstState* ast = ctx->ast;
  if (ast->mode != 1 && ast->mode != 2) return;
  const uint16_t bits = Ast_Get_Need_Bits(ctx);
  if (bits != ast->need_bits) Notify(ctx, kAstNoticeNeed, &bits, sizeof bits);
  ast->need_bits = bits;
}

int Core_Set_AGPS_Mode(EngineContext* ctx, int mode) {
  if (mode < 0 || mode > 2) return 0;
  AstState* ast = ctx->ast;
  const bool changed = ast->mode != mode;
  // The mode must be stored before the notice, because the need bits depend on it.
  ast->mode = static_cast<uint8_t>(mode);
  if (changed && mode >= 1) {
    Ast_Notify_Need(ctx, kAstNoticeNeed);
    RxTime* rx = ctx->rx_time;
    // Drops a weak receiver time once, before any first fix, and clears first_aiding so that a
    // later mode change does not repeat it. A class below 3 already counts as needing time, so the
    // time bit sent just above holds after the reset.
    if (ast->first_aiding && Core_Get_TTFF(ctx, nullptr) == 0 && rx->time_class < 3) {
      rx->valid = 0;
      rx->time_class = 0;
      ast->first_aiding = 0;
      ast->aided_time_tick = 0;
    }
  }
  return 1;
}

int Core_Get_AGPS_Mode(const EngineContext* ctx) { return ctx->ast->mode; }
