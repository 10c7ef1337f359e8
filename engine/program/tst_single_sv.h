// Single-SV bench test: start, per-epoch step and results.
#pragma once
#include <cstdint>

struct AcqSearchPlan;
struct DspCfgWords;
struct DspChanRaw;
struct DspCtlState;
struct DspLink;
struct DspSbasMsgSet;
struct EngineContext;
struct SvFlagRec;
struct TstState;

// Records the test reads and writes (the engine's instances, or a test's own).
struct TstRecords {
  DspLink* link;
  TstState* test;
  DspCfgWords* cfg;
  const DspChanRaw* raw;
  const DspSbasMsgSet* sbas;  // may be null: GEO PRN 0
  AcqSearchPlan* plan;
  SvFlagRec* flags;  // may be null
  DspCtlState* ctl;
  uint8_t* requests;  // the 32-byte SV request list
};

constexpr uint16_t kTstWideWindow = 7092;  // Hz
constexpr uint16_t kTstNarrowWindow = 42;  // Hz
constexpr uint16_t kTstWideDwell = 512;
constexpr uint16_t kTstNarrowDwell = 15;
constexpr int kTstPlanChannel = 0;
constexpr int kTstRefChannel = 8;  // the channel the narrow stage follows

TstRecords Tst_Get_Records(EngineContext* ctx);

// SV 1-32, else 0: starts the wide stage and reconfigures the baseband for the test.
int Tst_Start_SV_On(const TstRecords* r, int sv);
int Tst_Start_SV(EngineContext* ctx, int sv);

// One epoch of an active test: rewrites the plan for the test SV.
void Tst_Step_On(const TstRecords* r);
void Tst_Step(EngineContext* ctx);

// Results of an active test: 16 bytes and the Doppler (Hz); 1 when all bytes are non-zero.
// chan_result holds the fix's per-channel result values; seed seeds the byte shuffle.
int Tst_Get_Results_From(const TstState* test, const DspChanRaw* raw, const int32_t chan_result[16], uint32_t seed,
                         uint8_t out[16], int32_t* doppler);
int Tst_Get_Results(EngineContext* ctx, uint32_t tick, uint8_t out[16], int32_t* doppler);
