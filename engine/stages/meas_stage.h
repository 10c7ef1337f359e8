// The measurement stage on the engine's records: the narrow view it takes of the
// navigation-data store, the page store and the solution state, and the epoch entry.
#pragma once

#include "engine/measure/meas_build.h"

struct NavDataStore;
struct NavPageStore;
struct NvImage;
struct PosState;

// The stage's view of the stores; a missing record reads as "nothing known".
void Meas_Fill_Aux(const NavDataStore* nav, const NavPageStore* pages, const PosState* pos, MeasAux* aux);

// One epoch of the stage with a fresh work area; its diagnostics go to the debug registers.
// Dropped SVs leave the solution's channel table (pos); a changed receiver time of class 7 or
// more is stored (nv). Either record may be missing.
void Meas_Build_Chan_Meas(MeasState* st, DspChanRaw* raw, SvAzElTable* az_el, NavDataStore* nav,
                          EngineSettings* settings, AcqSearchPlan* plan, RxTime* rx, ChanMeasSet* meas,
                          NavPageStore* pages, PosState* pos, SvFlagRec* flags, NvImage* nv);
