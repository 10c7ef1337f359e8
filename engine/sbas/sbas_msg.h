// A received SBAS message and its decoded form (RTCA DO-229 message types
// 0, 1, 2-5, 6, 7, 9, 10, 18, 24, 25, 26).
#pragma once
#include <cstdint>

#include "engine/sbas/sbas_bits.h"

// One SBAS message as the baseband report intake delivers it (36 bytes).
struct SbasMsgRecord {
  uint8_t valid;                 // non-zero = present
  uint8_t spare;                 // not used by the SBAS stage
  uint8_t error;                 // non-zero = flagged by the baseband, skipped
  uint8_t geo_prn;               // PRN of the sending GEO
  uint32_t rx_time;              // engine millisecond tick of reception
  uint8_t type;                  // 0-63
  uint8_t data[kSbasDataBytes];  // the 212 data bits after the type field
};
static_assert(sizeof(SbasMsgRecord) == 36, "SbasMsgRecord is the 36-byte report entry");

constexpr int kSbasMaxMaskPrns = 51;
constexpr int kSbasMaskBits = 210;
constexpr int kSbasBandIgps = 201;
constexpr uint8_t kSbasNone = 255;

struct SbasMaskMsg {  // type 1
  uint8_t iodp;
  uint8_t count;
  uint8_t prn[kSbasMaxMaskPrns];   // set bit numbers 1-210, ascending
  uint8_t map[kSbasMaskBits + 1];  // bit number -> list position, 255 = not set
};

struct SbasFastMsg {  // types 2-5 (and 0), and the fast part of 24
  uint8_t iodf;
  uint8_t iodp;
  uint8_t block_id;  // type 24 only
  uint8_t count;     // 13, or 6 for type 24
  float prc[13];     // m
  uint8_t udrei[13];
};

struct SbasIntegMsg {  // type 6
  uint8_t iodf[4];
  uint8_t udrei[kSbasMaxMaskPrns];
};

struct SbasDegrMsg {  // type 7
  uint8_t t_lat;
  uint8_t iodp;
  uint8_t ai[kSbasMaxMaskPrns];
};

struct SbasGeoNavMsg {  // type 9
  uint8_t iodn;
  uint8_t ura;
  int32_t t0;        // s of day
  double x, y, z;    // m
  float vx, vy, vz;  // m/s
  float ax, ay, az;  // m/s^2
  double af0;        // s
  double af1;        // s/s
};

struct SbasDegrParamMsg {  // type 10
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
};

struct SbasIgpMaskMsg {  // type 18
  uint8_t n_bands;
  uint8_t band;
  uint8_t iodi;
  uint8_t count;
  uint8_t igp[kSbasBandIgps];  // set IGP numbers 0-200, ascending
};

struct SbasLtSv {
  uint8_t mask_no;  // PRN mask number (1-51; 0 = none)
  uint8_t iode;
  float dx, dy, dz;     // m
  double daf0;          // m (clock term times c)
  float dxr, dyr, dzr;  // m/s
  double daf1;          // m/s
  int32_t t0;           // s of day
};

struct SbasLtHalf {  // one 106-bit long-term half message
  uint8_t vel_code;
  uint8_t n_sv;  // 1 (velocity code 1) or 2 (velocity code 0)
  uint8_t iodp;
  SbasLtSv sv[2];
};

struct SbasIonoMsg {  // type 26
  uint8_t band;
  uint8_t block_id;
  uint8_t iodi;
  float delay[15];  // m
  uint8_t givei[15];
  uint8_t dnu[15];  // 1 = delay code 511 ("do not use")
};

struct SbasDecodedMsg {
  uint8_t type;
  SbasMaskMsg mask;
  SbasFastMsg fast;
  SbasIntegMsg integ;
  SbasDegrMsg degr;
  SbasGeoNavMsg geo;
  SbasDegrParamMsg params;
  SbasIgpMaskMsg igp;
  uint8_t n_lt;  // long-term halves decoded (1 for type 24, 2 for type 25)
  SbasLtHalf lt[2];
  SbasIonoMsg iono;
};

// Decoders: result 1 = accepted, 0 = dropped. `out` is filled only partly.
int Sbas_Decode_Prn_Mask(const uint8_t* data, SbasDecodedMsg* out);
int Sbas_Decode_Fast_Corr(const uint8_t* data, SbasDecodedMsg* out);
int Sbas_Decode_Integrity(const uint8_t* data, SbasDecodedMsg* out);
int Sbas_Decode_Degr_Factors(const uint8_t* data, SbasDecodedMsg* out);
int Sbas_Decode_Geo_Nav(const uint8_t* data, SbasDecodedMsg* out);
int Sbas_Decode_Degr_Params(const uint8_t* data, SbasDecodedMsg* out);
int Sbas_Decode_Igp_Mask(const uint8_t* data, SbasDecodedMsg* out);
int Sbas_Decode_Mixed(const uint8_t* data, SbasDecodedMsg* out);
int Sbas_Decode_LT_Corr(const uint8_t* data, SbasDecodedMsg* out);
int Sbas_Decode_Iono_Delays(const uint8_t* data, SbasDecodedMsg* out);
// Decodes one long-term half from bit *pos and advances *pos by 106.
void Sbas_Decode_LT_Half(const uint8_t* data, int* pos, SbasLtHalf* out);

// Decodes the message by its type into `out` (cleared first). test_flag is the
// SBAS test flag (1 = test mode off: type 0 carries nothing; 0: type 0 is decoded
// as type 2). Result 1 when the message goes on to the store update, 0 when it is
// dropped or of a type that is not decoded.
int Sbas_Decode_Record(const SbasMsgRecord& msg, int test_flag, SbasDecodedMsg* out);
