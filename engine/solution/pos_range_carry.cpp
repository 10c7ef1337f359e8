#include "engine/solution/pos_range_carry.h"

#include <cmath>
#include <cstring>

#include "engine/base/nav_records.h"
#include "engine/solution/pos_meas_var.h"

namespace {

constexpr double kCarryL1Wavelength = 0.19029367279836487;  // m, the L1 carrier's

bool SvValid(int sv) { return sv >= 1 && sv <= kNumSv; }

// A whole range of this epoch, of a satellite with an ephemeris.
bool FreshRange(const ChanMeasSet* cms, const uint8_t* eph_state, int ch) {
  const int sv = cms->sv[ch];
  return SvValid(sv) && cms->grade[ch] >= kCarryMinGrade && cms->pseudorange[ch] >= kCarryFullRange &&
         eph_state[sv - 1] != 0;
}

void Keep(PosCarryRec* r, const ChanMeasSet* cms, int ch, bool settled) {
  r->sv = cms->sv[ch];
  r->settled = settled ? 1 : 0;
  r->level = cms->level[ch];
  r->level2 = cms->level2[ch];
  r->ref_level = cms->ref_level[ch];
  r->level_offset = cms->level_offset[ch];
  r->lock_byte = cms->lock_byte[ch];
  r->weak = cms->weak[ch];
  r->status_bits = cms->status_bits[ch];
  r->lock_count[0] = cms->lock_count[0][ch];
  r->lock_count[1] = cms->lock_count[1][ch];
  r->week = cms->week;
  r->grade = cms->grade[ch];
  r->tick = cms->tick;
  r->doppler = cms->doppler[ch];
  r->tow = cms->tow;
  r->pr = cms->pseudorange[ch];
}

// The channel as the solution reads it: the kept report's signal, no carrier, and the carried range.
void Place(const PosCarryRec* r, int ch, double pr, ChanMeasSet* v) {
  v->sv[ch] = r->sv;
  v->lock_byte[ch] = r->lock_byte;
  v->level[ch] = r->level;
  v->level2[ch] = r->level2;
  v->ref_level[ch] = r->ref_level;
  v->level_offset[ch] = r->level_offset;
  v->weak[ch] = r->weak;
  v->weak_penalty[ch] = 0;
  v->sync[ch] = 0;
  v->status_bits[ch] = r->status_bits;
  v->lock_count[0][ch] = r->lock_count[0];
  v->lock_count[1][ch] = r->lock_count[1];
  v->lock_count[2][ch] = 0;
  v->lock_count_d[ch] = 0;
  v->grade[ch] = r->grade > kCarryMaxGrade ? kCarryMaxGrade : r->grade;
  v->doppler[ch] = r->doppler;
  v->freq2[ch] = 0.0f;
  v->pseudorange[ch] = pr;
  v->carrier_phase[ch] = 0.0;
}

}  // namespace

bool Pos_Carry_Time_Settled(uint8_t time_set_state, uint32_t time_class) {
  return time_set_state == kCarrySettledTimeSet && time_class >= static_cast<uint32_t>(kCarrySettledTimeClass);
}

PosCarryRefusal Pos_Carry_Range(const PosCarryRec* rec, const PosCarryEpoch* ep, float dop_var, double* pr,
                                float* range_var, float* rate_var) {
  if (!SvValid(rec->sv)) return PosCarryRefusal::kNoReport;
  if (ep->settled == 0 || rec->settled == 0) return PosCarryRefusal::kTimeUnsettled;
  if (ep->fresh < kCarryMinFreshRanges) return PosCarryRefusal::kFewFresh;
  if (ep->fix_given != 0 && ep->fresh > kCarryMinFreshRanges) return PosCarryRefusal::kFixGiven;
  const int32_t span_ms = static_cast<int32_t>(ep->tick - rec->tick);
  if (span_ms <= 0 || span_ms > static_cast<int32_t>(kCarryMaxSpanMs)) return PosCarryRefusal::kSpan;
  const double span = span_ms * 0.001;
  // The receiver's time runs with the ticks but for a clock jump of whole milliseconds. Each range
  // is measured against that time (the epoch's time less the channel's transmit time), so a jump
  // moves every range of the epoch by the jump's light time, the carried one with them. A time
  // set anew (a move of more than a jump, or over kCarryMaxTimeMove and not of whole milliseconds)
  // is not carried over.
  const double moved = (ep->week - rec->week) * kWeekSeconds + (ep->tow - rec->tow) - span;
  const bool small = std::fabs(moved) <= kCarryMaxTimeMove;
  const bool jump = std::fabs(moved) <= kCarryMaxTimeJump &&
                    std::fabs(moved - std::round(moved / kCarryJumpStep) * kCarryJumpStep) <= kCarryJumpTolerance;
  if (!small && !jump) return PosCarryRefusal::kTimeMoved;
  const double rate = -static_cast<double>(rec->doppler) * kCarryL1Wavelength;
  *pr = rec->pr + moved * kSpeedOfLight + rate * span;
  const double drift = 0.5 * kCarryVehicleAccel * span * span;
  *range_var = static_cast<float>(dop_var * span * span + drift * drift);
  const double dv = kCarryVehicleAccel * span;
  *rate_var = static_cast<float>(dop_var + dv * dv);
  return PosCarryRefusal::kCarried;
}

int Pos_Carry_Lost_Ranges(PosCarryRec* recs, const ChanMeasSet* cms, const uint8_t* eph_state, uint8_t fix_given,
                          ChanMeasSet* view, float* range_var, float* rate_var) {
  const bool settled = Pos_Carry_Time_Settled(cms->time_set_state, cms->time_class);
  PosCarryEpoch ep{};
  ep.tick = cms->tick;
  ep.week = cms->week;
  ep.tow = cms->tow;
  ep.settled = settled ? 1 : 0;
  ep.fix_given = fix_given;
  bool on_sv[kNumSv] = {};
  for (int ch = 0; ch < kNumChannels; ++ch) {
    range_var[ch] = rate_var[ch] = 0.0f;
    if (SvValid(cms->sv[ch])) on_sv[cms->sv[ch] - 1] = true;
    if (FreshRange(cms, eph_state, ch)) ++ep.fresh;
  }
  int carried = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    PosCarryRec& r = recs[ch];
    if (SvValid(cms->sv[ch])) continue;
    if (!SvValid(r.sv) || on_sv[r.sv - 1] || eph_state[r.sv - 1] == 0) continue;
    KfVarPair dop{};
    Pos_Calc_Dopp_Var(1, r.level, r.ref_level, r.level_offset, r.lock_count[1], 0, r.grade, r.level, &dop);
    double pr = 0.0;
    float rv = 0.0f, vv = 0.0f;
    if (Pos_Carry_Range(&r, &ep, dop.base + dop.extra, &pr, &rv, &vv) != PosCarryRefusal::kCarried) continue;
    if (carried == 0) *view = *cms;
    Place(&r, ch, pr, view);
    on_sv[r.sv - 1] = true;
    range_var[ch] = rv;
    rate_var[ch] = vv;
    ++carried;
  }
  // This epoch's whole reports are kept; a channel that reported a weak or partial range, or
  // another satellite, keeps nothing; one that reported nothing keeps its last.
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (!SvValid(cms->sv[ch])) continue;
    if (cms->grade[ch] >= kCarryMinGrade && cms->pseudorange[ch] >= kCarryFullRange) {
      Keep(&recs[ch], cms, ch, settled);
    } else {
      std::memset(&recs[ch], 0, sizeof recs[ch]);
    }
  }
  return carried;
}

int Pos_Lost_Report_Count(const PosCarryRec* recs, const ChanMeasSet* cms, uint32_t span_ms) {
  bool on_sv[kNumSv] = {};
  for (int ch = 0; ch < kNumChannels; ++ch)
    if (SvValid(cms->sv[ch])) on_sv[cms->sv[ch] - 1] = true;
  int lost = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    const PosCarryRec& r = recs[ch];
    if (SvValid(cms->sv[ch]) || !SvValid(r.sv) || on_sv[r.sv - 1]) continue;
    const int32_t age_ms = static_cast<int32_t>(cms->tick - r.tick);
    if (age_ms <= 0 || age_ms > static_cast<int32_t>(span_ms)) continue;
    on_sv[r.sv - 1] = true;
    ++lost;
  }
  return lost;
}
