#include "engine/solution/pos_start.h"

namespace {
constexpr float kStartMaxHdop = 30.0f;          // a three-satellite start over this HDOP lets go
constexpr float kStartMaxWeakHdop = 25.0f;      // the same with every ephemeris channel weak
constexpr uint32_t kStartForceHoldMs = 300000;  // the start holds again after this without a fix
constexpr uint32_t kStartTermsFromMs = 90000;   // the start's terms apply from here, or on three ranges
constexpr float kStartMaxCorrM = 100.0f;        // largest correction judged on the start's terms
}  // namespace

PosStartRec Pos_Start_Rec(const PosState* st, const NavFix* fix, const PosEngineEnv* env) {
  PosStartRec r{};
  r.first_fix = st->first_fix_tick != 0 ? 1 : 0;
  r.held = st->start_byte != 0 ? 1 : 0;
  r.three_sv = fix->three_sv_count != 0 ? 1 : 0;
  r.weak_latch = env->mem.start_latch != 0 ? 1 : 0;
  return r;
}

PosStartStage Pos_Start_Stage(const PosStartRec& rec) {
  if (rec.first_fix) return kPosStartFilter;
  if (!rec.held) return kPosStartNone;
  return rec.three_sv ? kPosStartHeld : kPosStartConfirm;
}

PosStartStep Pos_Start_Step(const PosStartRec& rec, const PosStartEpoch& in) {
  PosStartStep s{};
  PosStartRec n = rec;
  if (in.start_flag) n.weak_latch = 0;
  if (n.three_sv && !n.first_fix && in.start_path) n.weak_latch = 1;
  const bool all_weak = n.weak_latch && in.eph_all_weak;
  if (n.weak_latch && in.range_count > 3) n.weak_latch = 0;
  if (n.three_sv) {
    if (in.hdop > kStartMaxHdop || (all_weak && in.hdop > kStartMaxWeakHdop)) n.held = 0;
    if (!n.first_fix && in.tick > kStartForceHoldMs) n.held = 1;
  }
  s.start_terms = !n.first_fix && (in.tick > kStartTermsFromMs || in.range_count == 3) && in.start_path && n.held &&
                  in.corr_m < kStartMaxCorrM;
  s.valid = s.start_terms ? in.start_terms_ok : in.filter_terms_ok;
  s.hand_over = s.valid && !n.first_fix;
  if (s.hand_over) n.first_fix = 1;
  s.next = n;
  s.stage = Pos_Start_Stage(n);
  return s;
}
