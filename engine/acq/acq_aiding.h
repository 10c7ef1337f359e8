// Search plan from acquisition assistance received before the first fix.
#pragma once
#include <cstdint>

#include "engine/base/acq_plan.h"
#include "engine/base/acq_records.h"

// What the aiding reads of the engine besides its records; ctx is passed back to the calls.
struct AcqAidEnv {
  void* ctx;
  uint32_t first_fix_tick;  // 0 before the first fix
  int fix_readiness;
  // Aided time at tick: 1 with week, time of week and variance (s^2).
  int (*get_time_aid)(void* ctx, uint32_t tick, int16_t* week, double* tow, float* variance);
  // The assistance store's set: 1 when a usable one exists.
  int (*get_acq_assist)(void* ctx, GpsAcqAssist* out);
  // Oscillator Doppler centre and accuracy (Hz): 1 when known.
  int (*get_tcxo)(void* ctx, int16_t* centre, uint16_t* accuracy);
  void (*report)(void* ctx, const char* text);  // trace line; may be null
};

int Acq_Apply_Aiding_From(const AcqAidEnv* env, AcqAssState* st, AcqWork* work, AcqSearchPlan* plan,
                          SvAzElTable* az_el);
// The same on the engine's context.
int Acq_Apply_Aiding(AcqAssState* st, AcqWork* work, AcqSearchPlan* plan, SvAzElTable* az_el);

// The engine's assistance mode (2: aiding from assistance), 0 without a context.
int Acq_Get_AGPS_Mode();
