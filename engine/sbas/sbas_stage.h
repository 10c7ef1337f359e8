// The SBAS stage of one engine epoch: correction slots follow the tracked SVs,
// the received messages are decoded and applied, and each channel's fast,
// long-term and ionospheric corrections are computed into the SbasStore.
#pragma once
#include <cstdint>

#include "engine/sbas/sbas_apply.h"
#include "engine/sbas/sbas_inputs.h"
#include "engine/sbas/sbas_iono.h"
#include "engine/sbas/sbas_msg.h"
#include "engine/sbas/sbas_store.h"

constexpr int kSbasMaxMsgsPerEpoch = 3;

// The SBAS messages received since the previous epoch.
struct SbasMsgBatch {
  uint8_t count;  // 0-3
  uint32_t tick;  // tick of the newest report
  SbasMsgRecord msg[kSbasMaxMsgsPerEpoch];
};

// Work record of one call of Sbas_Run_Epoch.
struct SbasEpochWork {
  uint8_t msg_index;
  uint8_t msg_count;
  uint32_t report_tick;
  SbasMsgRecord msg[kSbasMaxMsgsPerEpoch];
  SbasDecodedMsg decoded;
  SbasRxLlh rx;
};

// Everything the stage reads from other records for one epoch.
struct SbasEpochInput {
  uint32_t meas_time;  // measurement time of the epoch (ms tick)
  uint8_t chan_sv[kSbasChannels];
  uint8_t direct_sv[kSbasChannels];  // direct SV list of the search plan, in order
  uint8_t n_direct;
  SbasFixView fix;
  SbasSvView sv;
  uint8_t option_byte;  // correction age limit in s, 0 = defaults
  SbasApplyEnv env;     // test flag, GPS seconds, GEO record saving
};

void Sbas_Run_Epoch(SbasIonoWork* iono, SbasEpochWork* work, const SbasMsgBatch& batch, const SbasEpochInput& in,
                    SbasStore* s);
// Decodes the message at work->msg_index and applies it when accepted.
int Sbas_Decode_Message(SbasEpochWork* work, const SbasApplyEnv& env, SbasStore* s);
void Sbas_Realign_Corr_Slots(const uint8_t* direct_sv, int n_direct, SbasStore* s);
void Sbas_Calc_Fast_LT_Corr(uint32_t t, const SbasSvView& sv, const SbasFixView& fix, uint8_t option_byte,
                            SbasStore* s);
// Unit vector from the receiver to the SV; a zero vector when they coincide.
void Sbas_Calc_Unit_LOS(const double sv[3], const double rx[3], double u[3]);
// u . (dx, dy, dz) - clock, for the long-term terms {dx, dy, dz, clock}.
double Sbas_Project_LT_Corr(const double u[3], const float lt[4]);

// Age in seconds of a stored time against t: signed difference, never negative.
double Sbas_Age_Sec(uint32_t t, uint32_t stored);
