// Aided four-state snapshot fix.
#pragma once
#include <cstdint>

#include "engine/base/acq_records.h"
#include "engine/base/chan_meas_set.h"
#include "engine/navmsg/sv_state.h"
#include "engine/solution/pos_epoch_work.h"
#include "engine/solution/pos_fix_memory.h"
#include "engine/solution/pos_range_delay.h"
#include "engine/solution/pos_state.h"

// Position and clock from the pseudoranges, velocity and drift from the Doppler, iterated
// up to three times about its own solution; with extended ephemerides constrained by a
// height pseudo-measurement and screened for one outlier. The ranges of satellites known by
// their almanac only count when fewer than four ephemeris ranges fix the position. exclusion:
// 16 bytes, one per channel; usable, eph_states, drop_req: per SV 1-32 of the navigation-data
// store (index sv - 1). atm: the atmosphere's delays taken off every range (null: none, the
// ranges are geometric). *mark_sv (may be null) receives the SV (1-32) whose extended
// ephemeris the screening condemned, for the store's mark, else 0. Returns 1 when the fix was
// accepted.
int Kf_Run_Lsq_Aided(const SvStateTable* svs, const ChanMeasSet* cms, const SvAzElTable* azel, uint8_t* exclusion,
                     const uint8_t* usable, const uint8_t* eph_states, uint8_t* drop_req, const PosAtmosphere* atm,
                     PosState* st, PosEpochWork* w, PosFirstFixMemory* mem, uint8_t* mark_sv);

// Kf_Run_Lsq_Aided whose fix from broadcast ephemerides is checked against every range it used:
// when one disagrees by more than 100 m, or the solve did not settle, and six or more ranges were
// used, the fix is solved again without each range in turn and the solve whose ranges agree best
// is taken, its left-out SV in *refused_sv (else 0). An accepted fix that no such solve mends is
// refused (0, nothing of it kept); an unsettled one is left as it was, and so is one whose full
// set settles in agreement when carried on (a start far from the receiver). A fix from extended
// ephemerides is not screened.
int Kf_Run_Lsq_Screened(const SvStateTable* svs, const ChanMeasSet* cms, const SvAzElTable* azel, uint8_t* exclusion,
                        const uint8_t* usable, const uint8_t* eph_states, uint8_t* drop_req, const PosAtmosphere* atm,
                        PosState* st, PosEpochWork* w, PosFirstFixMemory* mem, uint8_t* mark_sv, uint8_t* refused_sv);
