// The start of the solution: from no solution through a three-satellite fix that holds its height
// and the epoch that confirms a solution of four ranges or more, to the filter's own fixes.
#pragma once
#include <cstdint>

#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_env.h"
#include "engine/solution/pos_state.h"

enum PosStartStage : uint8_t {
  kPosStartNone = 0,     // no solution held: the closed-form three-satellite fix may be tried
  kPosStartHeld = 1,     // a three-satellite fix runs on its held height
  kPosStartConfirm = 2,  // the start holds a solution of four ranges or more until an epoch confirms it
  kPosStartFilter = 3,   // the first fix was handed over: the filter carries on alone
};

// The start's state as the engine keeps it: the state object's first-fix tick and start byte, the
// fix record's three-satellite counter and the step memory's weak-channel latch.
struct PosStartRec {
  uint8_t first_fix;   // 1 once the first fix was handed over
  uint8_t held;        // 1 while the start holds a solution (the start byte)
  uint8_t three_sv;    // 1 while a three-satellite fix runs (its counter not 0)
  uint8_t weak_latch;  // 1 while the three-satellite start watches its channels' lock
};
static_assert(sizeof(PosStartRec) == 4);

// What an epoch brings to the start.
struct PosStartEpoch {
  uint8_t start_flag;       // the engine's start flag: clears the latch
  uint8_t start_path;       // the start path of the mode flags is on
  uint8_t range_count;      // ranges of the epoch's solution
  uint8_t eph_all_weak;     // every ephemeris channel of the solution has a lock byte below 5
  uint8_t start_terms_ok;   // the solution is valid on the start's terms (position valid, sigma, count)
  uint8_t filter_terms_ok;  // the solution is valid on the filter's terms
  uint8_t pad[2];
  float hdop;
  float corr_m;   // the epoch's position correction (m)
  uint32_t tick;  // ms since power-on
};
static_assert(sizeof(PosStartEpoch) == 20);

// What a step decides: the start's next state and stage, whether the epoch's solution is judged on
// the start's terms, whether it is valid, and whether it is handed over as the first fix.
struct PosStartStep {
  PosStartRec next;
  PosStartStage stage;
  uint8_t start_terms;
  uint8_t valid;
  uint8_t hand_over;
};
static_assert(sizeof(PosStartStep) == 8);

// The start's state gathered from the engine's records.
PosStartRec Pos_Start_Rec(const PosState* st, const NavFix* fix, const PosEngineEnv* env);
PosStartStage Pos_Start_Stage(const PosStartRec& rec);
// One epoch of the start, taken when the epoch's solution is graded.
PosStartStep Pos_Start_Step(const PosStartRec& rec, const PosStartEpoch& in);
