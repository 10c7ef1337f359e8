// The RTCM (DGPS) correction store and the differential-correction area that
// holds it or the SBAS store, by DGPS mode.
#pragma once
#include <cstdint>

#include "engine/navmsg/rtcm_decoder.h"
#include "engine/sbas/sbas_store.h"

struct DgpsCorrEntry {
  uint8_t sv;   // 1-32
  uint8_t old;  // 1 = not usable (initially, or aged beyond the limit)
  int16_t iod;
  float udre;      // m
  float prc;       // m
  float rrc;       // m/s
  float ref_time;  // s within the hour
  float age;       // s
};

struct DgpsStation {
  uint8_t valid;
  int32_t xyz[3];  // 0.01 m counts
};

constexpr int kDgpsRingBytes = 1024;

// The input ring is kept as offsets, not pointers, so the record may be copied;
// read == write means empty.
struct DgpsStore {
  uint16_t header;  // station identifier of the last decoded message
  DgpsCorrEntry corr[32];
  DgpsCorrEntry delta[32];
  DgpsStation station;
  RtcmDecoder decoder;
  uint16_t ring_read;
  uint16_t ring_write;
  uint8_t ring[kDgpsRingBytes];
};

// The two stores live apart; only the one of the current DGPS mode is used.
struct DiffCorrArea {
  DgpsStore dgps;
  SbasStore sbas;
};

void Dgps_Init_Store(DgpsStore* store);
// Mode 1 -> DGPS store initialised, mode 2 -> SBAS store; other modes leave the area.
void Diff_Init_Store(int32_t dgps_mode, DiffCorrArea* area);
