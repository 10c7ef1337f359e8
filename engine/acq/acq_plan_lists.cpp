// Search plan lists: blind plan, visibility lists from the fix, priorities and accessors.
#include <cstring>

#include "engine/base/engine_context.h"
#include "engine/acq/acq_stage.h"
#include "engine/base/engine_constants.h"
#include "engine/timegeo/geo_local.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_state.h"

namespace {

// Lies outside the -90 to 90 that Acq_Calc_El_Az can produce, so a test for e < -90 means
// "unknown". It fits one byte, which lets memset fill the elevation table.
constexpr int8_t kElevUnknown = -99;
constexpr int16_t kAzimUnknown = -400;

// The source must mark the satellite usable; without settings no satellite counts as disabled.
bool Sv_Enabled(const EngineSettings* settings, const AcqSvSources* src, int idx) {
  return src->usable[idx] == 1 && (settings == nullptr || settings->sv_disable[idx] == 0);
}

}  // namespace

// Zeroes the state, then sets the fields whose start value is not zero. The satellite order copied
// here decides the order of the blind plan and breaks ties in the visibility lists.
void Acq_Init_State(AcqAssState* st) {
  if (st == nullptr) return;
  std::memset(st, 0, sizeof *st);
  st->fix_usable = 1;
  st->rr_index = -1;
  st->ramp = 0;
  st->aided_tow = -99.9;
  std::memcpy(st->sv_order, Acq_Get_Default_SV_Order(), sizeof st->sv_order);
  *Acq_Get_Follow_State() = AcqFollowState{};
}

void Acq_Clear_Plan(AcqSearchPlan* plan) {
  if (plan == nullptr) return;
  std::memset(plan, 0, sizeof *plan);
  // Slot 0 is a real slot, so "no slot" has to be -1 and must be written after the zero fill.
  std::memset(plan->slot_map, -1, sizeof plan->slot_map);
  std::memset(plan->direct, kAcqListEnd, sizeof plan->direct);
  std::memset(plan->candidate, kAcqListEnd, sizeof plan->candidate);
  std::memset(plan->head_svs, kAcqListEnd, sizeof plan->head_svs);
  std::memset(plan->strong_svs, kAcqListEnd, sizeof plan->strong_svs);
  plan->search_start = -1;
}

namespace {
// Stops at the count, the end mark or the first number outside 1 to 32, whichever comes first.
// Entries of out past the returned count are left untouched.
int Copy_List(const uint8_t* list, int count, uint8_t* out) {
  int n = 0;
  for (int i = 0; i < 32 && i < count && list[i] != kAcqListEnd; ++i) {
    if (list[i] < 1 || list[i] > 32) break;
    out[n++] = list[i];
  }
  return n;
}
}  // namespace

int Acq_Get_Direct_List(const AcqSearchPlan* plan, uint8_t svs[32]) {
  return plan == nullptr ? 0 : Copy_List(plan->direct, plan->direct_count, svs);
}

int Acq_Get_Candidate_List(const AcqSearchPlan* plan, uint8_t svs[32]) {
  return plan == nullptr ? 0 : Copy_List(plan->candidate, plan->candidate_count, svs);
}

// Hands out the Doppler and Doppler window of the satellite's record. On a result of 0 neither
// output is written, so the caller must check it.
int Acq_Get_Code_Timing(const AcqSearchPlan* plan, int sv, int16_t* predicted, uint16_t* tolerance) {
  if (plan == nullptr || sv < 1 || sv > 32) return 0;
  const int slot = plan->slot_map[sv - 1];
  if (slot < 0 || slot >= kAcqSlots) return 0;
  const CodeTimingRec& r = plan->slots[slot];
  // The record must name the same satellite as the map, which guards against a slot that was since
  // cleared or reused.
  if (r.valid != 1 || r.sv != sv) return 0;
  *predicted = r.doppler;
  *tolerance = r.doppler_window;
  return 1;
}

// Builds the blind plan: each enabled satellite becomes a candidate in sv_order, the others are
// counted as excluded, and no direct entries or slots remain. It also marks the fix unusable and
// forgets known angles, so nothing from a rejected position survives.
void Acq_Reset_Plan_Src(AcqAssState* st, const EngineSettings* settings, const AcqSvSources* src, AcqSearchPlan* plan,
                        SvAzElTable* az_el) {
  std::memset(plan->slots, 0, sizeof plan->slots);
  std::memset(plan->slot_map, -1, sizeof plan->slot_map);
  std::memset(plan->direct, kAcqListEnd, sizeof plan->direct);
  std::memset(plan->candidate, kAcqListEnd, sizeof plan->candidate);
  plan->direct_count = plan->candidate_count = plan->below_count = plan->excluded_count = 0;
  plan->used_slots = 0;
  for (int k = 0; k < 32; ++k) {
    const int sv = st->sv_order[k];
    if (sv < 1 || sv > 32) continue;
    if (Sv_Enabled(settings, src, sv - 1)) {
      plan->candidate[plan->candidate_count++] = static_cast<uint8_t>(sv);
      plan->assign[sv - 1] = 0;
    } else {
      plan->excluded_count++;
      plan->assign[sv - 1] = 3;
    }
  }
  if (az_el != nullptr) {
    std::memset(az_el->elev, kElevUnknown, sizeof az_el->elev);
    for (int16_t& a : az_el->azim) a = kAzimUnknown;
    az_el->count = 0;
  }
  st->rr_index = -1;
  st->fix_usable = 0;
}

void Acq_Reset_Plan(AcqAssState* st, EngineSettings* settings, NavDataStore* nav, AcqSearchPlan* plan,
                    SvAzElTable* az_el) {
  if (st == nullptr || plan == nullptr) return;
  AcqSvSources src;
  Nav_Get_Acq_Sources(nav, &src);
  Acq_Reset_Plan_Src(st, settings, &src, plan, az_el);
}

// Keeps ephemeris satellites above almanac ones: at elevation 30 they get 130 and 30. A setting
// ephemeris satellite at 7 degrees or less loses 7 points, so 5 gives 98 instead of 105, still
// above the almanac maximum of 90.
int Acq_Calc_Priority(int elev, int setting, int source_kind) {
  if (elev < 1) return elev + 100;
  if (source_kind == kSvSourceEphemeris) return (elev <= 7 && setting != 0) ? elev + 93 : elev + 100;
  if (source_kind == kSvSourceAlmanac) return elev;
  return 0;
}

void Acq_Calc_El_Az(const double rx_pos[3], const float local[3][3], const SvStateAtTime* sv, int8_t* elev,
                    int16_t* azim) {
  double los[3];
  Geo_Calc_Range_LOS(los, rx_pos, sv->pos);
  double ned[3];
  Geo_Rot_Vec_To_NED(local, los, ned);
  ElAzAngle az{};
  ElAzAngle el{};
  Geo_Calc_El_Az_Trig(ned, &az, &el);
  Geo_Calc_El_Az_Deg(&az, &el);
  int e = el.degrees_rounded;
  e = e > 90 ? 90 : e < -90 ? -90 : e;
  // Brings the azimuth into 0 to 359: 360 becomes 0 and -10 becomes 350.
  int a = az.degrees_rounded % 360;
  if (a < 0) a += 360;
  *elev = static_cast<int8_t>(e);
  *azim = static_cast<int16_t>(a);
}

float Math_Dist_Sq(const double* a, const double* b, int n) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i) {
    // Subtracting in double before narrowing keeps small differences between large coordinates.
    const float d = static_cast<float>(a[i] - b[i]);
    s += d * d;
  }
  return s;
}

// Refreshes the angles of the selected satellites, sorts all of them into direct, candidate,
// below-horizon and excluded, and stores the result in the plan and the angle table. If a tracked
// satellite contradicts the position, the whole result is replaced by the blind plan.
void Acq_Build_Vis_Lists(AcqAssState* st, AcqWork* work, const uint8_t selected[32], const EngineSettings* settings,
                         const NavFix* fix, const AcqSvSources* src, const PosState* pos, const SvStateTable* svs,
                         AcqSearchPlan* plan, SvAzElTable* az_el, int8_t new_elev[32]) {
  // The new angles are collected in copies because the setting test below still needs the old
  // elevations in az_el.
  int8_t elev[32];
  int16_t azim[32];
  for (int i = 0; i < 32; ++i) {
    elev[i] = az_el->elev[i];
    azim[i] = az_el->azim[i];
  }
  for (int k = 0; k < 32; ++k) {
    const int sv = st->sv_order[k];
    if (sv < 1 || sv > 32) continue;
    const int i = sv - 1;
    const bool has_state = svs != nullptr && svs->sv[i].source_kind != kSvSourceNone;
    if (!has_state) {
      elev[i] = kElevUnknown;
      azim[i] = kAzimUnknown;
      continue;
    }
    if (selected[i] == 0) continue;  // kept from the last refresh
    SvStateAtTime at{};
    if (Sv_Enabled(settings, src, i) &&
        Sv_Propagate_State(600, st->fix_week, st->fix_time, 22000000.0, &svs->sv[i], &at) == 1) {
      Acq_Calc_El_Az(st->fix_pos, work->local_rot, &at, &elev[i], &azim[i]);
    } else {
      elev[i] = kElevUnknown;
      azim[i] = kAzimUnknown;
    }
  }

  uint8_t direct[32];
  int prio[32];
  uint8_t cand[32];
  int nd = 0, nc = 0, nb = 0, nx = 0;
  for (int k = 0; k < 32; ++k) {
    const int sv = st->sv_order[k];
    if (sv < 1 || sv > 32) continue;
    const int i = sv - 1;
    const int e = elev[i];
    const int old = az_el->elev[i];
    // An unchanged elevation keeps the earlier flag. Going from 8 to 7 sets it, going from 7 to 8
    // clears it, and an unknown old or new value clears it too.
    if (old < -90 || e < -90 || e > old)
      plan->setting[i] = 0;
    else if (e < old)
      plan->setting[i] = 1;
    if (!Sv_Enabled(settings, src, i)) {
      plan->assign[i] = 3;
      nx++;
    } else if (e < -90) {
      // An unknown elevation does not rule the satellite out, so it is searched as a candidate;
      // one known to be below 1 degree is in neither list.
      plan->assign[i] = 0;
      cand[nc++] = static_cast<uint8_t>(sv);
    } else if (e < 1) {
      plan->assign[i] = 2;
      nb++;
    } else {
      plan->assign[i] = 1;
      const int p = Acq_Calc_Priority(e, plan->setting[i], svs->sv[i].source_kind);
      int at = nd;
      // Insertion sort by falling priority. The strict comparison leaves equal priorities in
      // sv_order.
      while (at > 0 && prio[at - 1] < p) {
        direct[at] = direct[at - 1];
        prio[at] = prio[at - 1];
        --at;
      }
      direct[at] = static_cast<uint8_t>(sv);
      prio[at] = p;
      nd++;
    }
  }
  std::memset(plan->direct, kAcqListEnd, sizeof plan->direct);
  std::memset(plan->candidate, kAcqListEnd, sizeof plan->candidate);
  std::memcpy(plan->direct, direct, static_cast<size_t>(nd));
  std::memcpy(plan->candidate, cand, static_cast<size_t>(nc));
  plan->direct_count = static_cast<uint8_t>(nd);
  plan->candidate_count = static_cast<uint8_t>(nc);
  plan->below_count = static_cast<uint8_t>(nb);
  plan->excluded_count = static_cast<uint8_t>(nx);
  for (int i = 0; i < 32; ++i) {
    az_el->elev[i] = elev[i];
    az_el->azim[i] = azim[i];
    new_elev[i] = elev[i];
  }
  az_el->count = static_cast<uint8_t>(nd);

  // A tracked SV far below the horizon means the fix position is wrong.
  if (pos == nullptr || fix == nullptr || pos->first_fix_tick != 0 || pos->fixed_fix != 0) return;
  for (int c = 0; c < kNumChannels; ++c) {
    const int sv = fix->chan_sv[c];
    // Only channels with a lock count of at least 300 and a state of at least 10 may contradict
    // the position.
    if (sv < 1 || sv > 32 || fix->chan_lock[c] <= 299 || fix->chan_state[c] <= 9) continue;
    const int e = elev[sv - 1];
    // Satellites with an ephemeris state are held to a tighter limit: -6 degrees rejects the
    // position with one, while without it -15 is needed.
    const int limit = src->eph_state[sv - 1] != 0 ? -5 : -15;
    // The lower bound keeps the unknown mark -99 from counting as far below the horizon.
    if (e > -91 && e <= limit) {
      work->reason = 4;
      Acq_Reset_Plan_Src(st, settings, src, plan, az_el);
      // Predict_One refuses elevations of 0 or less, so the reset also stops predictions from the
      // rejected position.
      for (int i = 0; i < 32; ++i) new_elev[i] = kElevUnknown;
      return;
    }
  }
}
