// Channel grades and the screens that lower them.
#pragma once
#include <cstdint>

#include "engine/base/acq_records.h"
#include "engine/measure/meas_state.h"
#include "engine/measure/meas_work.h"

struct EngineSettings;

// Grade 0-17 of one channel from its status.
int32_t Meas_Grade_Channel(const DspChanStatus* status);
// Grade 3 for the weaker of two channels on one SV.
void Meas_Drop_Duplicate_SV(const DspChanStatus* status, int32_t n, int32_t* grade);
// Level threshold: the strongest tracking channel less 20, or 12 when it is below 33.
int32_t Meas_Calc_Cn0_Threshold(const DspChanStatus* status, int32_t n);
int32_t Meas_Best_Frame_Sync_Chan(const DspChanStatus* status, int32_t thr, int32_t n);
int32_t Meas_Best_Bit_Sync_Chan(const DspChanStatus* status, int32_t thr, int32_t n);
int32_t Meas_Best_Tracked_Chan(const DspChanStatus* status, const CodeTimingRec* pred, int32_t thr, int32_t n);
// Cross-correlation check of channel i against the others; lowers its grade to 5.
void Meas_Check_Cross_Corr(int32_t i, MeasWork* w, const MeasAux* aux, SvFlagRec* flags);
// Status counts before the channel loop: Doppler mismatches and the status timer.
void Meas_Count_Status(MeasWork* w, MeasState* st, EngineSettings* settings);
// Prediction check: clears tracking bits or flags SVs whose timing disagrees.
void Meas_Check_Timing(MeasWork* w, const MeasAux* aux, const EngineSettings* settings, SvFlagRec* flags);
void Meas_Screen_Weak_By_Elev(int32_t n, MeasWork* w, const SvAzElTable* azel, const MeasAux* aux, ChanMeasSet* set);
void Meas_Screen_Weak_High_Elev(int32_t n, MeasWork* w, const MeasAux* aux, ChanMeasSet* set);
