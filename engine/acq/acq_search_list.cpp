/*
 * Turns the search plan into the direct and candidate lists for one epoch. Once enough satellites
 * are strong or planned as direct, or enough ticks have passed, the plan lists are handed out as
 * they are. Until then the candidates are ordered by evidence: recently strong, tracked, restored
 * and near or neighbouring satellites come before the rest of the plan. The plan carries the epoch
 * counter, search start, recent strong satellites and previous list head from call to call, so
 * calls must follow the epochs. Early in the search the candidate list may also be cut to a limit.
 */
#include "engine/acq/acq_search_list.h"

#include <cstring>

#include "engine/base/engine_context.h"
#include "engine/base/acq_plan.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/base/engine_constants.h"
#include "engine/navdata/sv_state_refresh.h"
#include "engine/navmsg/sv_state_table.h"

namespace {

constexpr int kHeadLen = 4;

// Entries past n are not initialised, so readers must stop at n.
struct SvList {
  uint8_t sv[32];
  int n = 0;
  bool Has(int s) const {
    for (int i = 0; i < n; ++i)
      if (sv[i] == s) return true;
    return false;
  }
};

bool Valid_Sv(int sv) { return sv >= 1 && sv <= 32; }

// Plan list entries up to the count, stopping at the end mark or an invalid SV.
int Plan_List(const uint8_t* list, int count, uint8_t out[32]) {
  int n = 0;
  for (int i = 0; i < count && i < 32 && Valid_Sv(list[i]); ++i) out[n++] = list[i];
  return n;
}

// A channel counts as tracked from lock byte 64. It is also strong with both lock counts at 150 or
// more, or with level 38 and both counts at 30: level 40 with counts 35 and 50 qualifies. The
// maximum starts from the caller's value, so it grows across epochs.
void Strong_And_Tracked(const ChanMeasSet* meas, SvList* strong, SvList* tracked, uint16_t* max_lock_a) {
  if (meas == nullptr) return;
  for (int c = 0; c < kNumChannels; ++c) {
    const int sv = meas->sv[c];
    if (!Valid_Sv(sv) || meas->lock_byte[c] <= 63) continue;
    const uint16_t a = meas->lock_count[0][c];
    const uint16_t b = meas->lock_count[1][c];
    if (tracked->n < 32) tracked->sv[tracked->n++] = static_cast<uint8_t>(sv);
    if (a > *max_lock_a) *max_lock_a = a;
    const bool locked = a > 149 && b > 149;
    const bool loud = meas->level[c] > 37 && a > 29 && b > 29;
    if ((locked || loud) && strong->n < 16) strong->sv[strong->n++] = static_cast<uint8_t>(sv);
  }
}

// Moves the satellite to the front without duplicates. From 5, 9, 12, 20, noting 12 gives 12, 5,
// 9, 20, and noting 7 gives 7, 5, 9, 12.
void Note_Recent_Strong(uint8_t recent[4], int sv) {
  int at = 3;  // the oldest leaves when the SV is new
  for (int i = 0; i < 4; ++i)
    if (recent[i] == sv) at = i;
  for (int i = at; i > 0; --i) recent[i] = recent[i - 1];
  recent[0] = static_cast<uint8_t>(sv);
}

// Output list under construction: entries are unique, never in the direct output, at most 32.
struct CandidateOut {
  uint8_t* list;
  int* count;
  const SvList* direct;
  const uint8_t* allowed;  // plan candidate list
  int allowed_n;

  bool Allowed(int sv) const {
    for (int i = 0; i < allowed_n; ++i)
      if (allowed[i] == sv) return true;
    return false;
  }
  // The first call for a satellite fixes its place, so the order of the calls is the search
  // priority. With check_allowed set, satellites the plan does not list as candidates stay out,
  // such as excluded ones or those below the horizon.
  void Add(int sv, bool check_allowed) {
    if (!Valid_Sv(sv) || *count >= 32 || direct->Has(sv)) return;
    if (check_allowed && !Allowed(sv)) return;
    for (int i = 0; i < *count; ++i)
      if (list[i] == sv) return;
    list[(*count)++] = static_cast<uint8_t>(sv);
  }
  // Neighbour rows of the given SVs, column by column.
  void Add_Neighbours(const uint8_t* svs, int n) {
    // Going by column puts the first neighbour of every given satellite ahead of any second
    // neighbour.
    for (int col = 0; col < 8; ++col)
      for (int i = 0; i < n; ++i)
        if (Valid_Sv(svs[i])) Add(kSvNeighbours[svs[i] - 1][col], true);
  }
};

}  // namespace

// Returns 1 when the list was not subject to a limit and its first four entries differ from those
// of the previous call.
int Acq_Build_Search_List(const RxTime* rx, const SvStateTable* svs, const ChanMeasSet* meas, DspCtlState* ctl,
                          AcqSearchPlan* plan, uint8_t direct[32], int* direct_count, uint8_t candidate[32],
                          int* candidate_count) {
  std::memset(direct, kAcqListEnd, 32);
  std::memset(candidate, kAcqListEnd, 32);
  *direct_count = 0;
  *candidate_count = 0;
  if (plan == nullptr) return 0;
  // Stops at the int16_t maximum instead of wrapping to a negative epoch.
  if (plan->epoch_counter < INT16_MAX) plan->epoch_counter++;

  SvList strong, tracked;
  uint16_t max_lock_a = ctl != nullptr ? ctl->max_lock_a : 0;
  Strong_And_Tracked(meas, &strong, &tracked, &max_lock_a);
  if (ctl != nullptr) ctl->max_lock_a = max_lock_a;

  uint8_t plan_direct[32], plan_cand[32];
  const int pd = Plan_List(plan->direct, plan->direct_count, plan_direct);
  const int pc = Plan_List(plan->candidate, plan->candidate_count, plan_cand);

  const uint32_t tick = rx != nullptr ? rx->tick : 0;
  if (strong.n > 3 || plan->direct_count > 3 || tick > 599999) {
    std::memcpy(direct, plan_direct, static_cast<size_t>(pd));
    std::memcpy(candidate, plan_cand, static_cast<size_t>(pc));
    *direct_count = pd;
    *candidate_count = pc;
    // Forgets the search history, so a later return to building the list starts afresh.
    std::memset(plan->head_svs, kAcqListEnd, sizeof plan->head_svs);
    std::memset(plan->strong_svs, kAcqListEnd, sizeof plan->strong_svs);
    plan->search_start = -1;
    return 0;
  }

  const int counter = plan->epoch_counter;
  // The search starts at the first epoch after the first with a strong satellite; d counts the
  // epochs since then.
  if (plan->search_start < 0 && counter > 1 && strong.n > 0) plan->search_start = static_cast<int16_t>(counter);
  int d = counter - plan->search_start;
  if (d < 0) d = 0;

  const int age_class = ctl != nullptr ? ctl->sv_list_age_class : 0;
  int restored_n = ctl != nullptr ? ctl->sv_list_count : 0;
  if (restored_n > 16) restored_n = 16;
  const bool restored_ok = age_class != 0 && restored_n > 3;
  // The phase lasts three epochs from the search start, or four with a usable restored list, and
  // needs a lock count of 500 reached at some point.
  const bool phase = plan->search_start >= 0 && ((restored_ok && d < 4) || d < 3) && max_lock_a >= 500;
  if (ctl != nullptr) ctl->search_phase = phase ? 1 : 0;
  const bool restored_mode = restored_ok && (counter <= 3 || (phase && d <= 3));

  for (int i = 0; i < strong.n; ++i) Note_Recent_Strong(plan->strong_svs, strong.sv[i]);

  SvList out_direct;
  for (int i = 0; i < pd && out_direct.n < 32; ++i)
    if (!out_direct.Has(plan_direct[i])) out_direct.sv[out_direct.n++] = plan_direct[i];
  std::memcpy(direct, out_direct.sv, static_cast<size_t>(out_direct.n));
  *direct_count = out_direct.n;

  CandidateOut out{candidate, candidate_count, &out_direct, plan_cand, pc};
  // Satellites remembered as strong but no longer so go first; those still strong follow with the
  // tracked ones.
  for (const uint8_t sv : plan->strong_svs)
    if (!strong.Has(sv)) out.Add(sv, true);
  for (int i = 0; i < tracked.n; ++i) out.Add(tracked.sv[i], true);
  if (restored_mode)
    for (int i = 0; i < restored_n; ++i) out.Add(ctl->sv_list[i], true);
  uint8_t near[16];
  int32_t near_n = 0;
  if (svs != nullptr && meas != nullptr && rx != nullptr)
    Acq_Find_Near_SVs(rx->valid, rx->time_class, svs, meas, near, &near_n);
  // The neighbour table stands in when no near satellites were found or an input for finding them
  // is absent.
  if (near_n > 0) {
    for (int i = 0; i < near_n; ++i) out.Add(near[i], true);
  } else {
    out.Add_Neighbours(strong.sv, strong.n);
  }
  out.Add_Neighbours(plan->strong_svs, 4);
  // These come from the plan list itself, so the check against it is skipped.
  for (int i = 0; i < pc; ++i) out.Add(plan_cand[i], false);

  int limit = -1;
  if (restored_mode) {
    limit = (age_class < 2 || restored_n < 7) ? tracked.n + 8 : tracked.n + restored_n;
  } else if (phase) {
    // Example: one epoch into the phase with two tracked satellites, one of them strong, the limit
    // is 1 + 2 + 12 = 15.
    limit = d + tracked.n + (strong.n < 2 ? 12 : 18);
  }
  if (limit >= 0 && *candidate_count > limit) {
    for (int i = limit; i < 32; ++i) candidate[i] = kAcqListEnd;
    *candidate_count = limit;
  }
  // The comparison must come before the copy below overwrites the old head. A limited list reports
  // no change but still stores its head for the next call.
  const int result = (limit < 0 && std::memcmp(candidate, plan->head_svs, kHeadLen) != 0) ? 1 : 0;
  std::memcpy(plan->head_svs, candidate, kHeadLen);
  return result;
}
