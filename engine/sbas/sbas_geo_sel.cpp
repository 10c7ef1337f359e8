/*
 * Runs a three-state machine that picks an SBAS GEO, watches the search for it and then its
 * tracking. Sbas_Step_Geo_Sel acts once per channel report: choosing sends a start command, a
 * strong channel moves searching on to tracking, and a timeout, lost fix or long message gap leads
 * to Give_Up, which returns to choosing. The state word lives with the caller and the rest in
 * SbasGeoSel, so both must persist together between steps. A head_rank of 0 makes the next choice
 * rebuild the candidate list.
 */
#include "engine/sbas/sbas_geo_sel.h"

#include <algorithm>
#include <cmath>

#include "engine/sbas/sbas_geo_pos.h"

namespace {
struct Ctx {
  SbasGeoSel* sel;
  const SbasFixView& fix;
  const SbasGeoSettings& set;
  const SbasChanRawView& raw;
  int n_direct;
  int msg_count;
  const SbasGeoEnv& env;
  const SbasGeoCmdSink& sink;
  int32_t* state;
};

void Send(const Ctx& c, SbasGeoCmd cmd, uint16_t prn, uint16_t sv = 0) {
  if (c.sink.send != nullptr) c.sink.send(c.sink.ctx, cmd, prn, sv);
}

bool Fix_Ok(const Ctx& c) { return c.fix.valid && c.fix.fix_mode > 1 && c.fix.pos_grade > 3 && c.set.sbas_on; }

SbasGeoCand* Cand_Of(SbasGeoSel* sel, uint8_t prn) {
  if (prn < 120 || prn > 138) return nullptr;
  const int i = sel->list_pos[prn - kSbasFirstGeo];
  return i < kSbasGeoCount ? &sel->cand[i] : nullptr;
}

int Rank_Of(SbasGeoSel* sel, uint8_t prn) {
  const SbasGeoCand* c = Cand_Of(sel, prn);
  return c != nullptr && c->rank >= 1 ? c->rank : 5;
}

int Find_Channel(const SbasChanRawView& raw, uint8_t prn) {
  for (int i = 0; i < 16; ++i) {
    if (raw.ch[i].prn == prn) return i;
  }
  return -1;
}

bool Type0_Rule(const Ctx& c) {
  return c.set.test_flag == 1 && c.env.store != nullptr && c.env.store->type0_geo != 0 &&
         c.sel->prn == c.env.store->type0_geo;
}

void Give_Up(const Ctx& c) {
  SbasGeoSel* s = c.sel;
  // The release must go out before prn is cleared below, because the command carries it.
  Send(c, kSbasGeoRelease, s->prn);
  *c.state = 0;
  SbasGeoCand* cand = Cand_Of(s, s->prn);
  // A lost fix or changed setting alone leaves failed at 0 and costs no class. Rank 1 and class 4
  // are exempt, and class 0 has nothing below it.
  if (s->failed && cand != nullptr && cand->rank > 1 && cand->cls != 4 && cand->cls != 0) --cand->cls;
  s->prn = 0;
  s->elev = -99.0f;
  s->azim = 0.0f;
  s->attempts = 0;
}

// Hands out candidates in growing rounds, so better ranks are retried before a worse one gets its
// turn. With ranks 1, 1, 2 the order is entries 0, 1, then 0, 1, 2. When the next rank exceeds
// head_rank, the walk restarts at 0 with that rank included. Past rank 4 or the last entry,
// head_rank 0 asks Choose for a new list.
uint8_t Walk_Take(SbasGeoSel* s) {
  if (s->walk >= kSbasGeoCount) {
    s->head_rank = 0;
    s->walk = 0;
    return 0;
  }
  const int e = s->walk++;
  const uint8_t prn = s->cand[e].prn;
  if (e == kSbasGeoCount - 1) {
    s->head_rank = 0;
    s->walk = 0;
  } else {
    const uint8_t p = s->cand[e + 1].rank;
    if (s->head_rank == 4 && p > 4) {
      s->head_rank = 0;
      s->walk = 0;
    } else if (p > s->head_rank) {
      s->head_rank = p;
      s->walk = 0;
    }
  }
  return prn;
}

void Choose(const Ctx& c) {
  SbasGeoSel* s = c.sel;
  if (!Fix_Ok(c)) return;
  int tracked = 0;
  float best = -1.0f;
  for (int i = 0; i < 16; ++i) {
    tracked += c.fix.chan_state[i] >= 4;
    best = std::max(best, c.fix.cn0[i]);
  }
  // With n_direct above 7, at least half as many channels must be in state 4 or higher: 4 of 10
  // waits, 5 of 10 goes on.
  if (c.n_direct > 7 && static_cast<double>(tracked) / c.n_direct < 0.5) return;
  if (!(best > 28.0f)) return;
  if (s->head_rank == 0) Sbas_Build_Geo_Cand_List(s, c.fix, c.env);
  uint8_t prn = c.set.sbas_prn;
  if (prn == 0) {
    prn = Walk_Take(s);
    const uint8_t t0 = c.env.store != nullptr ? c.env.store->type0_geo : 0;
    for (int n = 1; n < kSbasGeoCount && c.set.test_flag == 1 && prn != 0 && prn == t0; ++n) prn = Walk_Take(s);
  }
  if (prn < 120 || prn > 138) return;
  s->prn = prn;
  Send(c, kSbasGeoStartSearch, prn);
  *c.state = 1;
  s->search_start = c.raw.tick;
  ++s->attempts;
  s->msg_epochs = 0;
  s->gap_start = s->gap_check = s->last_msg = 0;
  s->failed = 0;
}

void Search(const Ctx& c) {
  SbasGeoSel* s = c.sel;
  const int r = Rank_Of(s, s->prn);
  // Better ranks get more patience: 18 s and 3 attempts for rank 1, 9 s and 2 for rank 2, 6 s and
  // 1 for the rest. Choose has already counted the first attempt, hence the strict comparison
  // below.
  const uint32_t timeout = r == 1 ? 18000 : r == 2 ? 9000 : 6000;
  const int limit = r == 1 ? 3 : r == 2 ? 2 : 1;
  const int f = r <= 2 ? 3 : 1;
  if (c.set.sbas_prn == 0 && s->attempts > limit) {
    s->failed = 1;
    Give_Up(c);
    return;
  }
  const int ch = Find_Channel(c.raw, s->prn);
  const bool strong = ch >= 0 && c.raw.ch[ch].level >= 60;
  const bool timed_out = static_cast<int64_t>(c.raw.tick) - static_cast<int64_t>(s->search_start) >= timeout;
  const bool reported = c.set.sbas_prn == 0 && s->rep_prn == s->prn && s->rep_count >= f;
  const bool type0 = Type0_Rule(c);
  if (!Fix_Ok(c) || (c.set.sbas_prn != 0 && c.set.sbas_prn != s->prn) || type0 || reported || timed_out) {
    if (reported || timed_out || type0) s->failed = 1;
    Give_Up(c);
    return;
  }
  if (strong) {
    *c.state = 2;
    s->msg_epochs = 0;
    s->gap_start = s->gap_check = s->last_msg = 0;
    s->search_start = 0;
  }
}

void New_Search(const Ctx& c) {
  *c.state = 1;
  c.sel->search_start = c.raw.tick;
  ++c.sel->attempts;
}

int Doppler_Tolerance(const SbasGeoSettings& set) {
  const int m = set.dyn_mode;
  if (m >= 8) return 856;
  if (m == 7) return 542;
  if (m == 6) return 236;
  if (set.mismatch_flag) return 236;
  if (set.turn_flag || set.vehicle_flag) return 134;
  if (m == 5) return 134;
  return m <= 2 ? 50 : 82;
}

void Track(const Ctx& c) {
  SbasGeoSel* s = c.sel;
  const int ch = Find_Channel(c.raw, s->prn);
  if (ch < 0) {
    New_Search(c);
    return;
  }
  const int measured = c.raw.ch[ch].doppler_q16 / 65536;
  if (c.msg_count != 0) {
    if (s->msg_epochs < 255) ++s->msg_epochs;
    s->gap_start = 0;
    s->last_msg = c.raw.tick;
    if (s->msg_epochs > 9 && s->attempts > 0) s->attempts = 0;
  } else {
    if (s->gap_start == 0) s->gap_start = c.raw.tick;
    s->msg_epochs = 0;
    s->gap_check = c.raw.tick;
  }
  const int r = Rank_Of(s, s->prn);
  const int64_t gap_limit = r <= 2 ? 12000 : 9000;
  const bool gap = s->gap_start != 0 &&
                   static_cast<int64_t>(c.raw.tick) - static_cast<int64_t>(s->gap_start) >= gap_limit &&
                   c.set.sbas_prn == 0 && c.set.dgps_mode == 2;
  const bool type0 = Type0_Rule(c);
  if (!Fix_Ok(c) || (c.set.sbas_prn != 0 && c.set.sbas_prn != s->prn) || type0 || gap) {
    // A gap marks failure only when this tracking never brought a message; a GEO that did deliver
    // keeps its class.
    if (type0 || (gap && s->last_msg == 0)) s->failed = 1;
    Give_Up(c);
    return;
  }
  const int tol = Doppler_Tolerance(c.set);
  // s->doppler is the prediction of an earlier step, since geometry is updated after the state
  // machine. With tolerance 50 and window 100, a difference of 151 Hz starts a reacquisition.
  if (s->geometry_done && std::abs(measured - s->doppler) > tol + s->window) {
    Send(c, kSbasGeoReacquire, s->prn);
    New_Search(c);
    return;
  }
  if (ch >= 11) {
    const SbasChanStatus& st = c.raw.ch[ch];
    bool all_gps = true;
    for (int i = 0; i <= 10; ++i) all_gps = all_gps && c.fix.chan_sv[i] >= 1 && c.fix.chan_sv[i] <= 32;
    if (st.state == 5 && st.level == 64 && st.lock_time > 4999 && all_gps) {
      int weakest = 0;
      for (int i = 1; i <= 10; ++i) {
        if (c.fix.cn0[i] < c.fix.cn0[weakest]) weakest = i;
      }
      Send(c, kSbasGeoSwap, s->prn, c.fix.chan_sv[weakest]);
    }
  }
}
}  // namespace

void Sbas_Clear_Geo_Sel(SbasGeoSel* sel) { *sel = SbasGeoSel{}; }

void Sbas_Build_Geo_Cand_List(SbasGeoSel* sel, const SbasFixView& fix, const SbasGeoEnv& env) {
  struct Item {
    uint8_t prn, rank, cls;
    float elev;
  };
  Item items[kSbasGeoCount];
  for (int i = 0; i < kSbasGeoCount; ++i) {
    const uint8_t prn = static_cast<uint8_t>(kSbasFirstGeo + i);
    double pos[3], vel[3], af0, af1;
    const int code = Sbas_Get_Geo_Source(env, prn, pos, vel, &af0, &af1);
    float el = 0.0f, az = 0.0f;
    if (code >= 1) Sbas_Geo_El_Az_Deg(pos, fix, &el, &az);
    uint8_t cls;
    // Class joins source quality and horizon: 4 or 3 for a GEO above it, 0 or 1 for one that is
    // not, 2 when no position is known. An unknown GEO thus ranks ahead of one known to be out of
    // sight.
    if (code >= 3)
      cls = el > 0 ? 4 : 0;
    else if (code >= 1)
      cls = el > 0 ? 3 : 1;
    else
      cls = 2;
    static constexpr uint8_t kRankOfClass[5] = {5, 4, 3, 2, 1};
    items[i] = Item{prn, kRankOfClass[cls], cls, el};
  }
  std::stable_sort(items, items + kSbasGeoCount, [](const Item& a, const Item& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    // Rank 3 has no elevation to compare, so PRN decides. PRNs are unique, which makes the order
    // repeatable.
    if (a.rank == 3) return a.prn < b.prn;
    if (a.elev != b.elev) return a.elev > b.elev;
    return a.prn < b.prn;
  });
  for (int i = 0; i < kSbasGeoCount; ++i) {
    sel->cand[i] = SbasGeoCand{items[i].prn, items[i].rank, items[i].cls};
    // list_pos is the inverse of cand and Cand_Of depends on it, so both must be rewritten
    // together.
    sel->list_pos[items[i].prn - kSbasFirstGeo] = static_cast<uint8_t>(i);
  }
  sel->head_rank = sel->cand[0].rank;
  sel->walk = 0;
}

void Sbas_Step_Geo_Sel(SbasGeoSel* sel, const SbasFixView& fix, const SbasGeoSettings& set, const SbasChanRawView& raw,
                       int n_direct, int msg_count, const SbasGeoEnv& env, const SbasGeoCmdSink& sink, int32_t* state) {
  // A report is handled once; a repeat with the same tick would otherwise count attempts and
  // message epochs twice.
  if (raw.tick == sel->report_tick) return;
  sel->report_tick = raw.tick;
  if (raw.new_geo_report) {
    sel->rep_prn = raw.rep_prn;
    sel->rep_count = raw.rep_count;
  }
  const Ctx c{sel, fix, set, raw, n_direct, msg_count, env, sink, state};
  for (int pass = 0; pass < 2; ++pass) {
    // The second pass runs only in state 0, so a GEO given up in the first pass can be replaced in
    // the same step.
    if (pass == 1 && *state != 0) break;
    switch (*state) {
      case 0:
        Choose(c);
        break;
      case 1:
        Search(c);
        break;
      case 2:
        Track(c);
        break;
      default:
        *state = 0;
        break;
    }
  }
  // Runs last, so a GEO chosen in this step already gets its elevation and search values.
  if (sel->prn >= 120 && sel->prn <= 138) Sbas_Update_Geo_Geometry(sel, fix, env);
}
