// Applies decoded SBAS messages to the SbasStore: which entry each type fills,
// when a message does not fit the current masks, and how a PRN mask with a new
// IODP switches the correction generations.
#pragma once
#include <cstdint>

#include "engine/sbas/sbas_msg.h"
#include "engine/sbas/sbas_store.h"

// What the store update needs from outside the store.
struct SbasApplyEnv {
  int32_t test_flag;     // 1 = test mode off (type 0 carries nothing)
  uint32_t gps_seconds;  // current GPS time in whole seconds (GEO record stamp)
  // Saves the GEO navigation data to the non-volatile store; may be null.
  void (*save_geo)(void* ctx, uint8_t prn, uint32_t stamp, const double pos[3], const float vel[3]);
  void* save_ctx;
};

constexpr uint32_t kSbasMaskMaxAgeMs = 900000;

// Applies `msg` received at `t` ms from GEO `geo_prn`. Returns 1 when the store
// took it, 0 when it was refused.
int Sbas_Apply_Message(const SbasDecodedMsg& msg, uint32_t t, uint8_t geo_prn, const SbasApplyEnv& env, SbasStore* s);

int Sbas_Apply_Prn_Mask(const SbasMaskMsg& m, uint32_t t, SbasStore* s);
int Sbas_Apply_Fast_Corr(const SbasFastMsg& f, int first_pos, uint32_t t, SbasStore* s);
int Sbas_Apply_Integrity(const SbasIntegMsg& g, uint32_t t, SbasStore* s);
int Sbas_Apply_Degr_Factors(const SbasDegrMsg& g, uint32_t t, SbasStore* s);
int Sbas_Apply_Geo_Nav(const SbasGeoNavMsg& g, uint32_t t, uint8_t geo_prn, const SbasApplyEnv& env, SbasStore* s);
int Sbas_Apply_Degr_Params(const SbasDegrParamMsg& p, uint32_t t, SbasStore* s);
int Sbas_Apply_Igp_Mask(const SbasIgpMaskMsg& m, uint32_t t, SbasStore* s);
int Sbas_Apply_LT_Half(const SbasLtHalf& h, uint32_t t, SbasStore* s);
int Sbas_Apply_Iono_Delays(const SbasIonoMsg& m, uint32_t t, SbasStore* s);

// Correction slot (0-14) of the PRN at mask position `pos`, or -1.
int Sbas_Find_Mask_Slot(int pos, const SbasStore& s);
// Generation change of a new PRN mask (old IODP k, new IODP n).
void Sbas_Promote_Generation(SbasStore* s, uint8_t k, uint8_t n);
