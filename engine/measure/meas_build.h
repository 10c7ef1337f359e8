// The measurement stage: raw channel reports to the epoch's ChanMeasSet.
#pragma once
#include <cstdint>

#include "engine/base/acq_plan.h"
#include "engine/base/acq_records.h"
#include "engine/measure/meas_state.h"
#include "engine/measure/meas_work.h"

struct RxTime;
struct EngineSettings;

void Meas_Init_State(MeasState* st);
// The whole stage for one epoch. Diagnostics and the SVs to drop from the solution's channel
// table are left in the work area.
void Meas_Build_Chan_Meas(MeasState* st, MeasWork* w, const DspChanRaw* raw, const SvAzElTable* azel,
                          const MeasAux* aux, EngineSettings* settings, const AcqSearchPlan* plan, RxTime* rx,
                          ChanMeasSet* set, SvFlagRec* flags);
void Meas_Apply_Clock_Jump(double* bias, int16_t* week, double* tow, MeasState* st);
// Moves every set carrier offset by the jump; returns the cycles moved (0 without a jump).
int32_t Meas_Shift_Carrier_Ms(int32_t n, MeasState* st);
