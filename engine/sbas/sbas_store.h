// The SBAS correction store: everything the SBAS messages of the tracked GEO
// carry, plus the per-channel results the solution reads each epoch.
#pragma once
#include <cstdint>

#include "engine/sbas/sbas_msg.h"

constexpr int kSbasChannels = 16;
constexpr int kSbasSlots = 15;
constexpr int kSbasBandSlots = 3;
constexpr int kSbasIgpEntries = 96;
constexpr uint8_t kSbasFreeBand = 99;
constexpr uint8_t kSbasNoSlot = 255;

struct SbasPrnMask {
  uint8_t iodp;                    // 255 = no mask yet
  uint8_t count;                   // at most 51
  uint8_t prn[kSbasMaxMaskPrns];   // mask bit numbers 1-210, ascending
  uint8_t map[kSbasMaskBits + 1];  // bit number -> mask position, 255 = not in mask
  uint32_t rx_time;                // ms, last type 1
};

struct SbasFastCorr {
  uint8_t iodp;        // 255 = empty
  uint8_t iodf;        // 255 = empty
  uint8_t status;      // 1 usable, 14 not monitored, 15 do not use
  float prc;           // m
  float sigma_udre;    // m
  uint32_t corr_time;  // ms
  uint32_t udre_time;  // ms
};

struct SbasDegrFactors {
  uint8_t iodp;
  uint8_t t_lat;              // s
  float factor[kSbasSlots];   // 0.001 m/s^2
  float timeout[kSbasSlots];  // s
  uint32_t rx_time;
};

struct SbasGeoNav {
  uint8_t prn;
  uint8_t iodn;
  uint8_t ura;
  int32_t t0;        // s of day
  double x, y, z;    // m ECEF
  float vx, vy, vz;  // m/s
  float ax, ay, az;  // m/s^2
  double af0;        // s
  double af1;        // s/s
  uint32_t rx_time;
  uint8_t valid;
};

struct SbasDegrParams {
  float brrc, cltc_lsb, cltc_v1;
  uint16_t iltc_v1;
  float cltc_v0;
  uint16_t iltc_v0;
  float cgeo_lsb, cgeo_v;
  uint16_t igeo;
  float cer, ciono_step;
  uint16_t iiono;
  float ciono_ramp;
  uint8_t rss_udre, rss_iono;
  uint32_t rx_time;
  uint8_t valid;
};

struct SbasLtCorr {
  uint8_t iodp;  // 255 = empty
  uint8_t iode;
  uint8_t vel_code;
  float dx, dy, dz;     // m
  double daf0;          // m
  float dxr, dyr, dzr;  // m/s
  double daf1;          // m/s
  int32_t t0;           // s of day
  uint32_t rx_time;
};

struct SbasLtCorrNext {
  uint8_t iodp;  // 255 = empty
  uint8_t iode;
  float dx, dy, dz;
  double daf0;
  uint32_t rx_time;
};

struct SbasBandSlot {
  uint8_t band;  // 0-8, 99 = free
  uint8_t iodi;  // 255 = none
  uint8_t count;
  uint32_t rx_time;
  uint8_t igp[kSbasBandIgps];
};

struct SbasIgpEntry {
  uint8_t ref_count;
  uint8_t band;      // 99 = never used
  uint8_t igp;       // 0-200
  uint8_t givei;     // 15 = not monitored / do not use
  float sigma_give;  // m
  float delay;       // m vertical
  uint32_t rx_time;
};

// Per-channel results, one array per field.
struct SbasChanCorr {
  uint8_t slot[kSbasChannels];  // 255 = none
  uint8_t fast_valid[kSbasChannels];
  float fast_corr[kSbasChannels];  // m
  float rrc[kSbasChannels];        // m/s
  float rrc_term[kSbasChannels];
  uint8_t lt_valid[kSbasChannels];
  float lt_terms[kSbasChannels][4];  // dx, dy, dz, clock (m)
  uint8_t var_computed[kSbasChannels];
  float corr_var[kSbasChannels];    // m^2
  float total_corr[kSbasChannels];  // m
  uint8_t corr_valid[kSbasChannels];
  uint8_t iono_valid[kSbasChannels];
  float iono_corr[kSbasChannels];  // m, negated slant delay
  float iono_var[kSbasChannels];   // m^2
};

struct SbasStore {
  uint8_t header[5];
  uint8_t chan_sv[kSbasChannels];
  uint8_t slot_sv[kSbasSlots];
  uint8_t type0_geo;
  SbasPrnMask mask;
  SbasFastCorr fast[kSbasSlots][2];
  SbasFastCorr fast_next[kSbasSlots][2];
  SbasDegrFactors degr;
  SbasDegrFactors degr_next;
  SbasGeoNav geo;
  SbasDegrParams params;
  SbasLtCorr lt[kSbasSlots];
  SbasLtCorrNext lt_next[kSbasSlots];
  SbasBandSlot band[kSbasBandSlots];
  SbasIgpEntry igp[kSbasIgpEntries];
  SbasChanCorr chan;
};

void Sbas_Init_Store(SbasStore* store);

// Empty forms used by the store update and the slot realignment.
SbasFastCorr Sbas_Empty_Fast_Corr();
SbasLtCorr Sbas_Empty_LT_Corr();
SbasLtCorrNext Sbas_Empty_LT_Corr_Next();
