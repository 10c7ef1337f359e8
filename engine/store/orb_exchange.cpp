/*
 * Hands ephemerides held by the engine to the orbit-prediction module and takes predicted ones
 * back into the assistance store. Orb_Exchange runs both halves: Orb_Hand_Over passes on at most
 * one SV per call and keeps its place in ctx->orb, then Orb_Fetch_Ext_Eph looks for SVs that need
 * a prediction. Predictions are turned into text and go through Orb_Decode_Ext_Eph, so they meet
 * its checksum and range tests. The prediction work itself runs in Orb_Run_Pass, after
 * Orb_Signal_Event.
 */
#include "engine/store/orb_exchange.h"

#include <cmath>
#include <cstdio>

#include "engine/store/aid_messages.h"
#include "engine/base/core_links.h"
#include "engine/navmsg/eph_words.h"
#include "engine/base/le_bytes.h"
#include "engine/store/nv_records.h"
#include "engine/store/orb_module.h"
#include "engine/store/orb_thread.h"
#include "engine/base/engine_constants.h"

namespace {

// Where each of the first 40 received bytes belongs in the decoded record. It must stay a
// permutation of 0 to 39: a repeated value would overwrite one field byte and leave another at
// zero.
constexpr uint8_t kPlace[40] = {6,  19, 14, 15, 3,  32, 17, 13, 33, 31, 21, 8, 0,  12, 25, 10, 2,  34, 18, 24,
                                28, 30, 4,  7,  16, 20, 11, 29, 27, 9,  5,  1, 23, 22, 26, 39, 36, 38, 35, 37};

int Hex_Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int Hex_Byte(const char* p) {
  const int hi = Hex_Digit(p[0]);
  const int lo = Hex_Digit(p[1]);
  return (hi < 0 || lo < 0) ? -1 : hi * 16 + lo;
}

// Changes the running masks and the stored ones together; without the link just the image is
// written.
void Store_Masks(EngineContext* ctx, const uint32_t m[3]) {
  if (ctx->links && ctx->links->set_sv_masks) ctx->links->set_sv_masks(ctx, m);
  Nv_Set_SV_Masks(ctx->nv, m);
}

void Get_Masks(const EngineContext* ctx, uint32_t m[3]) {
  m[0] = m[1] = m[2] = 0;
  if (ctx->links && ctx->links->get_sv_masks) ctx->links->get_sv_masks(ctx, m);
}

int Eph_State(const EngineContext* ctx, int sv) {
  return (ctx->links && ctx->links->eph_state) ? ctx->links->eph_state(ctx, sv) : 0;
}

}  // namespace

int Orb_Start(const OrbModule* m, const char* orb_path) {
  m->set_path(orb_path);
  return m->init();
}

int Orb_Run_Pass(const OrbModule* m, int week, int sow) {
  int r;
  // A step result of 0 means more work is left, so the calling thread stays here until the module
  // returns something else.
  while ((r = m->run_step(week, sow)) == 0) {}
  return r;
}

int Orb_Get_Raw_Eph(EngineContext* ctx, int sv, RawEphWords* out) {
  RawEphRecord rec{};
  if (sv < 1 || sv > 32 || !ctx->links || !ctx->links->get_eph_words || !ctx->links->get_eph_words(ctx, sv, &rec)) {
    return 0;
  }
  for (int i = 0; i < 24; ++i) out->words[i] = rec.eph.words[i] & 0xFFFFFFu;
  const uint32_t bit = 1u << (sv - 1);
  // For an SV outside the current batch the read itself counts as the hand-over and clears its
  // bit. For one in the batch Orb_Hand_Over clears the bit.
  if ((ctx->orb->pending_mask & bit) == 0) {
    uint32_t m[3];
    Get_Masks(ctx, m);
    m[0] &= ~bit;
    Store_Masks(ctx, m);
  }
  return 1;
}

void Orb_Hand_Over(EngineContext* ctx) {
  OrbExchange* x = ctx->orb;
  const OrbModule* mod = ctx->orb_module;
  uint32_t m[3];
  // The first call only freezes the batch; later calls serve it from the lowest SV up. With SVs 3
  // and 7 waiting the mask is 0x44: call 1 stores it, call 2 hands over SV 3, call 3 hands over SV
  // 7 and ends the batch.
  if (!x->pending) {
    Get_Masks(ctx, m);
    for (int sv = 1; sv <= 32; ++sv) {
      const bool blocked = ctx->links && ctx->links->sv_block && ctx->links->sv_block(ctx, sv) == 1;
      if (blocked || Eph_State(ctx, sv) == 0) m[0] &= ~(1u << (sv - 1));
    }
    Store_Masks(ctx, m);
    if (m[0] == 0) return;
    x->pending_mask = m[0];
    x->current_sv = 0;
    x->pending = 1;
    return;
  }
  RawEphWords words{};
  x->current_sv = 0;
  for (int sv = 1; sv <= 32 && x->current_sv == 0; ++sv) {
    const uint32_t bit = 1u << (sv - 1);
    if ((x->pending_mask & bit) == 0) continue;
    if (Orb_Get_Raw_Eph(ctx, sv, &words)) {
      x->current_sv = static_cast<uint8_t>(sv);
    } else {
      // An SV whose words cannot be read leaves the batch and the masks; otherwise later calls
      // would keep trying it.
      x->pending_mask &= ~bit;
      Get_Masks(ctx, m);
      m[0] &= ~bit;
      Store_Masks(ctx, m);
    }
  }
  if (x->current_sv == 0) {
    x->pending = 0;
    return;
  }
  if (mod) mod->put_eph(x->current_sv, &words);
  const uint32_t bit = 1u << (x->current_sv - 1);
  x->pending_mask &= ~bit;
  Get_Masks(ctx, m);
  m[0] &= ~bit;
  Store_Masks(ctx, m);
  if (x->pending_mask == 0) x->pending = 0;
  if (mod && mod->get_due_count(0, 0) > 0) {
    x->event_set = 1;
    Orb_Signal_Event();
  }
}

void Orb_Fetch_Ext_Eph(EngineContext* ctx) {
  const OrbModule* mod = ctx->orb_module;
  const CoreLinks* l = ctx->links;
  if (mod == nullptr || l == nullptr) return;
  int week = 0;
  uint32_t sow = 0;
  const bool known = l->current_week_tow && l->current_week_tow(ctx, &week, &sow) == 0;
  uint32_t m[3];
  Get_Masks(ctx, m);
  uint8_t needed[32] = {};
  int count = 0;
  for (int sv = 1; sv <= 32; ++sv) {
    const int el = l->elevation ? l->elevation(ctx, sv) : -99;
    // Skips SVs from -90 to -1 degrees, below the horizon. The -99 used without an elevation link
    // passes, so an unknown elevation does not exclude an SV.
    if (!(el >= 0 || el <= -91)) continue;
    const int state = Eph_State(ctx, sv);
    bool need = state == 0;
    if (state == 2) {
      RawEphRecord rec{};
      if (!known) {
        need = true;
      } else if (l->get_stored_eph && l->get_stored_eph(ctx, sv, &rec)) {
        const uint32_t* w = rec.eph.words;
        // Six harmonic correction terms at zero mark the stored ephemeris as predicted; one with
        // real corrections is not replaced, whatever its age.
        const bool predicted = (w[Eph_Word_Index(2, 3)] & 0xFFFF) == 0 && (w[Eph_Word_Index(2, 6)] >> 8) == 0 &&
                               (w[Eph_Word_Index(2, 8)] >> 8) == 0 && (w[Eph_Word_Index(3, 3)] >> 8) == 0 &&
                               (w[Eph_Word_Index(3, 5)] >> 8) == 0 && (w[Eph_Word_Index(3, 7)] >> 8) == 0;
        // The word carries the week modulo 1024: for week 2300 it holds 252, and the loop steps
        // through 1276 to 2300.
        int64_t full = ((w[Eph_Word_Index(1, 3)] >> 14) & 0x3FF);
        while (full + 512 < week) full += 1024;
        const int64_t toe = ((w[Eph_Word_Index(2, 10)] >> 8) & 0xFFFF) * 16;
        const int64_t diff = (full * kSecondsPerWeek + toe) - (static_cast<int64_t>(week) * kSecondsPerWeek + sow);
        need = predicted && (diff > 800 || diff < -800);
      }
    }
    if (m[1] & (1u << (sv - 1))) need = false;
    needed[sv - 1] = need ? 1 : 0;
    count += need ? 1 : 0;
  }
  if (count == 0 || !known) return;
  uint8_t avail[32] = {};
  mod->get_avail(week, static_cast<int>(sow), avail);
  for (int sv = 1; sv <= 32; ++sv) {
    if (!needed[sv - 1] || !avail[sv - 1]) continue;
    uint8_t record[48];
    mod->get_ext_eph(sv, week, static_cast<int>(sow), record);
    char text[97];
    for (int i = 0; i < 48; ++i) std::snprintf(text + 2 * i, 3, "%02X", record[i]);
    Orb_Decode_Ext_Eph(ctx, text, 96);
  }
}

void Orb_Exchange(EngineContext* ctx) {
  Orb_Hand_Over(ctx);
  Orb_Fetch_Ext_Eph(ctx);
}

int Orb_Decode_Ext_Eph(EngineContext* ctx, const char* text, size_t length) {
  if (text == nullptr || length < 96) return 0;
  uint8_t d[42] = {};
  uint8_t x = 0;
  for (int i = 0; i < 42; ++i) {
    const int b = Hex_Byte(text + 2 * i);
    if (b < 0) return 0;
    if (i < 40)
      d[kPlace[i]] = static_cast<uint8_t>(b);
    else
      d[i] = static_cast<uint8_t>(b);
    // The XOR covers the first 42 bytes as received, so the reordering does not affect it. It is
    // compared with byte 47; bytes 42 to 46 are not looked at.
    x ^= static_cast<uint8_t>(b);
  }
  const int check = Hex_Byte(text + 94);
  if (check < 0 || check != x) return 0;
  const int sv = d[0];
  const uint32_t week = Le_Get_U16(d + 1);
  const uint32_t toe = Le_Get_U16(d + 4);
  const uint32_t e = Le_Get_U32(d + 15);
  const uint32_t sqa = Le_Get_U32(d + 19);
  const int32_t i0 = Le_Get_I32(d + 27);
  const int32_t time = Le_Get_I32(d + 36);
  // Scaled just for the range tests; the record takes the raw integers. Inclination comes in
  // semicircles, hence the factor pi, and its limits are about 38.6 and 71.6 degrees. The largest
  // toe, 37799 x 16 s = 604784 s, is the last step within a week.
  const double e_v = std::ldexp(static_cast<double>(e), -33);
  const double a_v = std::ldexp(static_cast<double>(sqa), -19);
  const double i_v = std::ldexp(static_cast<double>(i0), -31) * M_PI;
  if (sv < 1 || sv > 32 || week > 1023 || d[3] != 0 || toe > 37799 || e_v > 0.05 || a_v < 4700.0 || a_v > 6000.0 ||
      i_v < 0.673 || i_v > 1.25 || d[35] < 1 || d[35] > 3 || time < 0) {
    return 0;
  }
  AidExtEph rec{};
  rec.sv = sv;
  rec.week = week;
  rec.ura = d[3];
  rec.iode = 0;
  rec.toe16 = toe;
  rec.af1 = Le_Get_U16(d + 6);
  rec.af0 = Le_Get_U24(d + 8);
  rec.m0 = Le_Get_U32(d + 11);
  rec.e = e;
  rec.sqrt_a = sqa;
  rec.omega0 = Le_Get_U32(d + 23);
  rec.i0 = static_cast<uint32_t>(i0);
  rec.omega = Le_Get_U32(d + 31);
  rec.fit_class = d[35];
  rec.time = time;
  return Aid_Take_Ext_Eph(ctx, &rec);
}
