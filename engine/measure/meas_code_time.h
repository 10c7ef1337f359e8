// GPS code timing: receiver time of week in milliseconds, chip counts within 1.5 s periods,
// transmit times and the propagation and alignment of predicted code timing.
#pragma once
#include <cstdint>

#include "engine/link/dsp_reports.h"
#include "engine/base/code_timing.h"
#include "engine/base/engine_constants.h"

constexpr int32_t kMeasChipsPerPeriod = kCodeChipsPerPeriod;
constexpr int32_t kMeasPeriodsPerWeek = kCodePeriodsPerWeek;
constexpr double kMeasChipMetres = 293.0522561094819;
constexpr double kMeasCyclesPerMetre = 5.2550354685707275;
constexpr int32_t kMeasCyclesPerMs = 1575420;

// Adds ms to a time of week held in double seconds, carrying whole weeks.
void Time_Add_Ms_To_TOW(int32_t ms, double* tow, int16_t* week);
// Moves the time of week on by the ticks since the saved tick; saves the new tick.
void Meas_Advance_Rx_Time(uint32_t new_tick, uint32_t* saved_tick, int16_t* week, double* tow);
// Adds chips, carrying into the period count (modulo a week of periods).
void Meas_Add_Chips(int32_t add, int32_t* chips, int32_t* periods);
// Transmit time in s of week from period count, chip count and chip fraction (2^-16 chip).
double Meas_Calc_Tx_Time(int32_t periods, int32_t chips, uint16_t fraction);
// Replaces the entry's whole milliseconds with the predicted ones (the nearer of the
// neighbouring milliseconds at the edges). 1 when done; 0 when the prediction is invalid,
// unsynchronised or of lower confidence than asked.
int32_t Meas_Align_Code_Count(const CodeTimingRec* pred, int32_t min_confidence, DspChanMeas* entry);
// Carries a prediction to the new record's tick (set by the caller).
void Meas_Propagate_Timing(const CodeTimingRec* old_rec, CodeTimingRec* new_rec);
// Moves every valid prediction to the tick and, when the reference channel (frame-timed F, or
// else tracked T aligned to its prediction) is more than 5 chips off, shifts them all by the
// offset. Returns the chip offset.
int32_t Meas_Align_Timing_Recs(int32_t best_frame, int32_t best_tracked, uint32_t tick, const DspChanStatus* status,
                               const DspChanMeas* meas, int32_t n, CodeTimingRec* recs);
// Moves every valid prediction's code count on by ms: the time they were made on moved by that much.
void Meas_Shift_Timing_Recs(int32_t ms, int32_t n, CodeTimingRec* recs);
// Time of week from a frame- or bit-timed channel; out step in ms.
void Meas_Set_Time_From_Sync(const DspChanMeas* entry, const CodeTimingRec* pred, double* tow, int32_t* step);
// Time of week from a tracked channel whose milliseconds come from its prediction.
void Meas_Set_Time_From_Track(const DspChanMeas* entry, const CodeTimingRec* pred, double* tow, int32_t* step);
