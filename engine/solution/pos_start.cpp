#include "engine/solution/pos_start.h"

#include "engine/base/engine_constants.h"

namespace {
constexpr float kStartMaxWeakHdop = 25.0f;      // a weak three-satellite start lets go over this HDOP
constexpr uint32_t kStartForceHoldMs = 300000;  // the start holds again after this without a fix
constexpr uint32_t kStartTermsFromMs = 90000;   // the start's terms apply from here, or on three ranges
                                                // (or more, too weak for a solve of their own)
constexpr uint16_t kThreeSvMaxCount = 999;      // a three-satellite fix ends after this many epochs
constexpr uint8_t kThreeSvMaxRanges = 3;        // an epoch of more ranges ends the three-satellite fix

// What a let-go clears.
struct LetGoParts {
  uint8_t held;
  uint8_t first_fix;
  uint8_t three_sv;
};

constexpr LetGoParts kLetGo[kPosStartLetGoCount] = {
    {1, 1, 1},  // kPosStartLetGoWorseAccuracy
    {1, 0, 0},  // kPosStartLetGoVelocityJump
    {1, 0, 0},  // kPosStartLetGoSoftReset
    {1, 1, 0},  // kPosStartLetGoRepeatedResets
    {1, 0, 0},  // kPosStartLetGoResetNoFixMode
    {0, 1, 0},  // kPosStartLetGoLongNoFix
    {0, 0, 1},  // kPosStartLetGoThreeSvResets
    {0, 1, 0},  // kPosStartLetGoRestart
    {0, 1, 0},  // kPosStartLetGoStartPosWrong
};
}  // namespace

PosStartRec Pos_Start_Rec(const PosState* st, const NavFix* fix, const PosEngineEnv* env) {
  PosStartRec r{};
  r.first_fix = st->first_fix_tick != 0 ? 1 : 0;
  r.held = st->start_byte != 0 ? 1 : 0;
  r.three_sv_count = fix->three_sv_count;
  r.weak_latch = env->mem.start_latch != 0 ? 1 : 0;
  return r;
}

PosStartStage Pos_Start_Stage(const PosStartRec& rec) {
  if (rec.first_fix) return kPosStartFilter;
  if (!rec.held) return kPosStartNone;
  return rec.three_sv_count != 0 ? kPosStartHeld : kPosStartConfirm;
}

uint32_t Pos_Start_First_Fix_Age(const PosState* st, uint32_t tick) {
  if (st->first_fix_tick == 0) return 0;
  const uint32_t age = tick - st->first_fix_tick;
  // A fix handed over at tick 0 is kept as tick 1: its own epoch is age 0, not a wrapped age.
  return age == UINT32_MAX ? 0 : age;
}

PosStartStep Pos_Start_Step(const PosStartRec& rec, const PosStartEpoch& in) {
  PosStartStep s{};
  PosStartRec n = rec;
  const bool three_sv = n.three_sv_count != 0;
  if (in.start_flag) n.weak_latch = 0;
  if (three_sv && !n.first_fix && in.start_path) n.weak_latch = 1;
  const bool all_weak = n.weak_latch && in.eph_all_weak;
  if (n.weak_latch && in.range_count > 3) n.weak_latch = 0;
  if (three_sv) {
    if (in.hdop > kMaxFixHdop || (all_weak && in.hdop > kStartMaxWeakHdop)) {
      // The geometry no longer carries the held height: the three-satellite fix ends, and only a
      // new one holds the start again.
      n.held = 0;
      n.three_sv_count = 0;
    } else if (!n.first_fix && in.tick > kStartForceHoldMs) {
      n.held = 1;
    }
  }
  s.start_terms = !n.first_fix && (in.tick > kStartTermsFromMs || in.range_count == 3 || in.weak_geometry) &&
                  in.start_path && n.held && in.corr_m < kStartMaxCorrM;
  s.valid = s.start_terms ? in.start_terms_ok : in.filter_terms_ok;
  s.hand_over = s.valid && !n.first_fix;
  if (s.hand_over) n.first_fix = 1;
  s.next = n;
  s.stage = Pos_Start_Stage(n);
  return s;
}

void Pos_Start_Take_Step(const PosStartStep& step, uint32_t tick, PosState* st, PosEngineEnv* env,
                         uint16_t* three_sv_count) {
  st->start_byte = step.next.held;
  *three_sv_count = step.next.three_sv_count;
  env->mem.start_latch = step.next.weak_latch;
  if (step.hand_over) st->first_fix_tick = tick == 0 ? 1 : tick;
}

void Pos_Start_Enter_Held(PosState* st, uint16_t* three_sv_count) {
  st->start_byte = 1;
  *three_sv_count = 1;
}

void Pos_Start_Hold(PosState* st) { st->start_byte = 1; }

void Pos_Start_Count_Epoch(uint16_t* three_sv_count, uint8_t range_count) {
  if (*three_sv_count == 0) return;
  ++*three_sv_count;
  if (*three_sv_count > kThreeSvMaxCount || range_count > kThreeSvMaxRanges) *three_sv_count = 0;
}

void Pos_Start_Let_Go(PosStartLetGo cause, PosState* st, uint16_t* three_sv_count) {
  if (cause >= kPosStartLetGoCount) return;
  const LetGoParts& p = kLetGo[cause];
  if (p.held) st->start_byte = 0;
  if (p.first_fix) st->first_fix_tick = 0;
  if (p.three_sv && three_sv_count != nullptr) *three_sv_count = 0;
}
