// The start of the solution: from no solution through a three-satellite fix that holds its height
// and the epoch that confirms a solution of four ranges or more, to the filter's own fixes. Every
// change of the start's state is one of the functions below: the three-satellite fix taken, a held
// solution, the three-satellite fix's epochs counted, a let-go and the step of a graded epoch.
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

// How long after the first fix's hand-over the engine trusts the fix more (ms of the tick).
constexpr uint32_t kFirstFixRateChecksMs = 3000;    // the range rates are checked against each other
constexpr uint32_t kFirstFixYoungMs = 5000;         // a forced or aided first fix is confirmed by the filter
constexpr uint32_t kFirstFixVelocityMs = 10000;     // the fix's velocity is no longer the start's guess
constexpr uint32_t kFirstFixSettledMs = 30000;      // the filter has settled: its fix is the reference
constexpr uint32_t kFirstFixRateScreenMs = 40000;   // any large rate innovation leaves the rates out until here
constexpr uint32_t kFirstFixEstablishedMs = 60000;  // the start's path ends and a low held height stands
constexpr uint32_t kFirstFixGeometryMs = 70000;     // the start's geometry checks end
constexpr uint32_t kFirstFixLongRunMs = 90000;      // the engine is in its long run: the start's noise model ends

// Largest position correction (m) of an epoch judged on the start's terms.
constexpr float kStartMaxCorrM = 100.0f;
// Largest HDOP at which the start's own solve of one epoch, no range of it spare, goes out as a fix
// before a second epoch confirms it: over it, a range's few metres of noise and multipath put the
// position tens of metres off.
constexpr float kStartOneEpochMaxHdop = 2.0f;

// The start's state as the engine keeps it: the state object's first-fix tick and start byte, the
// fix record's three-satellite counter and the step memory's weak-channel latch.
struct PosStartRec {
  uint8_t first_fix;        // 1 once the first fix was handed over
  uint8_t held;             // 1 while the start holds a solution (the start byte)
  uint16_t three_sv_count;  // epochs of the running three-satellite fix, 1 when it is taken; 0: none runs
  uint8_t weak_latch;       // 1 while the three-satellite start watches its channels' lock
  uint8_t pad;
};
static_assert(sizeof(PosStartRec) == 6);

// What an epoch brings to the start.
struct PosStartEpoch {
  uint8_t start_flag;       // the engine's start flag: clears the latch
  uint8_t start_path;       // the start path of the mode flags is on
  uint8_t range_count;      // ranges of the epoch's solution
  uint8_t eph_all_weak;     // every ephemeris channel of the solution has a lock byte below 5
  uint8_t start_terms_ok;   // the solution is valid on the start's terms (position valid, sigma, count)
  uint8_t filter_terms_ok;  // the solution is valid on the filter's terms
  uint8_t weak_geometry;    // the epoch's ranges were too weak for a solve of their own (Kf_Run_Lsq_Screened)
  uint8_t pad;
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
static_assert(sizeof(PosStartStep) == 10);

// Why the start lets go, each cause with the parts of the start it clears: the held solution (the
// start byte), the first fix (its tick) and the three-satellite fix's counter.
enum PosStartLetGo : uint8_t {
  kPosStartLetGoWorseAccuracy = 0,  // a three-satellite fix of 2-4 epochs worsened the accuracy: all three
  kPosStartLetGoVelocityJump,       // a held three-satellite fix took a velocity correction over its limit: held
  kPosStartLetGoSoftReset,          // a sanity reset of soft causes only: held
  kPosStartLetGoRepeatedResets,     // the sanity resets went on until the solution starts over: held, first fix
  kPosStartLetGoResetNoFixMode,     // a sanity reset filed while the epoch has no fix mode: held
  kPosStartLetGoLongNoFix,          // 900 epochs without a fix while a channel is strong: first fix
  kPosStartLetGoThreeSvResets,      // too many resets to try the three-satellite fix: its counter
  kPosStartLetGoRestart,            // the engine restarts the solution: first fix
  kPosStartLetGoStartPosWrong,      // the start position proved wrong: first fix
  kPosStartLetGoCount,
};

// The start's state gathered from the engine's records.
PosStartRec Pos_Start_Rec(const PosState* st, const NavFix* fix, const PosEngineEnv* env);
PosStartStage Pos_Start_Stage(const PosStartRec& rec);
// Ms from the first fix's hand-over to tick; 0 before the first fix (and at its own tick).
uint32_t Pos_Start_First_Fix_Age(const PosState* st, uint32_t tick);
// One epoch of the start, taken when the epoch's solution is graded.
PosStartStep Pos_Start_Step(const PosStartRec& rec, const PosStartEpoch& in);
// Keeps a step's decision in the engine's records: the start byte, the latch, the three-satellite
// counter (three_sv_count: the fix record's) and, on a hand-over, the first fix's tick (tick 0 is
// kept as 1).
void Pos_Start_Take_Step(const PosStartStep& step, uint32_t tick, PosState* st, PosEngineEnv* env,
                         uint16_t* three_sv_count);

// The closed-form three-satellite fix was taken: the start holds it on its held height and its
// counter begins at 1. three_sv_count: the fix record's counter.
void Pos_Start_Enter_Held(PosState* st, uint16_t* three_sv_count);
// An aided fix holds the start's solution until an epoch confirms it.
void Pos_Start_Hold(PosState* st);
// A graded epoch of a running three-satellite fix: its counter goes on by one and ends (0) past 999
// or on an epoch of four ranges or more. A counter of 0 stays 0.
void Pos_Start_Count_Epoch(uint16_t* three_sv_count, uint8_t range_count);
// The start lets go for cause. three_sv_count: the fix record's counter, null where the caller has
// none (only the causes that clear the counter need it).
void Pos_Start_Let_Go(PosStartLetGo cause, PosState* st, uint16_t* three_sv_count);
