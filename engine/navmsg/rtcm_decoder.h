// Bit-serial RTCM SC-104 version 2 decoder: header search in either polarity,
// data-word collection with parity, and message types 1, 2, 9 and 3.
#pragma once
#include <cstdint>

constexpr int32_t kRtcmMaxWords = 31;
constexpr int32_t kRtcmMaxSats = 18;

struct RtcmSatCorr {
  uint8_t sv;  // 1-32
  uint8_t not_usable;
  int16_t iod;
  float udre_bound;  // m
  float prc;         // m
  float rrc;         // m/s
};

struct RtcmCorrSet {
  uint16_t count;
  RtcmSatCorr sats[kRtcmMaxSats];
};

// Type 3: reference station ECEF, raw counts of 0.01 m.
struct RtcmStationPos {
  int32_t x, y, z;
};

struct RtcmDecoder {
  uint8_t frame_complete;
  uint8_t collecting;
  uint16_t bit_count;
  uint16_t word_count;
  uint32_t older;
  uint32_t newer;
  uint32_t message_count;
  uint16_t last_sequence;
  uint8_t polarity;
  uint32_t header1;
  uint32_t header2;
  uint32_t data[kRtcmMaxWords];
  uint32_t parity_fail_mask;
  uint32_t inversion_mask;
  uint16_t message_type;
  uint16_t station_id;
  float z_count;  // s
  uint16_t sequence;
  uint16_t length;  // N, data words
  uint16_t health;
  float udre_scale;
  union {
    RtcmCorrSet corr;
    RtcmStationPos station;
  } out;
};

// Feeds one bit (0 or 1, transmission order); 1 when it completed an accepted message.
int32_t Rtcm_Collect_Data_Bits(RtcmDecoder* dec, uint32_t bit);
void Rtcm_Decode_Corrections(const uint32_t* words, int32_t n, float udre_scale, RtcmCorrSet* out);
void Rtcm_Decode_Station_Pos(const uint32_t* words, int32_t n, RtcmStationPos* out);
